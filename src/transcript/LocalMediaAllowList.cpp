/*
 * Decides which local paths a page may read by comparing canonical paths with a set of file paths
 * and a set of folder prefixes. The allow methods fill those sets, unite() merges in another
 * list's, and reach() answers for a requested path, trying files before folders. Frame addresses
 * are kept apart and have no effect on reach().
 */
#include "transcript/LocalMediaAllowList.h"

#include "transcript/LocalMediaUrls.h"

#include <QDir>
#include <QFileInfo>

QUrl LocalMediaAllowList::allow(const QString &path) {
  const QFileInfo info(path);
  // A missing file has no canonical path, so this cleaned form is what lets reach() find it once
  // it is written.
  files_.insert(QDir::cleanPath(info.absoluteFilePath()));
  if (const QString canonical = info.canonicalFilePath(); !canonical.isEmpty())
    files_.insert(canonical);
  return LocalMediaUrls::url(path);
}

void LocalMediaAllowList::allowFolder(const QString &folder) {
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  // A folder that does not exist holds nothing to serve; the root would hold everything.
  if (canonical.isEmpty() || canonical == QLatin1String("/"))
    return;
  // The final slash keeps "/a/style" from matching "/a/style-two/x.css".
  folders_.insert(canonical + u'/');
}

void LocalMediaAllowList::unite(const LocalMediaAllowList &other) {
  files_.unite(other.files_);
  folders_.unite(other.folders_);
  frames_.unite(other.frames_);
}

void LocalMediaAllowList::noteFrame(const QUrl &address) {
  frames_.insert(address.toString(QUrl::FullyEncoded));
}

bool LocalMediaAllowList::wroteFrame(const QUrl &address) const {
  return frames_.contains(address.toString(QUrl::FullyEncoded));
}

LocalMediaAllowList::Reach LocalMediaAllowList::reach(const QString &path) const {
  const QFileInfo info(path);
  // Relative paths would resolve against whatever the process's working folder happens to be.
  if (!info.isAbsolute())
    return Reach::none;
  const QString canonical = info.canonicalFilePath();
  if (canonical.isEmpty())
    return Reach::none;
  // Files come first, so one given by name inside an allowed folder counts as Reach::file.
  if (files_.contains(canonical) || files_.contains(QDir::cleanPath(info.absoluteFilePath())))
    return Reach::file;
  for (const QString &folder : folders_) {
    if (canonical.startsWith(folder))
      return Reach::folder;
  }
  return Reach::none;
}

std::optional<QString> LocalMediaAllowList::folderHolding(const QString &path) const {
  if (reach(path) != Reach::folder)
    return std::nullopt;
  const QString canonical = QFileInfo(path).canonicalFilePath();
  for (const QString &folder : folders_) {
    if (canonical.startsWith(folder))
      return folder.chopped(1);
  }
  return std::nullopt;
}
