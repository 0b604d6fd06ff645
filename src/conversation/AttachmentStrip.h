#pragma once

#include <QHash>
#include <QList>
#include <QUuid>
#include <QWidget>

class ChatViewModel;
class ComposerAttachmentThumbnail;
class PictureLoader;

// The composer's strip of queued attachments: one tile per entry of the view model's queue, in
// queue order, in as many columns of 76 to 96 points as fit. Tiles are kept by attachment id, so
// a tile whose attachment stays queued keeps its thumbnail when the queue changes. Hidden while
// the queue is empty.
class AttachmentStrip : public QWidget {
  Q_OBJECT
public:
  static constexpr int minimumTileWidth = 76;
  static constexpr int maximumTileWidth = 96;
  static constexpr int columnSpacing = 8;
  static constexpr int rowSpacing = 10;

  AttachmentStrip(ChatViewModel &viewModel, PictureLoader &stickerPictures,
                  QWidget *parent = nullptr);

  QList<ComposerAttachmentThumbnail *> tiles() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void refresh();
  void layOutTiles();
  int columnCount(int width) const;
  int tileWidth(int width) const;

  ChatViewModel &viewModel_;
  PictureLoader &stickerPictures_;
  QList<QUuid> order_;
  QHash<QUuid, ComposerAttachmentThumbnail *> tiles_;
};
