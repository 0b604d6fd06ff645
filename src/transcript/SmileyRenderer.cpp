#include "transcript/SmileyRenderer.h"

#include "core/HtmlEscaping.h"
#include "transcript/EmoticonPackManager.h"
#include "transcript/EmoticonText.h"
#include "transcript/TranscriptLinkDetector.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <optional>

namespace {

using SmileyRendererKeySet = QSet<QString>;

struct SmileyRendererRange {
  qsizetype start = 0;
  qsizetype end = 0;
};

// Emoji typed as such that also take a pack's image for one of these shortcuts: the
// shortcuts of aliases() grouped by emoji, with these groups in place of the table's own.
QHash<QString, QStringList> smileyRendererEmojiShortcuts() {
  QHash<QString, QStringList> table;
  for (const auto &[shortcut, emoji] : SmileyRenderer::aliases())
    table[emoji].append(shortcut);
  const QList<std::pair<QString, QStringList>> overrides = {
      {QStringLiteral("\U0001F600"), {QStringLiteral(":D"), QStringLiteral(":-D")}},
      {QStringLiteral("\U0001F601"), {QStringLiteral(":D"), QStringLiteral(":-D")}},
      {QStringLiteral("\U0001F60A"), {QStringLiteral(":)"), QStringLiteral(":-)")}},
      {QStringLiteral("\u263A"), {QStringLiteral(":)"), QStringLiteral(":-)")}},
      {QStringLiteral("\u263A\uFE0F"), {QStringLiteral(":)"), QStringLiteral(":-)")}},
      {QStringLiteral("\u2639"), {QStringLiteral(":("), QStringLiteral(":-(")}},
      {QStringLiteral("\u2639\uFE0F"), {QStringLiteral(":("), QStringLiteral(":-(")}},
      {QStringLiteral("\U0001F61E"), {QStringLiteral(":("), QStringLiteral(":-(")}},
      {QStringLiteral("\U0001F61D"), {QStringLiteral(":P"), QStringLiteral(":-P")}},
      {QStringLiteral("\U0001F62F"), {QStringLiteral(":O"), QStringLiteral(":-O")}},
      {QStringLiteral("\U0001F632"), {QStringLiteral(":O"), QStringLiteral(":-O")}},
      {QStringLiteral("\U0001F604"), {QStringLiteral(":D"), QStringLiteral(":-D")}},
      {QStringLiteral("\u2764"), {QStringLiteral("<3")}},
      {QStringLiteral("\U0001F44D"),
       {QStringLiteral(":thumbsup:"), QStringLiteral("(y)"), QStringLiteral("(Y)")}},
      {QStringLiteral("\U0001F44E"), {QStringLiteral("(n)"), QStringLiteral("(N)")}},
      {QStringLiteral("\U0001F44F"), {QStringLiteral(":clap:"), QStringLiteral("(clap)")}},
      {QStringLiteral("\U0001F525"), {QStringLiteral(":fire:"), QStringLiteral("(fire)")}},
      {QStringLiteral("\U0001F389"), {QStringLiteral(":party:"), QStringLiteral("(party)")}},
  };
  for (const auto &[emoji, shortcuts] : overrides)
    table.insert(emoji, shortcuts);
  return table;
}

const QHash<QString, QString> &smileyRendererAliasTable() {
  static const QHash<QString, QString> table = [] {
    QHash<QString, QString> made;
    for (const auto &[shortcut, emoji] : SmileyRenderer::aliases())
      made.insert(shortcut, emoji);
    return made;
  }();
  return table;
}

// Longest first, so that the longer of two keys starting at one position wins.
QString smileyRendererAlternatives(QStringList keys) {
  std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) {
    return a.size() != b.size() ? a.size() > b.size() : EmoticonText::codePointLess(a, b);
  });
  for (QString &key : keys)
    key = QRegularExpression::escape(key);
  return keys.join(QLatin1Char('|'));
}

// Links and code spans, where text is quoted rather than said: in text order, those that overlap
// joined, so that one pass along the matches tells which of them fall inside.
QList<SmileyRendererRange> smileyRendererProtectedRanges(const QString &text) {
  QList<SmileyRendererRange> ranges;
  for (const TranscriptLinkDetector::Link &link : TranscriptLinkDetector::links(text))
    ranges.append({link.start, link.start + link.length});
  static const QRegularExpression codeSpan(QStringLiteral(R"((`{1,3})[\s\S]*?\1)"));
  QRegularExpressionMatchIterator it = codeSpan.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    ranges.append({match.capturedStart(), match.capturedEnd()});
  }
  std::sort(
      ranges.begin(), ranges.end(),
      [](const SmileyRendererRange &a, const SmileyRendererRange &b) { return a.start < b.start; });
  QList<SmileyRendererRange> joined;
  for (const SmileyRendererRange &range : std::as_const(ranges)) {
    if (!joined.isEmpty() && range.start < joined.back().end)
      joined.back().end = std::max(joined.back().end, range.end);
    else
      joined.append(range);
  }
  return joined;
}

