/*
 * Shows a list of stickers as clickable cells. The model hands the whole sticker out under its own
 * role; the delegate reads it there to paint, and the view reads it there to emit the choice on a
 * click. Pictures are asked for during painting, so only cells that get painted start a read.
 */
#include "conversation/StickerGrid.h"

#include "conversation/PictureLoader.h"
#include "conversation/PlainText.h"
#include "conversation/StickerPreview.h"

#include <QCoreApplication>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {

constexpr int stickerChoiceRole = Qt::UserRole + 1;

class StickerCellDelegate : public QStyledItemDelegate {
public:
  StickerCellDelegate(PictureLoader &pictures, QObject *parent)
      : QStyledItemDelegate(parent), pictures_(pictures) {}

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    const auto sticker = index.data(stickerChoiceRole).value<StickerChoice>();
    const QRectF cell(option.rect);
    PictureCells::paintHover(*painter, option);
    QRectF preview(0, 0, StickerGridView::previewSide, StickerGridView::previewSide);
    preview.moveCenter(cell.center());
    // Until the read ends the picture is an empty optional, passed on as it is with the emoji; the
    // loader's signal then repaints the cell.
    StickerPreview::paint(*painter, preview, pictures_.picture(sticker.path), sticker.emoji);
  }

  QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override {
    return {StickerGridView::columnWidth, StickerGridView::columnWidth};
  }

private:
  PictureLoader &pictures_;
};

} // namespace

QString stickerCellToolTip(const StickerChoice &sticker) {
  return QCoreApplication::translate("StickerPicker", "Choose ") + sticker.emoji +
         QCoreApplication::translate("StickerPicker", " sticker");
}

void StickerGridModel::setStickers(const QList<StickerChoice> &stickers) {
  // The picker passes the list on at each change of the feed, even when only the error or the
  // loaded flag changed; a reset then would rebuild the view for nothing.
  if (stickers == stickers_)
    return;
  beginResetModel();
  stickers_ = stickers;
  endResetModel();
}

int StickerGridModel::rowCount(const QModelIndex &parent) const {
  // A list has no children, so a valid parent has no rows.
  return parent.isValid() ? 0 : int(stickers_.size());
}

QVariant StickerGridModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= stickers_.size())
    return {};
  const StickerChoice &sticker = stickers_[index.row()];
  switch (role) {
  case stickerChoiceRole:
    return QVariant::fromValue(sticker);
  case Qt::ToolTipRole:
    return PlainText::toolTip(stickerCellToolTip(sticker));
  case Qt::AccessibleTextRole:
  case Qt::DisplayRole:
    return StickerPreview::accessibleText(sticker.emoji, sticker.format);
  default:
    return {};
  }
}

StickerGridView::StickerGridView(PictureLoader &pictures, QWidget *parent)
    : PictureGridView(QSize(columnWidth + columnSpacing, columnWidth + rowSpacing), pictures,
                      parent) {
  setModel(&model_);
  // A view does not own its delegate; the parent given here deletes it.
  setItemDelegate(new StickerCellDelegate(pictures, this));
  setResizeMode(QListView::Adjust);
  connect(this, &QListView::clicked, this, [this](const QModelIndex &index) {
    emit chosen(index.data(stickerChoiceRole).value<StickerChoice>());
  });
}

void StickerGridView::resizeEvent(QResizeEvent *event) {
  PictureGridView::resizeEvent(event);
  // Six columns across whatever width the scroll bar leaves, never narrower than a cell.
  const int cellWidth = qMax(columnWidth, viewport()->width() / columns);
  // A viewport 400 wide gives 400 / 6 = 66 a cell, and six take 396. At 300 the division gives 50,
  // the minimum of 54 wins, and six no longer fit in a row.
  if (gridSize().width() != cellWidth)
    setGridSize(QSize(cellWidth, columnWidth + rowSpacing));
}
