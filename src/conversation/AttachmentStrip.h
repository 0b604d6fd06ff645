#pragma once

#include <QHash>
#include <QList>
#include <QUuid>
#include <QWidget>

class ChatViewModel;
class ComposerAttachmentThumbnail;
class PictureLoader;
class QScrollArea;

// The composer's strip of queued attachments: one tile per entry of the view model's queue, in
// queue order, in as many columns of 76 to 96 points as fit. Tiles are kept by attachment id, so
// a tile whose attachment stays queued keeps its thumbnail when the queue changes. Hidden while
// the queue is empty. However many files are queued, the strip grows to two rows and a half at
// most and scrolls beyond that: the transcript and the window keep their room.
class AttachmentStrip : public QWidget {
  Q_OBJECT
public:
  static constexpr int minimumTileWidth = 76;
  static constexpr int maximumTileWidth = 96;
  static constexpr int columnSpacing = 8;
  static constexpr int rowSpacing = 10;
  // Rows shown in full before the strip scrolls; half of the next one shows that more follow.
  static constexpr int maximumFullRows = 2;

  AttachmentStrip(ChatViewModel &viewModel, PictureLoader &stickerPictures,
                  QWidget *parent = nullptr);

  QList<ComposerAttachmentThumbnail *> tiles() const;
  QScrollArea &scrollArea() const { return *scrollArea_; }
  // The height the strip takes at most.
  int maximumStripHeight() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void refresh();
  void layOutTiles();
  int tileHeight() const;
  int rowsHeight(int rows) const;
  int rowCount(int innerWidth) const;
  static int columnCount(int innerWidth);
  static int tileWidth(int innerWidth);

  ChatViewModel &viewModel_;
  PictureLoader &stickerPictures_;
  QScrollArea *scrollArea_;
  QWidget *tilesHost_;
  QList<QUuid> order_;
  QHash<QUuid, ComposerAttachmentThumbnail *> tiles_;
};
