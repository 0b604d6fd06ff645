#include "core/RoundedPlate.h"

#include <QPainter>
#include <QPainterPath>
#include <utility>

RoundedPlate::RoundedPlate(qreal radius, Fill fill, QWidget *parent)
    : QWidget(parent), radius_(radius), fill_(std::move(fill)) {}

RoundedPlate::Fill RoundedPlate::tint(qreal opacity) {
  return [opacity](const QWidget *plate) {
    QColor fill = plate->palette().color(QPalette::WindowText);
    fill.setAlphaF(opacity);
    return fill;
  };
}

void RoundedPlate::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath plate;
  plate.addRoundedRect(QRectF(rect()), radius_, radius_);
  painter.fillPath(plate, fill_(this));
}
