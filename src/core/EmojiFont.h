#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QStringView>
#include <QTextLayout>

class QPainter;
class QRectF;
class QTextCursor;

// Emoji in colour wherever text is shown. Text fonts (DejaVu Sans among them) hold
// black-and-white glyphs for many emoji, and a font list takes a glyph from the first font that
// has one: the colour emoji font has to come first for emoji, and only for them, since it also
// holds plain glyphs for the space, the digits, "#" and "*". Widgets draw emoji runs in the
// colour emoji font alone (emojiFormats); pages list the colour emoji font for the emoji code
// points alone (unicode-range).

// The colour emoji font (fonts-noto-color-emoji, in scripts/packages-app.txt).
inline constexpr auto colourEmojiFamily = "Noto Color Emoji";

// The font emoji are drawn in: the colour emoji font first, then the given font.
QFont emojiFont(const QFont &base, int pixelSize);

// Whether the code point belongs to an emoji as written: the emoji blocks and the joiners,
// selectors and keycap marks that bind an emoji sequence together.
bool isEmojiPart(char32_t codePoint);

// Whether the unit after a character asks for it to be drawn as an emoji: the emoji presentation
// selector or the keycap mark. "©", "1" and "#" are text; "©" U+FE0F and "1" U+FE0F U+20E3 are
// emoji, drawn by the colour emoji font whole.
bool asksForEmoji(QChar next);

// A run of neighbouring emoji parts in a text, in UTF-16 units, with the character before a
// selector or keycap mark that asks for an emoji.
struct EmojiRun {
  qsizetype start = 0;
  qsizetype length = 0;
};
QList<EmojiRun> emojiRuns(QStringView text);

// The formats that draw the emoji of a text drawn in base in colour: its emoji runs in the
// colour emoji font alone, at base's size, but for the characters that font lacks. Alone, since
// it holds no glyph for the emoji selector: in a font list the selector would go to a text font
// and cut a sequence around it ("1" U+FE0F U+20E3, the rainbow flag) in pieces drawn apart, the
// keycap as a grey "1" and an empty box. What the font lacks is left to base and its fallbacks,
// and so is the whole text where the colour emoji font is not installed.
QList<QTextLayout::FormatRange> emojiFormats(QStringView text, const QFont &base);
// Inserts text at the cursor in a plain format, its emoji in emojiFormats(text, base).
void insertWithColourEmoji(QTextCursor &cursor, const QString &text, const QFont &base);
// Draws text on one line, unwrapped, in base with the given formats (emojiFormats(text, base)
// draws its emoji in colour and whole), placed in area as alignment says; the rest of it in the
// painter's pen.
void drawTextLine(QPainter &painter, const QRectF &area, Qt::Alignment alignment,
                  const QString &text, const QFont &base,
                  const QList<QTextLayout::FormatRange> &formats);

// The emoji parts as a CSS unicode-range value ("U+200D, U+20E3, U+2190-21FF, ...").
QString emojiUnicodeRange();