// The pattern for a set of keys. Building it costs far more than matching one text with it, and
// a page renders all its messages with the same keys: the last one is kept.
const QRegularExpression &smileyRendererPattern(const SmileyRendererKeySet &keys,
                                                const SmileyRendererKeySet &wholeCharacters) {
  struct SmileyRendererCompiled {
    SmileyRendererKeySet keys;
    SmileyRendererKeySet wholeCharacters;
    QRegularExpression pattern;
  };
  thread_local std::optional<SmileyRendererCompiled> compiled;
  if (compiled && compiled->keys == keys && compiled->wholeCharacters == wholeCharacters)
    return compiled->pattern;
  QStringList ordinary;
  QStringList whole;
  for (const QString &key : keys)
    (wholeCharacters.contains(key) ? whole : ordinary).append(key);
  QStringList groups;
  if (!ordinary.isEmpty())
    groups.append(QStringLiteral(R"((?<![\p{L}\p{N}_])(?:)") +
                  smileyRendererAlternatives(ordinary) + QStringLiteral(R"()(?![\p{L}\p{N}_]))"));
  if (!whole.isEmpty())
    groups.append(QStringLiteral("(?:") + smileyRendererAlternatives(whole) + QLatin1Char(')'));
  compiled = SmileyRendererCompiled{keys, wholeCharacters,
                                    QRegularExpression(groups.join(QLatin1Char('|')))};
  return compiled->pattern;
}

// Accepted matches of the keys in text order. Ordinary keys must not touch a letter, digit or
// underscore; whole-character keys must cover whole grapheme clusters instead (a heart must
// not match the start of a longer emoji sequence, nor a thumbs-up one with a skin tone).
QList<SmileyRendererRange> smileyRendererMatches(const QString &text,
                                                 const SmileyRendererKeySet &keys,
                                                 const SmileyRendererKeySet &wholeCharacters) {
  if (keys.isEmpty())
    return {};
  const QRegularExpression &pattern = smileyRendererPattern(keys, wholeCharacters);
  if (!pattern.isValid())
    return {};

  const QList<SmileyRendererRange> protectedRanges = smileyRendererProtectedRanges(text);
  auto nextProtected = protectedRanges.cbegin();
  QList<SmileyRendererRange> accepted;
  QRegularExpressionMatchIterator it = pattern.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    const SmileyRendererRange range{match.capturedStart(), match.capturedEnd()};
    // Matches come in text order: the protected ranges that end before this one end before
    // every later one as well.
    while (nextProtected != protectedRanges.cend() && nextProtected->end <= range.start)
      ++nextProtected;
    if (nextProtected != protectedRanges.cend() && nextProtected->start < range.end)
      continue;
    if (wholeCharacters.contains(match.captured()) &&
        !(EmoticonText::isCharacterBoundary(text, range.start) &&
          EmoticonText::isCharacterBoundary(text, range.end)))
      continue;
    accepted.append(range);
  }
  return accepted;
}

// The aliases' shortcuts with their emoji. A long text is rendered piece by piece between its
// links: the set of keys is made once, and the compiled pattern knows it by its data.
QString smileyRendererSubstitute(QString text) {
  const QHash<QString, QString> &mapping = smileyRendererAliasTable();
  static const SmileyRendererKeySet keys(mapping.keyBegin(), mapping.keyEnd());
  const QList<SmileyRendererRange> found = smileyRendererMatches(text, keys, {});
  for (auto it = found.crbegin(); it != found.crend(); ++it) {
    const QString matched = text.sliced(it->start, it->end - it->start);
    if (const auto replacement = mapping.constFind(matched); replacement != mapping.cend())
      text.replace(it->start, it->end - it->start, *replacement);
  }
  return text;
}

// The pack's own aliases, plus emoji typed as such that take the image of one of their
// shortcuts (a pack with an image for ":)" shows it for 🙂 and ☺ too).
QHash<QString, QUrl> smileyRendererArtwork(const EmoticonPack &pack) {
  QHash<QString, QUrl> artwork;
  for (auto it = pack.images.cbegin(); it != pack.images.cend(); ++it)
    artwork.insert(it.key(), it.value());
  const QHash<QString, QStringList> emojiShortcuts = smileyRendererEmojiShortcuts();
  for (auto it = emojiShortcuts.cbegin(); it != emojiShortcuts.cend(); ++it) {
    if (artwork.contains(it.key()))
      continue;
    QStringList shortcuts = it.value();
    std::sort(shortcuts.begin(), shortcuts.end(), EmoticonText::shorterFirst);
    for (const QString &shortcut : shortcuts) {
      if (const auto image = pack.images.constFind(shortcut); image != pack.images.cend()) {
        artwork.insert(it.key(), *image);
        break;
      }
    }
  }
  return artwork;
}

