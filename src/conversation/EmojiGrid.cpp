#include "conversation/EmojiGrid.h"

#include "conversation/EmojiFont.h"
#include "conversation/PictureLoader.h"
#include "conversation/PlainText.h"

#include <QPainter>
#include <QScrollBar>

namespace {

// Paints an emoji as text, or a pack image scaled to fit inside a 3-point inset.
class EmojiCellDelegate : public QStyledItemDelegate {
public:
  EmojiCellDelegate(PictureLoader &pictures, QObject *parent)
      : QStyledItemDelegate(parent), pictures_(pictures) {}

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    const QRect cell = option.rect;
    if (option.state & QStyle::State_MouseOver) {
      QColor hover = option.palette.color(QPalette::Highlight);
      hover.setAlphaF(0.15);
      painter->fillRect(cell, hover);
    }
    const QString imagePath = index.data(EmojiGridModel::ImagePathRole).toString();
    if (!imagePath.isEmpty()) {
      // An image that cannot be read leaves its cell empty.
      const std::optional<QImage> picture = pictures_.picture(imagePath);
      if (!picture || picture->isNull())
        return;
      const QRectF inner = QRectF(cell).adjusted(EmojiGridView::imagePadding, EmojiGridView::imagePadding,
                                                 -EmojiGridView::imagePadding, -EmojiGridView::imagePadding);
      QRectF target(QPointF(), QSizeF(picture->size()).scaled(inner.size(), Qt::KeepAspectRatio));
      target.moveCenter(inner.center());
      painter->save();
      painter->setRenderHint(QPainter::SmoothPixmapTransform);
      painter->drawImage(target, *picture);
      painter->restore();
      return;
    }
    painter->save();
    painter->setFont(emojiFont(option.font, int(EmojiGridView::emojiPixelSize)));
    painter->drawText(cell, Qt::AlignCenter | Qt::TextSingleLine,
                      index.data(EmojiGridModel::InsertTextRole).toString());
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

EmojiGridView::EmojiGridView(PictureLoader &pictures, QWidget *parent) : QListView(parent) {
  setModel(&model_);
  setItemDelegate(new EmojiCellDelegate(pictures, this));
  setViewMode(QListView::IconMode);
  setFlow(QListView::LeftToRight);
  setWrapping(true);
  setResizeMode(QListView::Fixed);
  setMovement(QListView::Static);
  setUniformItemSizes(true);
  setSpacing(0);
  setGridSize(QSize(cellSide + spacing, cellSide + spacing));
  setSelectionMode(QAbstractItemView::NoSelection);
  setFrameShape(QFrame::NoFrame);
  setMouseTracking(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFixedHeight(visibleHeight);
  setFixedWidth(columns * (cellSide + spacing) + verticalScrollBar()->sizeHint().width() + 2);
  connect(this, &QListView::clicked, this, [this](const QModelIndex &index) {
    emit chosen(index.data(EmojiGridModel::InsertTextRole).toString());
  });
  connect(&pictures, &PictureLoader::loaded, viewport(), qOverload<>(&QWidget::update));
}
