#include "core/EmojiTextLabel.h"

#include "core/EmojiFont.h"

#include <QPainter>
#include <QTextLayout>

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
  QTextLayout layout(shown, font());
  layout.setFormats(formats);
  QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  const QRect area = contentsRect();
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(area.width());
  layout.endLayout();
  qreal top = area.top();
  if (alignment() & Qt::AlignVCenter)
    top += (area.height() - line.height()) / 2;
  else if (alignment() & Qt::AlignBottom)
    top += area.height() - line.height();
  QPainter painter(this);
  painter.setClipRect(area);
  painter.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  layout.draw(&painter, QPointF(area.left(), top));
}
