#pragma once

#include <QImage>
#include <QListView>
#include <QStyleOptionViewItem>

class PictureLoader;
class QPainter;

// The base of the pickers' grids: a list view that lays its model's cells out in rows of fixed
// cells, draws only the cells in view, takes clicks and no selection, and repaints when the
// picture loader has read a picture a cell shows.
class PictureGridView : public QListView {
  Q_OBJECT
public:
  PictureGridView(QSize gridSize, PictureLoader &pictures, QWidget *parent = nullptr);
  // The cell's rectangle in viewport coordinates (for tests and the keyboard).
  QRect cellRect(int row) const { return visualRect(model()->index(row, 0)); }
};

// What the grids' delegates and the previews share: the hover plate under a cell, and a picture
// scaled to fit a rectangle with its aspect kept, centred.
namespace PictureCells {

void paintHover(QPainter &painter, const QStyleOptionViewItem &option);
void drawFitted(QPainter &painter, const QRectF &rect, const QImage &picture);

} // namespace PictureCells
