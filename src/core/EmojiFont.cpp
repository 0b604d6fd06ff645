#include "core/EmojiFont.h"

#include <QFontInfo>
#include <QStringList>
#include <QTextCharFormat>
#include <QTextCursor>

namespace {

constexpr char16_t emojiPresentationSelector = 0xFE0F;
constexpr char16_t combiningKeycap = 0x20E3;

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// Pictographs, symbols and dingbats drawn as emoji, and what binds emoji sequences.
constexpr CodePointRange emojiRanges[] = {
    {0x200D, 0x200D},   // zero-width joiner
    {0x20E3, 0x20E3},   // combining enclosing keycap
    {0x2190, 0x21FF},   // arrows
    {0x2300, 0x23FF},   // technical symbols (watch, hourglass)
    {0x2460, 0x24FF},   // enclosed alphanumerics
    {0x25A0, 0x27BF},   // shapes, miscellaneous symbols, dingbats
    {0x2900, 0x297F},   // supplemental arrows
    {0x2B00, 0x2BFF},   // miscellaneous symbols and arrows
    {0x3030, 0x3030},   // wavy dash
    {0x303D, 0x303D},   // part alternation mark
    {0x3297, 0x3299},   // circled ideographs
    {0xFE0F, 0xFE0F},   // emoji presentation selector
    {0x1F000, 0x1FAFF}, // mahjong to symbols and pictographs extended, skin tones included
    {0xE0020, 0xE007F}, // tag characters of subdivision flags
};

} // namespace

QFont emojiFont(const QFont &base, int pixelSize) {
  QFont font = base;
  font.setFamilies({QString::fromLatin1(colourEmojiFamily), base.family()});
  font.setPixelSize(pixelSize);
  return font;
}

bool isEmojiPart(char32_t codePoint) {
  for (const CodePointRange &range : emojiRanges) {
    if (codePoint < range.first)
      return false;
    if (codePoint <= range.last)
      return true;
  }
  return false;
}

bool asksForEmoji(QChar next) {
  return next.unicode() == emojiPresentationSelector || next.unicode() == combiningKeycap;
}

QList<EmojiRun> emojiRuns(QStringView text) {
  QList<EmojiRun> runs;
  qsizetype runStart = -1;
  qsizetype position = 0;
  while (position <= text.size()) {
    char32_t codePoint = 0;
    qsizetype width = 1;
    if (position < text.size()) {
      codePoint = text[position].unicode();
      if (text[position].isHighSurrogate() && position + 1 < text.size() &&
          text[position + 1].isLowSurrogate()) {
        codePoint = QChar::surrogateToUcs4(text[position], text[position + 1]);
        width = 2;
      }
    }
    const bool isEmoji = position < text.size() &&
                         (isEmojiPart(codePoint) ||
                          (position + width < text.size() && asksForEmoji(text[position + width])));
    if (isEmoji && runStart < 0)
      runStart = position;
    if (!isEmoji && runStart >= 0) {
      runs.append({runStart, position - runStart});
      runStart = -1;
    }
    position += width;
  }
  return runs;
}

QTextCharFormat emojiCharFormat(const QFont &base) {
  QTextCharFormat emoji;
  emoji.setFont(emojiFont(base, QFontInfo(base).pixelSize()));
  return emoji;
}

void insertWithColourEmoji(QTextCursor &cursor, const QString &text, const QFont &base) {
  const QTextCharFormat plain;
  const QList<EmojiRun> runs = emojiRuns(text);
  if (runs.isEmpty()) {
    cursor.insertText(text, plain);
    return;
  }
  const QTextCharFormat emoji = emojiCharFormat(base);
  qsizetype written = 0;
  for (const EmojiRun &run : runs) {
    if (run.start > written)
      cursor.insertText(text.mid(written, run.start - written), plain);
    cursor.insertText(text.mid(run.start, run.length), emoji);
    written = run.start + run.length;
  }
  if (written < text.size())
    cursor.insertText(text.mid(written), plain);
}

QString emojiUnicodeRange() {
  QStringList ranges;
  for (const CodePointRange &range : emojiRanges) {
    QString entry = QStringLiteral("U+") + QString::number(range.first, 16).toUpper();
    if (range.last != range.first)
      entry += u'-' + QString::number(range.last, 16).toUpper();
    ranges.append(entry);
  }
  return ranges.join(QLatin1String(", "));
}
