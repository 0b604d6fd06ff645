/*
 * Answers from a cache by path, or starts one background read per path and announces its end, so
 * that a caller asks again and then finds the picture.
 */
#include "conversation/PictureLoader.h"

#include "conversation/AttachmentThumbnails.h"

#include <QtConcurrent/QtConcurrentRun>

PictureLoader::PictureLoader(QSize maxPixels, QObject *parent)
    : QObject(parent), maxPixels_(maxPixels) {}

std::optional<QImage> PictureLoader::picture(const QString &path) {
  const auto found = pictures_.constFind(path);
  if (found != pictures_.constEnd())
    return *found;
  if (path.isEmpty())
    return QImage();
  if (!reading_.contains(path)) {
    // The watcher is a child: a read that ends after the loader is gone is dropped.
    auto *watcher = new QFutureWatcher<QImage>(this);
    reading_.insert(path, watcher);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, path] {
      // Stored before the signal, so a slot that asks at once finds it. A null result is kept too
      // and is not read again.
      pictures_.insert(path, watcher->result());
      reading_.remove(path);
      watcher->deleteLater();
      emit loaded(path);
    });
    watcher->setFuture(QtConcurrent::run(
        [path, size = maxPixels_] { return AttachmentThumbnails::make(path, size, 1.0); }));
  }
  return std::nullopt;
}
