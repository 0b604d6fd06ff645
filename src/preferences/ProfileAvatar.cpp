#include "preferences/ProfileAvatar.h"

#include "platform/Preferences.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <filesystem>
#include <system_error>

namespace {

QImageReader *profileAvatarReader(QImageReader &reader) {
  reader.setAllocationLimit(ProfileAvatar::allocationLimitMegabytes);
  reader.setAutoTransform(false);
  return &reader;
}

} // namespace

ProfileAvatar::ProfileAvatar(Preferences &preferences, QString folder)
    : preferences_(preferences), folder_(std::move(folder)) {}

QString ProfileAvatar::path() const {
  return preferences_.stringValue(QLatin1String(preferenceKey));
}

QString ProfileAvatar::ownFile() const {
  return folder_ + QLatin1Char('/') + QLatin1String(fileName);
}

std::optional<QString> ProfileAvatar::install(const QString &chosen) {
  // Only a file is a picture: a folder or a device is refused before anything reads it.
  if (!QFileInfo(chosen).isFile())
    return QString::fromUtf8(unreadableImage);
  QImageReader reader(chosen);
  const QImage picture = profileAvatarReader(reader)->read();
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (picture.isNull() || !writer.write(picture) || png.isEmpty())
      return QString::fromUtf8(unreadableImage);
  }

  std::error_code error;
  std::filesystem::create_directories(
      std::filesystem::path(QFile::encodeName(folder_).toStdString()), error);
  if (error)
    return QStringLiteral("The folder “%1” could not be created: %2.")
        .arg(QDir::toNativeSeparators(folder_), QString::fromLocal8Bit(error.message()));

  QSaveFile file(ownFile());
  if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
    return QStringLiteral("“%1” could not be saved: %2.")
        .arg(QLatin1String(fileName), file.errorString());

  preferences_.setString(QLatin1String(preferenceKey), QFileInfo(ownFile()).absoluteFilePath());
  return std::nullopt;
}

void ProfileAvatar::remove() {
  const QString stored = path();
  if (!stored.isEmpty()) {
    const QString resolved = QFileInfo(stored).canonicalFilePath();
    const QString folder = QFileInfo(folder_).canonicalFilePath();
    const QString own = folder + QLatin1Char('/') + QLatin1String(fileName);
    // The resolved path must be this folder's avatar.png itself, not something a link there
    // leads to.
    if (!resolved.isEmpty() && !folder.isEmpty() && resolved == own) {
      const QFileInfo target(own);
      if (target.isFile() && !target.isSymLink())
        QFile::remove(own);
    }
  }
  preferences_.setString(QLatin1String(preferenceKey), QString());
}

std::optional<QImage> ProfileAvatar::filledSquare(const QString &path, int side) {
  if (path.isEmpty() || !QFileInfo(path).isFile())
    return std::nullopt;
  QImageReader reader(path);
  profileAvatarReader(reader);
  const QSize size = reader.size();
  if (size.isValid() && !size.isEmpty())
    reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatioByExpanding));
  QImage image = reader.read();
  if (image.isNull())
    return std::nullopt;
  image = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  return image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
}
