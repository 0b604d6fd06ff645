#pragma once

#include <QSyntaxHighlighter>
#include <QTextLayout>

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
  // topLeft, after the block's text and before its caret; a sequence that a selection with a
  // background takes in is tinted with tint.
  static void paintBlock(QPainter &painter, const QTextBlock &block, const QPointF &topLeft,
                         const QRectF &exposed, const QList<QTextLayout::FormatRange> &selections,
                         const QColor &tint);
  // The same for a layout of its own of text: its emoji are drawn in base's size over the
  // stand-ins of its formats (standIns()).
  static void paintLayout(QPainter &painter, const QTextLayout &layout, const QString &text,
                          const QFont &base, const QPointF &topLeft, const QRectF &exposed,
                          const QList<QTextLayout::FormatRange> &selections = {},
                          const QColor &tint = {});
  // The formats that lay out a text's emoji in base as the space their images take.
  static QList<QTextLayout::FormatRange> standIns(QStringView text, const QFont &base);
  // The block's selections as its layout draws them: a selection's colour of text would show
  // the emoji's stand-in, which stays without colour under the selection's background.
  static QList<QTextLayout::FormatRange>
  selectionsOver(const QTextBlock &block, const QList<QTextLayout::FormatRange> &selections);

protected:
  void highlightBlock(const QString &text) override;
};
