#include "core/EmojiFont.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QStringList>
#include <QTextCharFormat>
#include <QTextCursor>

namespace {

constexpr char16_t emojiPresentationSelector = 0xFE0F;
constexpr char16_t combiningKeycap = 0x20E3;
constexpr char16_t zeroWidthJoiner = 0x200D;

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

struct CodePoint {
  char32_t value = 0;
  qsizetype width = 1;
};

// The code point at a position of text, and how many UTF-16 units it takes.
CodePoint codePointAt(QStringView text, qsizetype position) {
  if (text[position].isHighSurrogate() && position + 1 < text.size() &&
      text[position + 1].isLowSurrogate())
    return {QChar::surrogateToUcs4(text[position], text[position + 1]), 2};
  return {text[position].unicode(), 1};
}

// Whether the colour emoji font draws the code point: shaping hides the joiner and the selector
// where the font holds no glyph for them, inside the sequence they bind.
bool colourFontDraws(const QFontMetrics &colourFont, char32_t codePoint) {
  return codePoint == zeroWidthJoiner || codePoint == emojiPresentationSelector ||
         colourFont.inFontUcs4(codePoint);
}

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
    const CodePoint codePoint = position < text.size() ? codePointAt(text, position) : CodePoint();
    const bool isEmoji =
        position < text.size() &&
        (isEmojiPart(codePoint.value) || (position + codePoint.width < text.size() &&
                                          asksForEmoji(text[position + codePoint.width])));
    if (isEmoji && runStart < 0)
      runStart = position;
    if (!isEmoji && runStart >= 0) {
      runs.append({runStart, position - runStart});
      runStart = -1;
    }
    position += codePoint.width;
  }
  return runs;
}

namespace {

// The colour emoji font alone at a base font's size, resolved once per base font: a long text
// asks for it once per line that holds an emoji.
struct EmojiFormatFont {
  QFont base;
  bool installed = false;
  QFontMetrics metrics{QFont()};
  QTextCharFormat format;
  // Whether the font draws a code point, as asked so far: a long text asks for the same few.
  QHash<char32_t, bool> draws;

  bool drawn(char32_t codePoint) {
    auto found = draws.constFind(codePoint);
    if (found != draws.constEnd())
      return *found;
    return *draws.insert(codePoint, colourFontDraws(metrics, codePoint));
  }
};

EmojiFormatFont &emojiFormatFont(const QFont &base) {
  thread_local std::optional<EmojiFormatFont> resolved;
  // Compared as fonts: the font's key is a string made afresh at each call.
  if (resolved && resolved->base == base)
    return *resolved;
  QFont alone = base;
  alone.setFamilies({QString::fromLatin1(colourEmojiFamily)});
  alone.setStyleStrategy(QFont::StyleStrategy(base.styleStrategy() | QFont::NoFontMerging));
  alone.setPixelSize(QFontInfo(base).pixelSize());
  resolved.emplace();
  resolved->base = base;
  // Without the font another one stands in, which would draw every emoji as a box.
  resolved->installed = QFontInfo(alone).family() == QLatin1String(colourEmojiFamily);
  resolved->metrics = QFontMetrics(alone);
  resolved->format.setFont(alone);
  return *resolved;
}

} // namespace

QList<QTextLayout::FormatRange> emojiFormats(QStringView text, const QFont &base) {
  QList<QTextLayout::FormatRange> formats;
  const QList<EmojiRun> runs = emojiRuns(text);
  if (runs.isEmpty())
    return formats;
  EmojiFormatFont &font = emojiFormatFont(base);
  if (!font.installed)
    return formats;
  const QTextCharFormat &emoji = font.format;
  const auto add = [&](qsizetype start, qsizetype end) {
    if (end > start)
      formats.append({int(start), int(end - start), emoji});
  };
  for (const EmojiRun &run : runs) {
    const qsizetype end = run.start + run.length;
    qsizetype drawnFrom = run.start;
    for (qsizetype position = run.start; position < end;) {
      const CodePoint codePoint = codePointAt(text, position);
      if (!font.drawn(codePoint.value)) {
        add(drawnFrom, position);
        drawnFrom = position + codePoint.width;
      }
      position += codePoint.width;
    }
    add(drawnFrom, end);
  }
  return formats;
}

void insertWithColourEmoji(QTextCursor &cursor, const QString &text, const QFont &base) {
  const QTextCharFormat plain;
  qsizetype written = 0;
  for (const QTextLayout::FormatRange &range : emojiFormats(text, base)) {
    if (range.start > written)
      cursor.insertText(text.mid(written, range.start - written), plain);
    cursor.insertText(text.mid(range.start, range.length), range.format);
    written = range.start + range.length;
  }
  if (written < text.size())
    cursor.insertText(text.mid(written), plain);
}

void drawTextLine(QPainter &painter, const QRectF &area, Qt::Alignment alignment,
                  const QString &text, const QFont &base,
                  const QList<QTextLayout::FormatRange> &formats) {
  QTextLayout layout(text, base);
  layout.setFormats(formats);
  QTextOption option(alignment & Qt::AlignHorizontal_Mask);
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (!line.isValid()) {
    layout.endLayout();
    return;
  }
  line.setLineWidth(area.width());
  layout.endLayout();
  qreal top = area.top();
  if (alignment & Qt::AlignVCenter)
    top += (area.height() - line.height()) / 2;
  else if (alignment & Qt::AlignBottom)
    top += area.height() - line.height();
  layout.draw(&painter, QPointF(area.left(), top));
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
