#include "preferences/ProfileAvatar.h"

#include "platform/Preferences.h"

#include "core/FilledPicture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageWriter>
#include <QSaveFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <filesystem>
#include <system_error>

namespace {

// One thread: two choices in a row are written in the order they were made, the later last.
QThreadPool &profileAvatarWriter() {
  static QThreadPool *pool = [] {
    auto *made = new QThreadPool;
    made->setMaxThreadCount(1);
    return made;
  }();
  return *pool;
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

std::optional<QString> ProfileAvatar::write(const QString &chosen, const QString &folder) {
  // Only a file is a picture: a folder or a device is refused before anything reads it.
  if (!QFileInfo(chosen).isFile())
    return QString::fromUtf8(unreadableImage);
  // At most as large as the stored picture needs to be.
  const QImage picture = FilledPicture::readCovering(chosen, storedSide);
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
      std::filesystem::path(QFile::encodeName(folder).toStdString()), error);
  if (error)
    return QStringLiteral("The folder “%1” could not be created: %2.")
        .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(error.message()));

  QSaveFile file(folder + QLatin1Char('/') + QLatin1String(fileName));
  if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
    return QStringLiteral("“%1” could not be saved: %2.")
        .arg(QLatin1String(fileName), file.errorString());
  return std::nullopt;
}

void ProfileAvatar::install(const QString &chosen, Done done) {
  // The watcher belongs to the preferences, which outlive the pane that asked.
  auto *watcher = new QFutureWatcher<std::optional<QString>>(&preferences_);
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                   [watcher, &preferences = preferences_, own = ownFile(), done = std::move(done)] {
                     watcher->deleteLater();
                     const std::optional<QString> failure = watcher->result();
                     if (!failure)
                       preferences.setString(QLatin1String(preferenceKey),
                                             QFileInfo(own).absoluteFilePath());
                     if (done)
                       done(failure);
                   });
  watcher->setFuture(QtConcurrent::run(
      &profileAvatarWriter(), [chosen, folder = folder_] { return write(chosen, folder); }));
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
