#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>

// What the flattening of a style's sheets reads in their text: comments, imports and url()
// references, each found in one pass from left to right. A candidate that does not complete (an
// import without its ";", a url( without its ")") costs no more than its own characters however
// many follow it: where each part of a candidate ends is looked up in the positions of the
// characters that can end it, found once for the whole text.
namespace StyleSheetSyntax {

// The text without its comments: each "/*" up to the first "*/" after it; one that never ends
// stays as written.
QString withoutComments(const QString &css);

// Where a piece of the text is, and what it says.
struct Found {
  qsizetype start = 0;
  qsizetype end = 0;
  // The sheet an import names, or the reference a url() holds, as written between its quotes
  // or parentheses (not trimmed).
  QStringView target;
  // What an import imports its sheet under: the media list or condition before its ";".
  QStringView condition;
};

// The characters of a class, their positions in the text in order; the first at or after a
// position is a binary search away. The text is read as far as the queries need, once.
class CharacterPositions {
public:
  // The class: the ASCII characters of ascii, and with otherSpaces the white space beyond ASCII.
  CharacterPositions(QStringView text, QLatin1StringView ascii, bool otherSpaces = false);
  // The first position at or after from holding a character of the class; the text's size when
  // none does.
  qsizetype firstFrom(qsizetype from);

private:
  QStringView text_;
  std::array<quint64, 2> ascii_{};
  bool otherSpaces_;
  QList<qsizetype> positions_;
  // Where the positions found so far end.
  qsizetype read_ = 0;
};

// "@import" rules, each a sheet named by url(...), a string or a bare word, then an optional
// condition and ";". Case is ignored in "@import" and "url(".
class Imports {
public:
  explicit Imports(QStringView css);
  // The next import after the last one found; none when there is no more.
  std::optional<Found> next();

private:
  std::optional<Found> at(qsizetype start);
  std::optional<Found> withCondition(qsizetype start, qsizetype from, QStringView target);

  QStringView css_;
  qsizetype from_ = 0;
  // Built at the first "@import".
  std::optional<CharacterPositions> urlEnds_;
  std::optional<CharacterPositions> quotes_;
  std::optional<CharacterPositions> wordEnds_;
  std::optional<CharacterPositions> ruleEnds_;
};

// "url(...)" references, the reference bare or in matching quotes. Case is ignored in "url(".
class Urls {
public:
  explicit Urls(QStringView css);
  std::optional<Found> next();

private:
  QStringView css_;
  qsizetype from_ = 0;
  std::optional<CharacterPositions> urlEnds_;
};

} // namespace StyleSheetSyntax
