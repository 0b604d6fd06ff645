#pragma once

#include <QFont>
#include <QString>
#include <QTextLayout>

class QPainter;

// One line of text with its emoji in colour, drawn as the composer draws them: each emoji laid
// out as the space its cached image takes (EmojiHighlighter::standIns) and drawn from the glyph
// cache, never laid out in the colour emoji font. Cut after a whole character with an ellipsis
// where it is wider than the width it is given, and only as much of the text laid out as that
// width can show.
class EmojiTextLine {
public:
  EmojiTextLine(const QString &text, const QFont &font, qreal width);

  // Whether the text holds emoji the colour emoji font draws (plain text is drawn plainly).
  bool hasEmoji() const { return hasEmoji_; }
  // The text as the line shows it (with its ellipsis when cut).
  QString shownText() const { return layout_.text(); }
  qreal width() const;
  // Draws the line with its top left at topLeft, the text in colour.
  void paint(QPainter &painter, const QPointF &topLeft, const QColor &colour) const;

private:
  void layOut(const QString &text);

  QFont font_;
  QTextLayout layout_;
  bool hasEmoji_ = false;
};
