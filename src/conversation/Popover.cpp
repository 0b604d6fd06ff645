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
  const QPoint anchorTop = anchor_->mapToGlobal(QPoint(anchor_->width() / 2, 0));
  const QPoint anchorBottom = anchor_->mapToGlobal(QPoint(anchor_->width() / 2, anchor_->height()));
  QPoint topLeft(anchorTop.x() - width() / 2, anchorTop.y() - popoverGap - height());
  if (const QScreen *screen = anchor_->screen()) {
    const QRect available = screen->availableGeometry();
    if (topLeft.y() < available.top())
      topLeft.setY(anchorBottom.y() + popoverGap);
    topLeft.setX(
        qBound(available.left(), topLeft.x(), qMax(available.left(), available.right() - width())));
  }
  move(topLeft);
  show();
}

void Popover::hideEvent(QHideEvent *event) {
  QFrame::hideEvent(event);
  emit closed();
}
