#include "core/EmojiTextLabel.h"

#include "core/EmojiFont.h"

#include <QPainter>

EmojiTextLabel::EmojiTextLabel(QWidget *parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
}

void EmojiTextLabel::paintEvent(QPaintEvent *event) {
  const QString shown = text();
  const QList<QTextLayout::FormatRange> formats = emojiFormats(shown, font());
  if (formats.isEmpty() || wordWrap() || textFormat() != Qt::PlainText) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setClipRect(contentsRect());
  painter.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  drawTextLine(painter, contentsRect(), alignment(), shown, font(), formats);
}
