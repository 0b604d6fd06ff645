/*
 * Keeps a framed child widget centred along one edge of its host and paints a rounded plate behind
 * it. The host's events reach place() through an event filter, while subclasses fill row(), supply
 * the corner radius and call place() after changing their content.
 */
#include "app/FloatingNotice.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal floatingNoticeOpacity = 0.92;

} // namespace

FloatingNotice::FloatingNotice(Edge edge, int edgeDistance, int inset, QWidget *host)
    : QFrame(host), edge_(edge), edgeDistance_(edgeDistance) {
  setAttribute(Qt::WA_TranslucentBackground);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(inset, inset, inset, inset);
  if (host)
    host->installEventFilter(this);
}

void FloatingNotice::place() {
  if (!parentWidget())
    return;
  adjustSize();
  const QRect host = parentWidget()->rect();
  const int maximumWidth = qMax(0, host.width() - 2 * edgeDistance_);
  // A notice wider than its host wraps its text.
  if (width() > maximumWidth)
    resize(maximumWidth, hasHeightForWidth() ? heightForWidth(maximumWidth) : height());
  // QRect's centre and bottom fall one short of the half and full size, hence the + 1: in a host
  // 800 wide the centre is 399, so a notice 200 wide starts at 300.
  const int x = host.center().x() + 1 - width() / 2;
  const int y = edge_ == Edge::top ? edgeDistance_ : host.bottom() + 1 - edgeDistance_ - height();
  move(x, y);
  raise();
}

bool FloatingNotice::eventFilter(QObject *watched, QEvent *event) {
  // A child added later would be stacked above the notice, so that event also leads to raise().
  if (watched == parentWidget() &&
      (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded))
    place();
  return QFrame::eventFilter(watched, event);
}

void FloatingNotice::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor plate = palette().color(QPalette::Window);
  plate.setAlphaF(floatingNoticeOpacity);
  QPainterPath path;
  const qreal radius = cornerRadius();
  // The half-pixel inset keeps the one-pixel outline inside the widget instead of clipping it.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  painter.fillPath(path, plate);
  QColor edge = palette().color(QPalette::WindowText);
  edge.setAlphaF(0.12f);
  painter.setPen(edge);
  painter.drawPath(path);
}
