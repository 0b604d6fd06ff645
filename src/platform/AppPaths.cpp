#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace AppPaths {

QString applicationSupport() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString quorvexSupport() {
  return applicationSupport() + QStringLiteral("/Quorvex 5");
}

QString tdlibDatabase() {
  return applicationSupport() + QStringLiteral("/Quorvex5/TDLib");
}

QString privateLibraries() {
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                         QLatin1String(QUORVEX_PRIVATE_LIB_RELATIVE));
}

std::optional<QString> ensureFolder(const QString &path, QFileDevice::Permissions permissions) {
  const QFileInfo info(path);
  if (info.exists() && !info.isDir())
    return QStringLiteral("“%1” exists and is not a folder.").arg(path);
  if (!info.exists() && !QDir().mkpath(path))
    return QStringLiteral("The folder “%1” could not be created.").arg(path);
  if (!QFile::setPermissions(path, permissions))
    return QStringLiteral("The permissions of “%1” could not be set.").arg(path);
  return std::nullopt;
}

} // namespace AppPaths
