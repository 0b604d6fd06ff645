#include "transcript/FlattenedSheetsCache.h"

#include <QDateTime>
#include <QFile>

#include <sys/stat.h>

namespace {

qint64 sheetsCacheNanoseconds(const timespec &time) {
  return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// Where the modification times of the link and of the file sit among what identity() keeps.
constexpr std::size_t sheetsCacheLinkModified = 1;
constexpr std::size_t sheetsCacheModified = 4;

} // namespace

FlattenedSheetsCache::Identity FlattenedSheetsCache::identity(const QString &path) {
  const QByteArray name = QFile::encodeName(path);
  struct stat link {};
  struct stat target {};
  if (::lstat(name.constData(), &link) != 0)
    return {path, std::nullopt};
  // A link that leads nowhere is kept as the link alone.
  if (::stat(name.constData(), &target) != 0)
    target = {};
  return {path, std::array<qint64, 6>{qint64(link.st_ino), sheetsCacheNanoseconds(link.st_mtim),
                                      qint64(target.st_ino), qint64(target.st_size),
                                      sheetsCacheNanoseconds(target.st_mtim),
                                      sheetsCacheNanoseconds(target.st_ctim)}};
}

QString FlattenedSheetsCache::text(const QString &key,
                                   const std::function<QString(Record &)> &flatten) {
  {
    QMutexLocker lock(&mutex_);
    for (qsizetype i = 0; i < entries_.size(); ++i) {
      if (entries_[i].key != key)
        continue;
      Entry entry = entries_.takeAt(i);
      lock.unlock();
      bool unchanged = true;
      for (const Identity &file : entry.files)
        unchanged = unchanged && identity(file.path) == file;
      if (!unchanged)
        break;
      const QString text = entry.text;
      lock.relock();
      entries_.removeIf([&key](const Entry &other) { return other.key == key; });
      entries_.append(std::move(entry));
      return text;
    }
  }
  const qint64 started = QDateTime::currentMSecsSinceEpoch();
  Record files;
  const QString text = flatten(files);
  const qint64 settled = (started - settledMs) * 1'000'000;
  for (const Identity &file : files) {
    if (file.stat && ((*file.stat)[sheetsCacheModified] >= settled ||
                      (*file.stat)[sheetsCacheLinkModified] >= settled))
      return text;
  }
  QMutexLocker lock(&mutex_);
  entries_.removeIf([&key](const Entry &entry) { return entry.key == key; });
  if (entries_.size() >= capacity)
    entries_.removeFirst();
  entries_.append({key, text, std::move(files)});
  return text;
}

FlattenedSheetsCache &FlattenedSheetsCache::shared() {
  static FlattenedSheetsCache cache;
  return cache;
}
