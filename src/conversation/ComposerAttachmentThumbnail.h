#pragma once

#include "core/ChatModel.h"

#include <QFutureWatcher>
#include <QImage>
#include <QWidget>
#include <functional>

class PictureLoader;
class QLabel;
class QToolButton;

// One tile of the composer's strip of queued attachments: a 64 × 52 preview box (a sticker's
// still picture, or the file's thumbnail, with the file-type icon until the thumbnail arrives),
// the file name under it and a remove button over the box's corner that runs the action it was
// given. The thumbnail is made once, off the main thread; one that arrives after the tile is gone
// is dropped with it.
class ComposerAttachmentThumbnail : public QWidget {
  Q_OBJECT
public:
  static constexpr int boxWidth = 64;
  static constexpr int boxHeight = 52;

  ComposerAttachmentThumbnail(const ComposerAttachment &attachment, std::function<void()> remove,
                              PictureLoader &stickerPictures, QWidget *parent = nullptr);

  const QUuid &attachmentID() const { return attachmentID_; }
  // The last path component of the attachment's path.
  static QString fileName(const QString &path);
  // Whether a thumbnail has replaced the file icon.
  bool hasThumbnail() const { return !thumbnail_.isNull(); }

signals:
  // A thumbnail arrived and is shown (for tests and the strip's repaint).
  void thumbnailShown();

private:
  class PreviewBox;
  class RemoveButton;
  void requestThumbnail(const QString &path);

  QUuid attachmentID_;
  std::function<void()> remove_;
  PreviewBox *box_ = nullptr;
  QImage thumbnail_;
  QFutureWatcher<QImage> thumbnailWatcher_;
};
