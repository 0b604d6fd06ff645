#include "core/FilledPicture.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

FilledPicture::FilledPicture(QObject *parent) : QObject(parent) {}

FilledPicture::~FilledPicture() = default;

QImage FilledPicture::readCovering(const QString &path, int side) {
  QImageReader reader(path);
  reader.setAllocationLimit(allocationLimitMegabytes);
  reader.setAutoTransform(false);
  const QSize size = reader.size();
  const bool larger = size.isValid() && size.width() > side && size.height() > side;
  if (larger)
    reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatioByExpanding));
  QImage picture = reader.read();
  if (larger && !picture.isNull() && picture.size() != reader.scaledSize())
    picture = picture.scaled(reader.scaledSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return picture;
}

std::optional<QImage> FilledPicture::read(const QString &path, int side) {
  if (path.isEmpty() || side <= 0 || !QFileInfo(path).isFile())
    return std::nullopt;
  QImage image = readCovering(path, side);
  if (image.isNull())
    return std::nullopt;
  image = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  return image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
}

void FilledPicture::load(const QString &path, int side) {
  const quint64 request = ++request_;
  // No file there: nothing to read, and the answer need not wait.
  if (path.isEmpty() || side <= 0 || !QFileInfo(path).isFile()) {
    settle(request, std::nullopt);
    return;
  }
  loading_ = true;
  // The watcher is this object's: gone with it, the answer goes nowhere.
  auto *watcher = new QFutureWatcher<std::optional<QImage>>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, request] {
    watcher->deleteLater();
    settle(request, watcher->result());
  });
  watcher->setFuture(QtConcurrent::run([path, side] { return read(path, side); }));
}

void FilledPicture::settle(quint64 request, std::optional<QImage> picture) {
  if (request != request_)
    return;
  picture_ = std::move(picture);
  loading_ = false;
  emit loaded();
}
