/*
 * Finds the sheets and resources a style sheet refers to by plain text scanning, without parsing
 * CSS. The two scanners each keep a position in the text, and repeated calls to next() return one
 * match at a time until nothing is left. They share a lookup that remembers where delimiter
 * characters stand, so failed attempts don't read the same text again. Comments mean nothing to
 * the scanners: a reference inside one is found unless withoutComments has removed it first. The
 * text is held as a view, so the caller must keep it alive while scanning.
 */
#include "transcript/StyleSheetSyntax.h"

#include <algorithm>

namespace {

constexpr QLatin1StringView syntaxCommentStart("/*");
constexpr QLatin1StringView syntaxCommentEnd("*/");
constexpr QLatin1StringView syntaxImport("@import");
constexpr QLatin1StringView syntaxUrl("url(");

bool syntaxIsQuote(QChar c) {
  return c == u'"' || c == u'\'';
}

// What ends a url()'s reference: a quote or its parenthesis.
constexpr QLatin1StringView syntaxUrlEnds("\"')");
constexpr QLatin1StringView syntaxQuotes("\"'");
// What ends an import's sheet written as a bare word: these and white space.
constexpr QLatin1StringView syntaxWordEnds("\"';(){}\t\n\v\f\r ");
// What ends an import's condition: its ";", or a block it cannot hold.
constexpr QLatin1StringView syntaxRuleEnds(";{}");

qsizetype syntaxSpacesEnd(QStringView text, qsizetype from) {
  while (from < text.size() && text[from].isSpace())
    ++from;
  return from;
}

// Precondition: at is not past the end of text, since sliced() requires that; callers check it
// first.
bool syntaxStartsAt(QStringView text, qsizetype at, QLatin1StringView word) {
  return text.sliced(at).startsWith(word, Qt::CaseInsensitive);
}

} // namespace

