#include "transcript/EmoticonText.h"

#include <QTextBoundaryFinder>
#include <unicode/uchar.h>

// Clusters come from QTextBoundaryFinder: Qt 6.4 implements the extended grapheme cluster rules
// (emoji modifiers, ZWJ sequences, flags), and the rest of the application counts characters
// with it too, so an alias is measured the way a name or a message is. Qt has no Emoji property,
// so that one comes from ICU.
namespace EmoticonText {

qsizetype characterCount(const QString &text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype count = 0;
  while (finder.toNextBoundary() != -1)
    ++count;
  return count;
}

bool isCharacterBoundary(const QString &text, qsizetype position) {
  if (position <= 0 || position >= text.size())
    return true;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.setPosition(position);
  return finder.isAtBoundary();
}

bool codePointLess(const QString &left, const QString &right) {
  // UTF-8 byte order is code-point order.
  return left.toUtf8() < right.toUtf8();
}

bool shorterFirst(const QString &left, const QString &right) {
  const qsizetype leftLength = characterCount(left);
  const qsizetype rightLength = characterCount(right);
  return leftLength != rightLength ? leftLength < rightLength : codePointLess(left, right);
}

namespace {

qsizetype emoticonTextDigitRunEnd(const QString &text, qsizetype start) {
  qsizetype end = start;
  while (end < text.size() && text[end] >= u'0' && text[end] <= u'9')
    ++end;
  return end;
}

bool emoticonTextIsDigit(QChar c) {
  return c >= u'0' && c <= u'9';
}

} // namespace

int naturalCompare(const QString &left, const QString &right) {
  qsizetype i = 0;
  qsizetype j = 0;
  while (i < left.size() && j < right.size()) {
    if (emoticonTextIsDigit(left[i]) && emoticonTextIsDigit(right[j])) {
      const qsizetype leftEnd = emoticonTextDigitRunEnd(left, i);
      const qsizetype rightEnd = emoticonTextDigitRunEnd(right, j);
      // Compare the values without leading zeros: the longer run is larger, equal lengths
      // compare digit by digit.
      qsizetype a = i;
      qsizetype b = j;
      while (a + 1 < leftEnd && left[a] == u'0')
        ++a;
      while (b + 1 < rightEnd && right[b] == u'0')
        ++b;
      if (leftEnd - a != rightEnd - b)
        return leftEnd - a < rightEnd - b ? -1 : 1;
      if (const int order = QStringView(left)
                                .sliced(a, leftEnd - a)
                                .compare(QStringView(right).sliced(b, rightEnd - b));
          order != 0)
        return order < 0 ? -1 : 1;
      i = leftEnd;
      j = rightEnd;
      continue;
    }
    // One character (a surrogate pair counts as one) folded to its case-insensitive form.
    const qsizetype leftLength = left[i].isHighSurrogate() && i + 1 < left.size() ? 2 : 1;
    const qsizetype rightLength = right[j].isHighSurrogate() && j + 1 < right.size() ? 2 : 1;
    const QString a = QStringView(left).sliced(i, leftLength).toString().toCaseFolded();
    const QString b = QStringView(right).sliced(j, rightLength).toString().toCaseFolded();
    if (a != b)
      return codePointLess(a, b) ? -1 : 1;
    i += leftLength;
    j += rightLength;
  }
  if (i < left.size())
    return 1;
  if (j < right.size())
    return -1;
  return 0;
}

bool containsEmojiScalar(const QString &text) {
  for (const char32_t scalar : text.toUcs4()) {
    if (scalar > 0x7F && u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_EMOJI))
      return true;
  }
  return false;
}

} // namespace EmoticonText
