#include "conversation/VoiceNoteFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

namespace {

constexpr auto voiceNoteSubfolder = "Quorvex 5/Voice Notes";
constexpr QFileDevice::Permissions privateFolderPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions privateFilePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

namespace VoiceNoteFolder {

QString defaultPath() {
  // The runtime folder is the user's own and goes away at log-out; the cache folder is the
  // fallback where the session has none.
  QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (base.isEmpty() || !QFileInfo(base).isDir())
    base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  return QDir(base).filePath(QLatin1String(voiceNoteSubfolder));
}

bool prepare(const QString &folder) {
  const QFileInfo info(folder);
  if (info.isSymLink())
    return false;
  if (!info.exists() && !QDir().mkpath(folder))
    return false;
  if (!QFileInfo(folder).isDir())
    return false;
  return QFile::setPermissions(folder, privateFolderPermissions);
}

std::optional<QString> createRecordingFile(const QString &folder) {
  const QString path =
      QDir(folder).filePath(QStringLiteral("voice-%1.m4a")
                                .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
  QFile file(path);
  // NewOnly refuses a file (or link) that is already there.
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, privateFilePermissions))
    return std::nullopt;
  return path;
}

} // namespace VoiceNoteFolder
