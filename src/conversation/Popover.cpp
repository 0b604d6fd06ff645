#include "conversation/Popover.h"

#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int popoverGap = 4;

} // namespace

Popover::Popover(QWidget *anchor) : QFrame(anchor, Qt::Popup), anchor_(anchor) {
  setFrameShape(QFrame::StyledPanel);
  setAttribute(Qt::WA_NoMouseReplay);
  auto *layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void Popover::setContent(QWidget *content, int padding) {
  delete content_.data();
  content_ = content;
  layout()->setContentsMargins(padding, padding, padding, padding);
  layout()->addWidget(content);
}

void Popover::open() {
  adjustSize();
  place();
  const QSize placed = size();
  show();
  if (size() != placed)
    place();
}

void Popover::resizeEvent(QResizeEvent *event) {
  QFrame::resizeEvent(event);
  // The content may settle its size only once shown: the popover stays in its place.
  if (isVisible())
    place();
}

void Popover::place() {
  // Placed by its outer edge: the window system may draw a border around a popup.
  const QSize outer = frameGeometry().size();
  const QPoint anchorTop = anchor_->mapToGlobal(QPoint(anchor_->width() / 2, 0));
  const QPoint anchorBottom = anchor_->mapToGlobal(QPoint(anchor_->width() / 2, anchor_->height()));
  // Inside the anchor's window (and the screen's free area), as far as the popover fits in it,
  // clear of the window's edges by the gap it keeps from the anchor.
  QRect bounds = anchor_->window()->geometry();
  if (const QScreen *screen = anchor_->screen())
    bounds = bounds.intersected(screen->availableGeometry());
  bounds.adjust(popoverGap, popoverGap, -popoverGap, -popoverGap);
  QPoint topLeft(anchorTop.x() - outer.width() / 2, anchorTop.y() - popoverGap - outer.height());
  if (topLeft.y() < bounds.top())
    topLeft.setY(anchorBottom.y() + popoverGap + outer.height() <= bounds.bottom() + 1
                     ? anchorBottom.y() + popoverGap
                     : bounds.top());
  topLeft.setX(
      qBound(bounds.left(), topLeft.x(), qMax(bounds.left(), bounds.right() + 1 - outer.width())));
  move(topLeft);
}

void Popover::hideEvent(QHideEvent *event) {
  QFrame::hideEvent(event);
  emit closed();
}
