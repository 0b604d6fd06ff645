#include "transcript/EmoticonPackInstaller.h"

#include "platform/AppPaths.h"
#include "transcript/EmoticonPackArchive.h"
#include "transcript/EmoticonPackReader.h"
#include "transcript/EmoticonText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <plist/plist.h>
#include <utility>

namespace {

// The names the extraction folder's listing leaves out: hidden files and the resource forks
// some archivers add.
constexpr auto emoticonPackInstallerForkFolder = "__MACOSX";

// Removes a working folder when the install ends, however it ends, unless it was moved away.
class EmoticonPackInstallerWorkFolder {
public:
  explicit EmoticonPackInstallerWorkFolder(QString path) : path_(std::move(path)) {}
  ~EmoticonPackInstallerWorkFolder() {
    EmoticonPackArchive::openFolders(path_);
    QDir(path_).removeRecursively();
  }
  EmoticonPackInstallerWorkFolder(const EmoticonPackInstallerWorkFolder &) = delete;
  EmoticonPackInstallerWorkFolder &operator=(const EmoticonPackInstallerWorkFolder &) = delete;
  const QString &path() const { return path_; }

private:
  QString path_;
};

QString emoticonPackInstallerUUID() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

EmoticonPackInstaller::Result emoticonPackInstallerFailure(const char *sentence) {
  return {std::nullopt, EmoticonPackError{QString::fromUtf8(sentence)}};
}

EmoticonPackInstaller::Result emoticonPackInstallerFailure(const EmoticonPackError &error) {
  return {std::nullopt, error};
}

// The system's reason for a failed call, with errno taken right after the call.
EmoticonPackError emoticonPackInstallerSystemError(int code, const QString &what,
                                                   const QString &path) {
  return {what.arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(code)))};
}

// An archive holding one folder (beside hidden files and resource forks) is a zipped pack
// folder; otherwise its contents are the pack.
QString emoticonPackInstallerPackFolder(const QString &extraction) {
  const QDir folder(extraction);
  QStringList entries =
      folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  entries.removeIf([](const QString &name) {
    return name.startsWith(QLatin1Char('.')) ||
           name == QLatin1String(emoticonPackInstallerForkFolder);
  });
  const QString propertyList = QString::fromLatin1(EmoticonPackReader::propertyListName);
  if (!QFileInfo::exists(folder.filePath(propertyList)) && entries.size() == 1)
    return folder.filePath(entries.first());
  return extraction;
}

struct EmoticonPackInstallerPlistFree {
  void operator()(plist_t node) const { plist_free(node); }
};

// {"Emoticons": {file name: {"Equivalents": [aliases]}}} as an XML property list.
QByteArray emoticonPackInstallerPropertyList(const QMap<QString, QStringList> &entries) {
  const std::unique_ptr<void, EmoticonPackInstallerPlistFree> root(plist_new_dict());
  const plist_t emoticons = plist_new_dict();
  for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
    const plist_t aliases = plist_new_array();
    for (const QString &alias : entry.value())
      plist_array_append_item(aliases, plist_new_string(alias.toUtf8().constData()));
    const plist_t item = plist_new_dict();
    plist_dict_set_item(item, "Equivalents", aliases);
    plist_dict_set_item(emoticons, entry.key().toUtf8().constData(), item);
  }
  plist_dict_set_item(root.get(), "Emoticons", emoticons);
  char *xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(root.get(), &xml, &length);
  const QByteArray bytes(xml, static_cast<qsizetype>(length));
  plist_to_xml_free(xml);
  return bytes;
}

std::optional<EmoticonPackError> emoticonPackInstallerWrite(const QString &path,
                                                            const QByteArray &bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
    return EmoticonPackError{file.errorString()};
  return std::nullopt;
}

// Copies each distinct image, in path order, as n.ext with the image's own extension, and
// writes the property list that names them.
std::optional<EmoticonPackError> emoticonPackInstallerCopy(const EmoticonPack &pack,
                                                           const QString &staging) {
  QMap<QString, QStringList> aliasesByImage;
  for (auto alias = pack.images.cbegin(); alias != pack.images.cend(); ++alias)
    aliasesByImage[alias.value().toLocalFile()].append(alias.key());
  QStringList images = aliasesByImage.keys();
  std::sort(images.begin(), images.end(), EmoticonText::codePointLess);

  QMap<QString, QStringList> entries;
  qint64 total = 0;
  for (qsizetype index = 0; index < images.size(); ++index) {
    QFile image(images.at(index));
    if (!image.open(QIODevice::ReadOnly))
      return EmoticonPackError{image.errorString()};
    const QByteArray bytes = image.readAll();
    if (image.error() != QFileDevice::NoError)
      return EmoticonPackError{image.errorString()};
    total += bytes.size();
    if (total >= EmoticonPackInstaller::copiedBytesLimit)
      return EmoticonPackError{QString::fromUtf8(EmoticonPackError::unpackedTooLarge)};
    const QString name = QString::number(index) + QLatin1Char('.') + QFileInfo(image).suffix();
    if (const auto error = emoticonPackInstallerWrite(staging + QLatin1Char('/') + name, bytes))
      return error;
    entries.insert(name, aliasesByImage.value(images.at(index)));
  }
  return emoticonPackInstallerWrite(staging + QLatin1Char('/') +
                                        QString::fromLatin1(EmoticonPackReader::propertyListName),
                                    emoticonPackInstallerPropertyList(entries));
}