namespace StyleSheetSyntax {

QString withoutComments(const QString &css) {
  qsizetype start = css.indexOf(syntaxCommentStart);
  if (start < 0)
    return css;
  QString result;
  result.reserve(css.size());
  qsizetype done = 0;
  while (start >= 0) {
    const qsizetype end = css.indexOf(syntaxCommentEnd, start + syntaxCommentStart.size());
    // No comment after this one can end either.
    if (end < 0)
      break;
    result += QStringView(css).sliced(done, start - done);
    done = end + syntaxCommentEnd.size();
    start = css.indexOf(syntaxCommentStart, done);
  }
  result += QStringView(css).sliced(done);
  return result;
}

CharacterPositions::CharacterPositions(QStringView text, QLatin1StringView ascii, bool otherSpaces)
    : text_(text), otherSpaces_(otherSpaces) {
  // A bitmap of 64-bit words: the upper bits of the code pick the word, the lower six the bit. ")"
  // is 41, so word 0, bit 41; "{" is 123, so word 1, bit 59. Characters must be below 128.
  for (const char c : ascii)
    ascii_[uchar(c) >> 6] |= quint64(1) << (uchar(c) & 63);
}

// Returns the first position at or after from that holds a character of the class, or the text's
// size if there is none. positions_ holds, in ascending order, each match before read_, so a query
// may also go back to an earlier place.
qsizetype CharacterPositions::firstFrom(qsizetype from) {
  // Most queries go on past the positions found so far.
  if (!positions_.isEmpty() && positions_.constLast() >= from)
    return *std::lower_bound(positions_.cbegin(), positions_.cend(), from);
  const char16_t *const characters = text_.utf16();
  const qsizetype size = text_.size();
  for (qsizetype at = read_; at < size; ++at) {
    const char16_t c = characters[at];
    const bool inClass =
        c < 128 ? (ascii_[c >> 6] >> (c & 63)) & 1 : otherSpaces_ && QChar::isSpace(c);
    if (inClass) {
      // Matches before from are kept too, because a later query may start further back.
      positions_.append(at);
      if (at >= from) {
        read_ = at + 1;
        return at;
      }
    }
  }
  read_ = size;
  return size;
}

Imports::Imports(QStringView css) : css_(css) {}

std::optional<Found> Imports::next() {
  while (from_ < css_.size()) {
    const qsizetype start = css_.indexOf(syntaxImport, from_, Qt::CaseInsensitive);
    if (start < 0)
      break;
    if (!urlEnds_) {
      urlEnds_.emplace(css_, syntaxUrlEnds);
      quotes_.emplace(css_, syntaxQuotes);
      wordEnds_.emplace(css_, syntaxWordEnds, true);
      ruleEnds_.emplace(css_, syntaxRuleEnds);
    }
    if (std::optional<Found> found = at(start)) {
      from_ = found->end;
      return found;
    }
    // Moves on by one character only, so an "@import" inside the rejected stretch can still be
    // found.
    from_ = start + 1;
  }
  from_ = css_.size();
  return std::nullopt;
}

// The import at start, if one is there: the first of the three ways of naming the sheet that
// the rest of the rule completes.
std::optional<Found> Imports::at(qsizetype start) {
  // In `@import "a.css" screen;` the name starts at 8 and its closing quote is at 14. The
  // condition runs from 16 up to the ";" at 22, so the match spans 0 to 23.
  const qsizetype afterKeyword = start + syntaxImport.size();
  if (afterKeyword >= css_.size() || !css_[afterKeyword].isSpace())
    return std::nullopt;
  const qsizetype named = syntaxSpacesEnd(css_, afterKeyword);
  if (named < css_.size() && syntaxStartsAt(css_, named, syntaxUrl)) {
    const qsizetype open = syntaxSpacesEnd(css_, named + syntaxUrl.size());
    const bool quoted = open < css_.size() && syntaxIsQuote(css_[open]);
    const qsizetype reference = quoted ? open + 1 : open;
    const qsizetype end = urlEnds_->firstFrom(reference);
    if (end > reference && end < css_.size()) {
      qsizetype close = -1;
      if (!quoted && css_[end] == u')')
        close = end;
      else if (quoted && css_[end] == css_[open])
        close = syntaxSpacesEnd(css_, end + 1);
      if (close >= 0 && close < css_.size() && css_[close] == u')') {
        if (std::optional<Found> found =
                withCondition(start, close + 1, css_.sliced(reference, end - reference)))
          return found;
      }
    }
  }
  if (named < css_.size() && syntaxIsQuote(css_[named])) {
    const qsizetype end = quotes_->firstFrom(named + 1);
    if (end < css_.size() && css_[end] == css_[named]) {
      if (std::optional<Found> found =
              withCondition(start, end + 1, css_.sliced(named + 1, end - named - 1)))
        return found;
    }
  }
  // Also reached when a url( form failed above, since the word then stops at its parenthesis.
  const qsizetype wordEnd = wordEnds_->firstFrom(named);
  if (wordEnd > named)
    return withCondition(start, wordEnd, css_.sliced(named, wordEnd - named));
  return std::nullopt;
}

// The rule that names target and goes on at from, when its condition ends in ";".
std::optional<Found> Imports::withCondition(qsizetype start, qsizetype from, QStringView target) {
  const qsizetype condition = syntaxSpacesEnd(css_, from);
  const qsizetype end = ruleEnds_->firstFrom(condition);
  // Reaching the end of the text or a brace first means this is no complete import. An empty
  // condition is accepted.
  if (end >= css_.size() || css_[end] != u';')
    return std::nullopt;
  return Found{start, end + 1, target, css_.sliced(condition, end - condition)};
}

Urls::Urls(QStringView css) : css_(css) {}

std::optional<Found> Urls::next() {
  while (from_ < css_.size()) {
    const qsizetype start = css_.indexOf(syntaxUrl, from_, Qt::CaseInsensitive);
    if (start < 0)
      break;
    // Set before the checks, so that each continue below resumes just past this start and the loop
    // advances.
    from_ = start + 1;
    if (!urlEnds_)
      urlEnds_.emplace(css_, syntaxUrlEnds);
    const qsizetype afterOpen = start + syntaxUrl.size();
    const qsizetype open = syntaxSpacesEnd(css_, afterOpen);
    if (open >= css_.size())
      continue;
    if (syntaxIsQuote(css_[open])) {
      const qsizetype end = urlEnds_->firstFrom(open + 1);
      // Rejects an empty reference, a missing end, and a different delimiter coming before the
      // matching quote.
      if (end == open + 1 || end >= css_.size() || css_[end] != css_[open])
        continue;
      const qsizetype close = syntaxSpacesEnd(css_, end + 1);
      if (close >= css_.size() || css_[close] != u')')
        continue;
      from_ = close + 1;
      return Found{start, from_, css_.sliced(open + 1, end - open - 1), {}};
    }
    const qsizetype end = urlEnds_->firstFrom(open);
    if (end >= css_.size() || css_[end] != u')')
      continue;
    // "url( )": the reference is the last space.
    const qsizetype reference = end > open ? open : open - 1;
    // For "url()" open and end are both 4, so reference becomes 3, before afterOpen at 4: there is
    // nothing to report.
    if (reference < afterOpen)
      continue;
    from_ = end + 1;
    return Found{start, from_, css_.sliced(reference, end - reference), {}};
  }
  from_ = css_.size();
  return std::nullopt;
}

} // namespace StyleSheetSyntax
