#include "conversation/EmojiGrid.h"

#include "conversation/PictureLoader.h"
#include "conversation/PlainText.h"
#include "core/EmojiFont.h"

#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {

// Paints an emoji as text, or a pack image scaled to fit inside a 3-point inset.
class EmojiCellDelegate : public QStyledItemDelegate {
public:
  EmojiCellDelegate(PictureLoader &pictures, QObject *parent)
      : QStyledItemDelegate(parent), pictures_(pictures) {}

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    const QRect cell = option.rect;
    PictureCells::paintHover(*painter, option);
    const QString imagePath = index.data(EmojiGridModel::ImagePathRole).toString();
    if (!imagePath.isEmpty()) {
      // An image that cannot be read leaves its cell empty.
      const std::optional<QImage> picture = pictures_.picture(imagePath);
      if (!picture || picture->isNull())
        return;
      const QRectF inner =
          QRectF(cell).adjusted(EmojiGridView::imagePadding, EmojiGridView::imagePadding,
                                -EmojiGridView::imagePadding, -EmojiGridView::imagePadding);
      PictureCells::drawFitted(*painter, inner, *picture);
      return;
    }
    // Each emoji run in the colour emoji font alone: in a list of fonts the emoji selector
    // would go to a text font and cut a sequence around it in pieces (the rainbow flag as a
    // white flag beside a rainbow, spilling over the cells beside it).
    QFont base = option.font;
    base.setPixelSize(int(EmojiGridView::emojiPixelSize));
    const QString emoji = index.data(EmojiGridModel::InsertTextRole).toString();
    painter->save();
    drawTextLine(*painter, cell, Qt::AlignCenter, emoji, base, emojiFormats(emoji, base));
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override {
    return {EmojiGridView::cellSide, EmojiGridView::cellSide};
  }

private:
  PictureLoader &pictures_;
};

} // namespace

void EmojiGridModel::setCells(QList<Cell> cells) {
  beginResetModel();
  cells_ = std::move(cells);
  endResetModel();
}

int EmojiGridModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(cells_.size());
}

QVariant EmojiGridModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= cells_.size())
    return {};
  const Cell &cell = cells_[index.row()];
  switch (role) {
  case InsertTextRole:
    return cell.text;
  case ImagePathRole:
    return cell.imagePath;
  case Qt::ToolTipRole:
    return cell.toolTip.isEmpty() ? QVariant() : QVariant(PlainText::toolTip(cell.toolTip));
  case Qt::AccessibleTextRole:
  case Qt::DisplayRole:
    return cell.text;
  default:
    return {};
  }
}

EmojiGridView::EmojiGridView(PictureLoader &pictures, QWidget *parent)
    : PictureGridView(QSize(cellSide + spacing, cellSide + spacing), pictures, parent) {
  setModel(&model_);
  setItemDelegate(new EmojiCellDelegate(pictures, this));
  setResizeMode(QListView::Fixed);
  setFixedHeight(visibleHeight);
  setFixedWidth(columns * (cellSide + spacing) + verticalScrollBar()->sizeHint().width() + 2);
  connect(this, &QListView::clicked, this, [this](const QModelIndex &index) {
    emit chosen(index.data(EmojiGridModel::InsertTextRole).toString());
  });
}
