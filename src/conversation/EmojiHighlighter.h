#pragma once

#include <QSyntaxHighlighter>

class QPainter;
class QTextBlock;

// Emoji in colour in a plain text field, each one decoded once per size however often it occurs
// (EmojiGlyphCache). The emoji the colour emoji font draws (core/EmojiFont.h) are laid out as
// blank space as wide as the colour font draws each sequence, in a tiny stand-in of the
// document's font, and paintBlock() draws the sequences' cached images over that space; the rest of
// the text stays in the document's own font. Laid out in the colour font itself, a text of
// thousands of emoji would decode thousands of images at every layout.
class EmojiHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
public:
  explicit EmojiHighlighter(QTextDocument *document);

  // Draws the emoji of a block's lines that meet the exposed area, the block's layout placed at
  // topLeft (after the field drew its text there).
  static void paintBlock(QPainter &painter, const QTextBlock &block, const QPointF &topLeft,
                         const QRectF &exposed);

protected:
  void highlightBlock(const QString &text) override;
};
