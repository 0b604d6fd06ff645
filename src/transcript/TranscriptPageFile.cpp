#include "transcript/TranscriptPageFile.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace {

// ".quorvex-transcript-<UUID>.html", the UUID in capitals without braces.
constexpr auto pageFilePrefix = ".quorvex-transcript-";
constexpr auto pageFileSuffix = ".html";

bool pageFileNamed(const QString &name) {
  const QLatin1String prefix(pageFilePrefix);
  const QLatin1String suffix(pageFileSuffix);
  if (!name.startsWith(prefix) || !name.endsWith(suffix))
    return false;
  const QString uuid = name.sliced(prefix.size()).chopped(suffix.size());
  const QUuid read = QUuid::fromString(uuid);
  return !read.isNull() && read.toString(QUuid::WithoutBraces).toUpper() == uuid;
}

} // namespace

TranscriptPageFile::TranscriptPageFile()
    : name_(QLatin1String(pageFilePrefix) +
            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
            QLatin1String(pageFileSuffix)) {}

TranscriptPageFile::~TranscriptPageFile() {
  remove();
}

std::optional<QString> TranscriptPageFile::write(const QString &html,
                                                 const std::optional<QString> &folder) {
  remove();
  if (!folder && !privateFolder_.isValid())
    return std::nullopt;
  const QString target = QDir(folder.value_or(privateFolder_.path())).filePath(name_);
  // Written in place, not through a save file: the name is the view's own and the previous file
  // is already gone, so nothing reads it half-written, and a page the next load replaces needs
  // no flush to the disk (which would hold the event loop at every load).
  QFile file(target);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    return std::nullopt;
  const QByteArray bytes = html.toUtf8();
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    file.close();
    QFile::remove(target);
    return std::nullopt;
  }
  file.close();
  path_ = target;
  return target;
}

void TranscriptPageFile::remove() {
  if (path_)
    QFile::remove(*path_);
  path_.reset();
}

void TranscriptPageFile::removeAllIn(const QString &folder) {
  const QDir dir(folder);
  const QStringList names =
      dir.entryList({QLatin1String(pageFilePrefix) + u'*' + QLatin1String(pageFileSuffix)},
                    QDir::Files | QDir::Hidden | QDir::System);
  for (const QString &name : names) {
    if (pageFileNamed(name))
      QFile::remove(dir.filePath(name));
  }
}
