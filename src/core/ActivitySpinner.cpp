/*
 * Paints a ring of spokes that seems to turn: a timer, started by the show event and stopped by
 * the hide event, steps lead_ round the ring and asks for a repaint, which shades the spokes by
 * their distance from it.
 */
#include "core/ActivitySpinner.h"

#include <QPainter>

ActivitySpinner::ActivitySpinner(int side, QWidget *parent) : QWidget(parent) {
  setFixedSize(side, side);
  timer_.setInterval(spokeIntervalMs);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] {
    lead_ = (lead_ + 1) % spokes;
    update();
  });
}

void ActivitySpinner::showEvent(QShowEvent *) {
  timer_.start();
}

void ActivitySpinner::hideEvent(QHideEvent *) {
  timer_.stop();
}

void ActivitySpinner::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(width() / 2.0, height() / 2.0);
  const qreal radius = qMin(width(), height()) / 2.0;
  QColor colour = palette().color(QPalette::WindowText);
  for (int i = 0; i < spokes; ++i) {
    // Spokes fade behind the leading one.
    const int behind = (lead_ - i + spokes) % spokes;
    // With lead_ at 0, spoke 0 is opaque, spoke 11 is one behind at 0.9375 and spoke 1 is eleven
    // behind at 0.3125, so no spoke vanishes.
    colour.setAlphaF(1.0 - 0.75 * behind / spokes);
    painter.setPen(QPen(colour, radius / 5, Qt::SolidLine, Qt::RoundCap));
    painter.save();
    painter.rotate(360.0 * i / spokes);
    painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.85));
    painter.restore();
  }
}
