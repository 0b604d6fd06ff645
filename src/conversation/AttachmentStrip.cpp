#include "conversation/AttachmentStrip.h"

#include "conversation/ComposerAttachmentThumbnail.h"
#include "core/ChatViewModel.h"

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
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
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
  QList<QUuid> order;
  for (const ComposerAttachment &attachment : queue) {
    ComposerAttachmentThumbnail *tile = tiles_.take(attachment.id);
    if (!tile) {
      const QUuid id = attachment.id;
      tile = new ComposerAttachmentThumbnail(
          attachment, [this, id] { viewModel_.removePendingAttachment(id); }, stickerPictures_,
          this);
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

int AttachmentStrip::columnCount(int width) const {
  const int inner = width - contentsMargins().left() - contentsMargins().right();
  return qMax(1, (inner + columnSpacing) / (minimumTileWidth + columnSpacing));
}

int AttachmentStrip::tileWidth(int width) const {
  const int inner = width - contentsMargins().left() - contentsMargins().right();
  const int columns = columnCount(width);
  const int share = (inner - (columns - 1) * columnSpacing) / columns;
  return qBound(minimumTileWidth, share, maximumTileWidth);
}

int AttachmentStrip::heightForWidth(int width) const {
  if (order_.isEmpty())
    return 0;
  const int columns = columnCount(width);
  const int rows = int((order_.size() + columns - 1) / columns);
  int tileHeight = 0;
  for (ComposerAttachmentThumbnail *tile : tiles_)
    tileHeight = qMax(tileHeight, tile->sizeHint().height());
  return contentsMargins().top() + rows * tileHeight + (rows - 1) * rowSpacing;
}

QSize AttachmentStrip::sizeHint() const {
  const int width = qMax(this->width(), minimumTileWidth + stripSideMargin * 2);
  return {width, heightForWidth(width)};
}

void AttachmentStrip::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  layOutTiles();
}

void AttachmentStrip::layOutTiles() {
  const int columns = columnCount(width());
  const int tileW = tileWidth(width());
  int index = 0;
  for (const QUuid &id : order_) {
    ComposerAttachmentThumbnail *tile = tiles_.value(id);
    const int row = index / columns;
    const int column = index % columns;
    const int tileH = tile->sizeHint().height();
    tile->setGeometry(contentsMargins().left() + column * (tileW + columnSpacing),
                      contentsMargins().top() + row * (tileH + rowSpacing), tileW, tileH);
    ++index;
  }
}
