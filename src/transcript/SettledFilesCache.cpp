#include "transcript/SettledFilesCache.h"

#include <QFile>

#include <sys/stat.h>

namespace {

qint64 settledFilesNanoseconds(const timespec &time) {
  return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// Where the modification times of the link and of the file sit among what identity() keeps.
constexpr std::size_t settledFilesLinkModified = 1;
constexpr std::size_t settledFilesModified = 4;

} // namespace

namespace SettledFiles {

Identity identity(const QString &path) {
  const QByteArray name = QFile::encodeName(path);
  struct stat link {};
  struct stat target {};
  if (::lstat(name.constData(), &link) != 0)
    return {path, std::nullopt};
  // A link that leads nowhere is kept as the link alone.
  if (::stat(name.constData(), &target) != 0)
    target = {};
  return {path, std::array<qint64, 6>{qint64(link.st_ino), settledFilesNanoseconds(link.st_mtim),
                                      qint64(target.st_ino), qint64(target.st_size),
                                      settledFilesNanoseconds(target.st_mtim),
                                      settledFilesNanoseconds(target.st_ctim)}};
}

bool unchanged(const Record &files) {
  for (const Identity &file : files) {
    if (identity(file.path) != file)
      return false;
  }
  return true;
}

bool settled(const Record &files, qint64 startedMs) {
  // Only a time near the clock's can be given again by a later change. One well ahead of it (a
  // bundle's files keep whatever times their archive gave them) is as telling as one well
  // behind: taken as unsettled, it would have every page write read and weigh the file again.
  const qint64 fromNs = (startedMs - settledMs) * 1'000'000;
  const qint64 untilNs = (startedMs + settledMs) * 1'000'000;
  const auto nearTheClock = [&](qint64 ns) { return ns >= fromNs && ns <= untilNs; };
  for (const Identity &file : files) {
    if (file.stat && (nearTheClock((*file.stat)[settledFilesModified]) ||
                      nearTheClock((*file.stat)[settledFilesLinkModified])))
      return false;
  }
  return true;
}

} // namespace SettledFiles
