#pragma once

#include <QFutureWatcher>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <optional>

// Pictures for the composer's grids and tiles (sticker previews, emoticon pack images), read
// and scaled on a worker thread and kept by path for the life of the loader; a grid asks for the
// cells it paints and repaints when loaded() names a path it showed.
class PictureLoader : public QObject {
  Q_OBJECT
public:
  explicit PictureLoader(QSize maxPixels, QObject *parent = nullptr);

  // The picture once read; a null image when the file is no readable picture; none while it is
  // being read (the first ask starts the read).
  std::optional<QImage> picture(const QString &path);

signals:
  void loaded(const QString &path);

private:
  QSize maxPixels_;
  QHash<QString, QImage> pictures_;
  QHash<QString, QFutureWatcher<QImage> *> reading_;
};
