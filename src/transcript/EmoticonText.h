#pragma once

#include <QString>

// How emoticon packs and shortcuts measure and order text: by the characters a reader sees
// (extended grapheme clusters), by plain code points, and in the order a file manager lists
// names.
namespace EmoticonText {

// Extended grapheme clusters in text.
qsizetype characterCount(const QString &text);

// Whether position (in UTF-16 code units) begins a grapheme cluster of text; the end of the
// text counts as a boundary.
bool isCharacterBoundary(const QString &text, qsizetype position);

// Plain Unicode code-point order (QString's own operator< orders UTF-16 units, which puts
// characters above U+FFFF before U+E000..U+FFFF).
bool codePointLess(const QString &left, const QString &right);

// Fewer grapheme clusters first, equal lengths in code-point order.
bool shorterFirst(const QString &left, const QString &right);

// The order a file manager shows names in: case-insensitive, runs of ASCII digits compared
// by their numeric value. Negative, zero or positive like QString::compare.
int naturalCompare(const QString &left, const QString &right);

// Whether text holds a scalar above U+007F that has the Unicode Emoji property.
bool containsEmojiScalar(const QString &text);

} // namespace EmoticonText
