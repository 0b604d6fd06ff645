/*
 * Draws a label's text through a line laid out anew at each paint, so changes of text, font or
 * size need no bookkeeping here, and leaves the cases it doesn't handle to QLabel.
 */
#include "conversation/EmojiLineLabel.h"

#include "conversation/EmojiTextLine.h"

#include <QPainter>
#include <QStyle>

EmojiLineLabel::EmojiLineLabel(QWidget *parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
}

void EmojiLineLabel::paintEvent(QPaintEvent *event) {
  if (text().isEmpty() || wordWrap() || textFormat() != Qt::PlainText) {
    QLabel::paintEvent(event);
    return;
  }
  const QRect area =
      contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
  const EmojiTextLine line(text(), font(), area.width());
  if (!line.hasEmoji()) {
    QLabel::paintEvent(event);
    return;
  }
  // Rounded up, so that a right-aligned or centred line doesn't lose its last fraction at the
  // edge.
  const QSize size(int(std::ceil(line.width())), fontMetrics().height());
  const QRect placed = QStyle::alignedRect(layoutDirection(), alignment(), size, area);
  QPainter painter(this);
  painter.setClipRect(area);
  line.paint(
      painter, placed.topLeft(),
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
}