QList<SmileyRenderer::Segment> smileyRendererSegments(const QString &text,
                                                      const QHash<QString, QUrl> &artwork) {
  using SmileyRenderer::Segment;
  SmileyRendererKeySet wholeCharacters;
  SmileyRendererKeySet keys;
  for (auto it = artwork.cbegin(); it != artwork.cend(); ++it) {
    keys.insert(it.key());
    if (EmoticonText::characterCount(it.key()) == 1 && EmoticonText::containsEmojiScalar(it.key()))
      wholeCharacters.insert(it.key());
  }
  for (const auto &alias : SmileyRenderer::aliases())
    keys.insert(alias.first);

  QList<Segment> result;
  qsizetype cursor = 0;
  for (const SmileyRendererRange &range : smileyRendererMatches(text, keys, wholeCharacters)) {
    if (range.start > cursor)
      result.append(Segment::textSegment(text.sliced(cursor, range.start - cursor)));
    const QString matched = text.sliced(range.start, range.end - range.start);
    if (const auto image = artwork.constFind(matched); image != artwork.cend())
      result.append(Segment::imageSegment(*image, matched));
    else
      result.append(Segment::textSegment(smileyRendererAliasTable().value(matched, matched)));
    cursor = range.end;
  }
  if (cursor < text.size())
    result.append(Segment::textSegment(text.sliced(cursor)));
  return result;
}

bool smileyRendererIsPlain(const EmoticonPackManager &manager) {
  return manager.selection() == QLatin1String(EmoticonPackManager::plainSelection);
}

} // namespace

namespace SmileyRenderer {

const QList<std::pair<QString, QString>> &aliases() {
  static const QList<std::pair<QString, QString>> table = [] {
    // Each emoji with every shortcut that stands for it.
    const QList<std::pair<QString, QStringList>> groups = {
        {QStringLiteral("\U0001F642"), {":)", ":-)", ":]", "=)"}},
        {QStringLiteral("\U0001F641"), {":(", ":-(", ":[", "=("}},
        {QStringLiteral("\U0001F609"), {";)", ";-)"}},
        {QStringLiteral("\U0001F603"), {":D", ":-D", "=D"}},
        {QStringLiteral("\U0001F606"), {"XD", "xD"}},
        {QStringLiteral("\U0001F61B"), {":P", ":p", ":-P", ":-p"}},
        {QStringLiteral("\U0001F61C"), {";P", ";p", ";-P", ";-p"}},
        {QStringLiteral("\U0001F62E"), {":O", ":o", ":-O", ":-o"}},
        {QStringLiteral("\U0001F615"), {":/", ":-/", ":\\", ":-\\", ":S", ":-S", ":s", ":-s"}},
        {QStringLiteral("\U0001F610"), {":|", ":-|"}},
        {QStringLiteral("\U0001F622"), {":'(", ":'-("}},
        {QStringLiteral("\U0001F602"), {":')", ":'-)"}},
        {QStringLiteral("\U0001F618"), {":*", ":-*"}},
        {QStringLiteral("\U0001F60E"), {"8)", "8-)", "B-)"}},
        {QStringLiteral("\U0001F620"), {">:(", ">:-("}},
        {QStringLiteral("\U0001F607"), {"O:)", "O:-)"}},
        {QStringLiteral("\U0001F608"), {">:)", ">:-)"}},
        {QStringLiteral("\u2764\uFE0F"), {"<3"}},
        {QStringLiteral("\U0001F494"), {"</3"}},
        {QStringLiteral("\U0001F61F"), {":!", ":-!"}},
        {QStringLiteral("\U0001F910"), {":X", ":-X", ":x", ":-x", ":#", ":-#"}},
        {QStringLiteral("\U0001F44D"), {"(y)", "(Y)"}},
        {QStringLiteral("\U0001F44E"), {"(n)", "(N)"}},
    };
    QList<std::pair<QString, QString>> made;
    for (const auto &[emoji, shortcuts] : groups) {
      for (const QString &shortcut : shortcuts)
        made.append({shortcut, emoji});
    }
    return made;
  }();
  return table;
}

QList<Segment> segments(const QString &text, const EmoticonPackManager &manager) {
  if (const std::optional<EmoticonPack> pack = manager.selected())
    return smileyRendererSegments(text, smileyRendererArtwork(*pack));
  if (smileyRendererIsPlain(manager))
    return {Segment::textSegment(text)};
  return {Segment::textSegment(smileyRendererSubstitute(text))};
}

QString html(const QString &text, const EmoticonPackManager &manager, const Escape &escape) {
  const std::optional<EmoticonPack> pack = manager.selected();
  if (!pack) {
    if (smileyRendererIsPlain(manager))
      return escape(text);
    return escape(smileyRendererSubstitute(text));
  }
  QString result;
  for (const Segment &segment : smileyRendererSegments(text, smileyRendererArtwork(*pack))) {
    if (segment.kind == Segment::Kind::text) {
      result += escape(segment.text);
      continue;
    }
    const auto dataURL = pack->dataURLs.constFind(segment.image);
    const QString original = HtmlEscaping::html(segment.original);
    if (dataURL == pack->dataURLs.cend()) {
      result += original;
      continue;
    }
    result += QStringLiteral("<img class='quorvex-emoticon' src='") + *dataURL +
              QStringLiteral("' alt='") + original + QStringLiteral("' title='") + original +
              QStringLiteral("' style='height:1.5em;max-width:3em;object-fit:contain;"
                             "vertical-align:middle'>");
  }
  return result;
}

} // namespace SmileyRenderer
