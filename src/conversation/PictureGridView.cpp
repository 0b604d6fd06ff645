/*
 * Sets a list view up as a grid of fixed cells and holds the two painting helpers shared by the
 * cells' delegates and the previews.
 */
#include "conversation/PictureGridView.h"

#include "conversation/PictureLoader.h"

#include <QPainter>

namespace {

constexpr qreal hoverOpacity = 0.15;

} // namespace

PictureGridView::PictureGridView(QSize gridSize, PictureLoader &pictures, QWidget *parent)
    : QListView(parent) {
  setViewMode(QListView::IconMode);
  setFlow(QListView::LeftToRight);
  setWrapping(true);
  setMovement(QListView::Static);
  setUniformItemSizes(true);
  setGridSize(gridSize);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFrameShape(QFrame::NoFrame);
  setMouseTracking(true);
  // A bar that came and went with the number of rows would change the viewport's width, from which
  // StickerGridView works out its cell width.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The path is not matched to a cell: the whole viewport repaints.
  connect(&pictures, &PictureLoader::loaded, viewport(), qOverload<>(&QWidget::update));
}

namespace PictureCells {

void paintHover(QPainter &painter, const QStyleOptionViewItem &option) {
  if (!(option.state & QStyle::State_MouseOver))
    return;
  QColor hover = option.palette.color(QPalette::Highlight);
  hover.setAlphaF(hoverOpacity);
  painter.fillRect(option.rect, hover);
}

void drawFitted(QPainter &painter, const QRectF &rect, const QImage &picture) {
  // A 100 by 50 picture in a 48 by 48 rectangle becomes 48 by 24, then moves down 12.
  QRectF target(QPointF(), QSizeF(picture.size()).scaled(rect.size(), Qt::KeepAspectRatio));
  target.moveCenter(rect.center());
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, picture);
  painter.restore();
}

} // namespace PictureCells
