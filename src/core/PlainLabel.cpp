#include "core/PlainLabel.h"

#include <QLabel>
#include <QPalette>

namespace PlainLabel {

QLabel *make(const QString &text, int pixelSize, QFont::Weight weight) {
  auto *label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  QFont font = label->font();
  if (pixelSize > 0)
    font.setPixelSize(pixelSize);
  font.setWeight(weight);
  label->setFont(font);
  return label;
}

void setTextColour(QLabel *label, const QColor &colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

} // namespace PlainLabel