// Puts the staging folder at destination. An installed pack of the same name is swapped out
// in one step and left at the staging path, where the caller removes it.
std::optional<EmoticonPackError> emoticonPackInstallerPlace(const QString &staging,
                                                            const QString &destination) {
  const QByteArray from = QFile::encodeName(staging);
  const QByteArray to = QFile::encodeName(destination);
  const QString moveFailed = QStringLiteral("Couldn’t move the pack to “%1”: %2");
  const QString replaceFailed = QStringLiteral("Couldn’t replace the pack at “%1”: %2");
  const QFileInfo existing(destination);
  if (!existing.exists() && !existing.isSymLink()) {
    if (std::rename(from.constData(), to.constData()) == 0)
      return std::nullopt;
    return emoticonPackInstallerSystemError(errno, moveFailed, destination);
  }
  if (renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0)
    return std::nullopt;
  if (const int code = errno; code != EINVAL && code != ENOSYS && code != EOPNOTSUPP)
    return emoticonPackInstallerSystemError(code, replaceFailed, destination);
  // A file system that cannot swap: the old pack goes aside, the new one in, and the old one
  // to the staging path.
  const QByteArray aside = QFile::encodeName(
      QFileInfo(staging).path() + QLatin1Char('/') +
      QString::fromLatin1(EmoticonPackInstaller::stagingPrefix) + emoticonPackInstallerUUID());
  if (std::rename(to.constData(), aside.constData()) != 0)
    return emoticonPackInstallerSystemError(errno, replaceFailed, destination);
  if (std::rename(from.constData(), to.constData()) != 0) {
    const EmoticonPackError error =
        emoticonPackInstallerSystemError(errno, replaceFailed, destination);
    std::rename(aside.constData(), to.constData());
    return error;
  }
  std::rename(aside.constData(), from.constData());
  return std::nullopt;
}

} // namespace

namespace EmoticonPackInstaller {

Result install(const QString &source, const QString &store) {
  const QString sourcePath = QDir::cleanPath(QFileInfo(source).absoluteFilePath());
  const QString sourceName = QFileInfo(sourcePath).fileName();
  if (QFileInfo(sourceName).suffix().toLower() != QLatin1String(packExtension))
    return emoticonPackInstallerFailure(EmoticonPackError::notAPack);

  const EmoticonPackInstallerWorkFolder extraction(QDir::tempPath() + QLatin1Char('/') +
                                                   emoticonPackInstallerUUID());
  if (const std::optional<QString> error = AppPaths::ensureFolder(extraction.path()))
    return emoticonPackInstallerFailure(EmoticonPackError{*error});

  QString packFolder = sourcePath;
  if (!QFileInfo(sourcePath).isDir()) {
    if (const auto error = EmoticonPackArchive::extract(sourcePath, extraction.path()))
      return emoticonPackInstallerFailure(*error);
    packFolder = emoticonPackInstallerPackFolder(extraction.path());
  }

  const EmoticonPackReadResult read = EmoticonPackReader::read(packFolder);
  if (!read.pack)
    return emoticonPackInstallerFailure(*read.error);

  const EmoticonPackInstallerWorkFolder staging(
      store + QLatin1Char('/') + QString::fromLatin1(stagingPrefix) + emoticonPackInstallerUUID());
  if (const std::optional<QString> error =
          AppPaths::ensureFolder(staging.path(), AppPaths::sharedFolderPermissions))
    return emoticonPackInstallerFailure(EmoticonPackError{*error});
  if (const auto error = emoticonPackInstallerCopy(*read.pack, staging.path()))
    return emoticonPackInstallerFailure(*error);
  if (const auto error =
          emoticonPackInstallerPlace(staging.path(), store + QLatin1Char('/') + sourceName))
    return emoticonPackInstallerFailure(*error);
  return {sourceName, std::nullopt};
}

} // namespace EmoticonPackInstaller
