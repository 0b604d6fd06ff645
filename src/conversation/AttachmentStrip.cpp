/*
 * Shows the view model's pending attachments as a grid of tiles that scrolls once it grows too
 * tall. A change of the queue runs refresh, which reuses tiles by attachment ID and then calls
 * layOutTiles to place them by hand, as no layout manages them; a resize of the viewport only
 * places them again. The height asked of the parent and the placing use the same column
 * arithmetic, so the two agree when the viewport has the strip's inner width.
 */
#include "conversation/AttachmentStrip.h"

#include "conversation/ComposerAttachmentThumbnail.h"
#include "core/ChatViewModel.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr int stripSideMargin = 22;
constexpr int stripTopMargin = 12;

} // namespace

AttachmentStrip::AttachmentStrip(ChatViewModel &viewModel, PictureLoader &stickerPictures,
                                 QWidget *parent)
    : QWidget(parent), viewModel_(viewModel), stickerPictures_(stickerPictures) {
  setObjectName(QStringLiteral("attachmentStrip"));
  setContentsMargins(stripSideMargin, stripTopMargin, stripSideMargin, 0);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The number of rows depends on the width, so the parent's layout has to ask heightForWidth
  // instead of relying on one fixed height.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);

  scrollArea_ = new QScrollArea(this);
  scrollArea_->setObjectName(QStringLiteral("attachmentStripScrollArea"));
  scrollArea_->setFrameShape(QFrame::NoFrame);
  scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The scroll area must leave the host's size alone: layOutTiles sets it to the viewport's width
  // and the height of all rows.
  scrollArea_->setWidgetResizable(false);
  scrollArea_->viewport()->setAutoFillBackground(false);
  scrollArea_->setAutoFillBackground(false);
  tilesHost_ = new QWidget;
  tilesHost_->setObjectName(QStringLiteral("attachmentTiles"));
  tilesHost_->setAutoFillBackground(false);
  scrollArea_->setWidget(tilesHost_);
  scrollArea_->viewport()->installEventFilter(this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scrollArea_);

  connect(&viewModel_, &ChatViewModel::pendingAttachmentsChanged, this, &AttachmentStrip::refresh);
  refresh();
}

QList<ComposerAttachmentThumbnail *> AttachmentStrip::tiles() const {
  QList<ComposerAttachmentThumbnail *> list;
  for (const QUuid &id : order_)
    list.append(tiles_.value(id));
  return list;
}

void AttachmentStrip::refresh() {
  const QList<ComposerAttachment> &queue = viewModel_.pendingAttachments();
  QHash<QUuid, ComposerAttachmentThumbnail *> kept;
  kept.reserve(queue.size());
  QList<QUuid> order;
  order.reserve(queue.size());
  for (const ComposerAttachment &attachment : queue) {
    // Taking a tile out of tiles_ leaves there only those whose attachment is gone, which are then
    // deleted. A tile still in the queue stays the same widget.
    ComposerAttachmentThumbnail *tile = tiles_.take(attachment.id);
    if (!tile) {
      // The callback needs its own copy of the ID: it runs after the loop's reference to the
      // attachment has ended.
      const QUuid id = attachment.id;
      tile = new ComposerAttachmentThumbnail(
          attachment, [this, id] { viewModel_.removePendingAttachment(id); }, stickerPictures_,
          tilesHost_);
      // A child added to a parent that is already visible stays hidden until it is shown.
      tile->show();
    }
    kept.insert(attachment.id, tile);
    order.append(attachment.id);
  }
  // Tiles of attachments no longer queued go, and any thumbnail they still wait for with them.
  qDeleteAll(tiles_);
  tiles_ = kept;
  order_ = order;
  setVisible(!order_.isEmpty());
  updateGeometry();
  layOutTiles();
}

int AttachmentStrip::columnCount(int innerWidth) {
  // n columns need n tiles but only n - 1 gaps, so one gap is added to the width before dividing.
  // If tiles were at least 100 wide and gaps 10, a width of 320 would give 330 / 110 = 3 columns.
  // A width too small for one tile still gives one column.
  return qMax(1, (innerWidth + columnSpacing) / (minimumTileWidth + columnSpacing));
}

int AttachmentStrip::tileWidth(int innerWidth) {
  const int columns = columnCount(innerWidth);
  const int share = (innerWidth - (columns - 1) * columnSpacing) / columns;
  // Past the maximum a tile stops growing and the rest of the row stays empty; below the minimum
  // it does not shrink further.
  return qBound(minimumTileWidth, share, maximumTileWidth);
}

int AttachmentStrip::tileHeight() const {
  // Every tile has the same height: a preview box of fixed size over one line of text.
  return order_.isEmpty() ? 0 : tiles_.value(order_.first())->sizeHint().height();
}

int AttachmentStrip::rowsHeight(int rows) const {
  return rows <= 0 ? 0 : rows * tileHeight() + (rows - 1) * rowSpacing;
}

int AttachmentStrip::rowCount(int innerWidth) const {
  const int columns = columnCount(innerWidth);
  // Rounds up, so a part-filled row counts: 7 tiles in 3 columns give (7 + 2) / 3 = 3 rows.
  return int((order_.size() + columns - 1) / columns);
}

int AttachmentStrip::maximumStripHeight() const {
  // The limit is maximumFullRows whole rows and half of the next, so a taller grid ends in a row
  // cut in half.
  return contentsMargins().top() + rowsHeight(maximumFullRows) + rowSpacing + tileHeight() / 2;
}

int AttachmentStrip::heightForWidth(int width) const {
  if (order_.isEmpty())
    return 0;
  const int inner = width - contentsMargins().left() - contentsMargins().right();
  return qMin(contentsMargins().top() + rowsHeight(rowCount(inner)), maximumStripHeight());
}

QSize AttachmentStrip::sizeHint() const {
  const int width = qMax(this->width(), minimumTileWidth + stripSideMargin * 2);
  return {width, heightForWidth(width)};
}

bool AttachmentStrip::eventFilter(QObject *watched, QEvent *event) {
  // The viewport narrows when the scroll bar comes: the columns follow its width.
  if (watched == scrollArea_->viewport() && event->type() == QEvent::Resize)
    layOutTiles();
  return QWidget::eventFilter(watched, event);
}

void AttachmentStrip::layOutTiles() {
  const int inner = scrollArea_->viewport()->width();
  const int columns = columnCount(inner);
  const int tileW = tileWidth(inner);
  const int tileH = tileHeight();
  tilesHost_->resize(inner, rowsHeight(rowCount(inner)));
  int index = 0;
  for (const QUuid &id : order_) {
    // Tiles fill a row from the left before the next begins: with 3 columns, index 4 lands in row
    // 1, column 1, both counted from 0.
    const int row = index / columns;
    const int column = index % columns;
    tiles_.value(id)->setGeometry(column * (tileW + columnSpacing), row * (tileH + rowSpacing),
                                  tileW, tileH);
    ++index;
  }
}
