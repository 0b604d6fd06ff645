#include "transcript/MessageStyleFiles.h"

#include "transcript/BoundedFile.h"
#include "transcript/EmoticonText.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <system_error>

namespace {

struct MessageStyleFilesDirClose {
  void operator()(DIR *dir) const { ::closedir(dir); }
};

bool messageStyleFilesExists(const QString &path) {
  struct stat item {};
  return ::lstat(QFile::encodeName(path).constData(), &item) == 0;
}

// The name of folder's entry that matches name ignoring case; the first in code-point order when
// several do, so that the choice does not depend on the order the folder lists them in.
std::optional<QString> messageStyleFilesOtherCase(const QString &folder, const QString &name) {
  // opendir asks for a directory, so a pipe in the folder's place fails at once.
  const std::unique_ptr<DIR, MessageStyleFilesDirClose> dir(
      ::opendir(QFile::encodeName(folder).constData()));
  if (!dir)
    return std::nullopt;
  std::optional<QString> found;
  int scanned = 0;
  while (const dirent *entry = ::readdir(dir.get())) {
    if (++scanned > MessageStyleFiles::maxScannedEntries)
      return std::nullopt;
    const QString entryName = QFile::decodeName(entry->d_name);
    if (entryName.compare(name, Qt::CaseInsensitive) == 0 &&
        (!found || EmoticonText::codePointLess(entryName, *found)))
      found = entryName;
  }
  return found;
}

// The path with every link resolved, or none with errno set (Qt's canonical path gives a link
// loop back unresolved).
std::optional<QString> messageStyleFilesCanonical(const QString &path) {
  char *resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
  if (!resolved)
    return std::nullopt;
  const QString canonical = QFile::decodeName(resolved);
  std::free(resolved);
  return canonical;
}

std::filesystem::path messageStyleFilesFsPath(const QString &path) {
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Whether a path made relative to the tree's root stays in it ("." is the root itself).
bool messageStyleFilesWithinRoot(const std::filesystem::path &relative) {
  return !relative.empty() && *relative.begin() != "..";
}

// The link is relative, its text never climbs out of the tree from where it stands, and what it
// leads to exists and lies in the tree. A link that is only resolved inside (an absolute one
// into the tree, or one that climbs out and back in through the folder's own name) would lead
// elsewhere once the tree is copied.
bool messageStyleFilesLinkStaysInside(const std::filesystem::path &link,
                                      const std::filesystem::path &root) {
  std::error_code error;
  const std::filesystem::path target = std::filesystem::read_symlink(link, error);
  if (error || target.empty() || target.is_absolute())
    return false;
  const std::filesystem::path written =
      (link.parent_path().lexically_relative(root) / target).lexically_normal();
  if (!messageStyleFilesWithinRoot(written))
    return false;
  const std::filesystem::path resolved = std::filesystem::canonical(link, error);
  return !error && messageStyleFilesWithinRoot(resolved.lexically_relative(root));
}

} // namespace

namespace MessageStyleFiles {

std::optional<QString> find(const QString &folder, const QString &relativePath) {
  // The system reads a name only up to a NUL: "main.css\0/x" would open main.css under a path
  // that is not its own, and one sheet importing itself so would never end.
  if (relativePath.contains(QChar(u'\0')))
    return std::nullopt;
  QString path = folder;
  for (const QString &component : relativePath.split(u'/', Qt::SkipEmptyParts)) {
    if (component == QLatin1String("."))
      continue;
    if (component == QLatin1String(".."))
      return std::nullopt;
    const QString exact = path + QLatin1Char('/') + component;
    if (messageStyleFilesExists(exact)) {
      path = exact;
      continue;
    }
    const std::optional<QString> other = messageStyleFilesOtherCase(path, component);
    if (!other)
      return std::nullopt;
    path += QLatin1Char('/') + *other;
  }
  return path;
}

bool isInside(const QString &path, const QString &folder) {
  const std::optional<QString> canonicalFolder = messageStyleFilesCanonical(folder);
  const std::optional<QString> canonical = messageStyleFilesCanonical(path);
  return canonicalFolder && canonical && canonical->startsWith(*canonicalFolder + QLatin1Char('/'));
}

std::optional<QByteArray> read(const QString &path, const QString &folder, qint64 cap) {
  const std::optional<QString> canonical = messageStyleFilesCanonical(path);
  if (!canonical) {
    const int error = errno;
    if (QFileInfo(path).isSymLink())
      warnNotUsed(path, QStringLiteral("its link cannot be followed (%1)")
                            .arg(QString::fromLocal8Bit(std::strerror(error))));
    return std::nullopt;
  }
  // Checked on the resolved path, which is the one read: links cannot lead elsewhere between.
  if (!isInside(*canonical, folder)) {
    warnNotUsed(path, QStringLiteral("it lies outside the style’s folder"));
    return std::nullopt;
  }
  BoundedFile::Contents contents = BoundedFile::read(*canonical, cap);
  if (contents.failure == BoundedFile::Failure::missing)
    return std::nullopt;
  if (contents.failure) {
    warnNotUsed(path, contents.reason(cap));
    return std::nullopt;
  }
  return std::move(contents.bytes);
}

void warnNotUsed(const QString &path, const QString &reason) {
  qWarning("The message style file %s is not used: %s.", qUtf8Printable(path),
           qUtf8Printable(reason));
}

bool linksStayInside(const QString &folder) {
  std::error_code error;
  const std::filesystem::path root =
      std::filesystem::canonical(messageStyleFilesFsPath(folder), error);
  if (error)
    return false;
  // Without follow_directory_symlink the walk never enters a linked folder, so a link loop
  // cannot make it go round.
  std::filesystem::recursive_directory_iterator entry(root, error);
  for (; !error && entry != std::filesystem::recursive_directory_iterator();
       entry.increment(error)) {
    const std::filesystem::file_status status = entry->symlink_status(error);
    if (error)
      return false;
    if (std::filesystem::is_symlink(status) &&
        !messageStyleFilesLinkStaysInside(entry->path(), root))
      return false;
  }
  return !error;
}

} // namespace MessageStyleFiles
