#include "transcript/EmoticonPackArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace {

struct EmoticonPackArchiveRun {
  std::optional<EmoticonPackError> startError;
  int exitStatus = -1;
  QStringList lines;
};

EmoticonPackError emoticonPackArchiveFailure(const char *sentence) {
  return {QString::fromUtf8(sentence)};
}

// Runs a tool with an argument list (no shell) and waits for it. Standard input is empty, so
// a tool that asks a question reads end of file; standard error goes to ours.
EmoticonPackArchiveRun emoticonPackArchiveRunTool(const char *program, const QStringList &arguments,
                                                  bool captureOutput) {
  QProcess process;
  process.setProgram(QString::fromLatin1(program));
  process.setArguments(arguments);
  process.setStandardInputFile(QProcess::nullDevice());
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  if (!captureOutput)
    process.setStandardOutputFile(QProcess::nullDevice());
  process.start();
  if (!process.waitForStarted(-1))
    return {EmoticonPackError{process.errorString()}, -1, {}};
  process.waitForFinished(-1);
  EmoticonPackArchiveRun run;
  run.exitStatus = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  if (captureOutput) {
    // QString::fromUtf8 puts the replacement character in place of invalid sequences.
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    run.lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  return run;
}

bool emoticonPackArchiveUnsafeName(const QString &name) {
  return name.startsWith(QLatin1Char('/')) ||
         name.split(QLatin1Char('/'), Qt::SkipEmptyParts).contains(QStringLiteral(".."));
}

// The entry names, each without a trailing "/" and with every folder above it.
QSet<QString> emoticonPackArchiveListedPaths(const QStringList &names) {
  QSet<QString> paths;
  for (const QString &name : names) {
    QStringList components = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    while (!components.isEmpty()) {
      paths.insert(components.join(QLatin1Char('/')));
      components.removeLast();
    }
  }
  return paths;
}

struct EmoticonPackArchiveExtracted {
  QSet<QString> paths;  // relative to the folder
  QSet<QString> files;  // the regular files among them
  bool hasLink = false; // a symbolic link, or anything else that is no file or folder
  qint64 bytes = 0;
};

// Walks what was extracted without following links.
EmoticonPackArchiveExtracted emoticonPackArchiveWalk(const QString &folder) {
  EmoticonPackArchiveExtracted extracted;
  const QDir root(folder);
  QDirIterator walk(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
  while (walk.hasNext()) {
    walk.next();
    const QFileInfo entry = walk.fileInfo();
    const QString path = root.relativeFilePath(entry.filePath());
    extracted.paths.insert(path);
    if (entry.isSymLink() || (!entry.isFile() && !entry.isDir())) {
      extracted.hasLink = true;
    } else if (entry.isFile()) {
      extracted.files.insert(path);
      extracted.bytes += entry.size();
    }
  }
  return extracted;
}

} // namespace

namespace EmoticonPackArchive {

std::optional<EmoticonPackError> extract(const QString &archive, const QString &folder) {
  const QString archivePath = QFileInfo(archive).absoluteFilePath();
  const QString folderPath = QFileInfo(folder).absoluteFilePath();

  QFile file(archivePath);
  if (!file.open(QIODevice::ReadOnly))
    return EmoticonPackError{file.errorString()};
  if (file.size() > maxArchiveBytes)
    return emoticonPackArchiveFailure(EmoticonPackError::archiveTooLarge);
  file.close();

  const EmoticonPackArchiveRun names =
      emoticonPackArchiveRunTool(unzipProgram, {QStringLiteral("-Z1"), archivePath}, true);
  if (names.startError)
    return names.startError;
  if (names.exitStatus != 0 || names.lines.size() > maxEntries ||
      std::any_of(names.lines.cbegin(), names.lines.cend(), emoticonPackArchiveUnsafeName))
    return emoticonPackArchiveFailure(EmoticonPackError::invalidArchive);

  const EmoticonPackArchiveRun details =
      emoticonPackArchiveRunTool(zipinfoProgram, {QStringLiteral("-l"), archivePath}, true);
  if (details.startError)
    return details.startError;
  if (details.exitStatus != 0 || details.lines.isEmpty() ||
      std::any_of(details.lines.cbegin(), details.lines.cend(),
                  [](const QString &line) { return line.startsWith(QLatin1Char('l')); }))
    return emoticonPackArchiveFailure(EmoticonPackError::archiveSizeOrLinks);
  static const QRegularExpression totalPattern(QStringLiteral("[0-9]+(?= bytes uncompressed)"));
  const QRegularExpressionMatch total = totalPattern.match(details.lines.last());
  bool fits = false;
  const qint64 totalBytes = total.hasMatch() ? total.captured().toLongLong(&fits) : 0;
  if (!fits || totalBytes >= unpackedBytesLimit)
    return emoticonPackArchiveFailure(EmoticonPackError::archiveSizeOrLinks);

  const EmoticonPackArchiveRun extraction = emoticonPackArchiveRunTool(
      unzipProgram, {QStringLiteral("-qq"), archivePath, QStringLiteral("-d"), folderPath}, false);
  if (extraction.startError)
    return extraction.startError;
  if (extraction.exitStatus != 0)
    return emoticonPackArchiveFailure(EmoticonPackError::archiveUnopenable);

  openFolders(folderPath);
  // The listing is the archive's own account of itself: compare it with what was written.
  // Sizes and links are checked again; every path written must be a listed one and every
  // listed file must be there, or something went elsewhere than the listing said.
  const EmoticonPackArchiveExtracted extracted = emoticonPackArchiveWalk(folderPath);
  if (extracted.hasLink || extracted.bytes >= unpackedBytesLimit)
    return emoticonPackArchiveFailure(EmoticonPackError::archiveSizeOrLinks);
  const QSet<QString> listed = emoticonPackArchiveListedPaths(names.lines);
  for (const QString &name : names.lines) {
    const QString path = name.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
    if (!name.endsWith(QLatin1Char('/')) && !extracted.files.contains(path))
      return emoticonPackArchiveFailure(EmoticonPackError::invalidArchive);
  }
  if (!listed.contains(extracted.paths))
    return emoticonPackArchiveFailure(EmoticonPackError::invalidArchive);
  return std::nullopt;
}

void openFolders(const QString &path) {
  const QFileInfo folder(path);
  if (!folder.isDir() || folder.isSymLink())
    return;
  QFile::setPermissions(path, folder.permissions() | QFileDevice::ReadOwner |
                                  QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QStringList entries =
      QDir(path).entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString &entry : entries)
    openFolders(path + QLatin1Char('/') + entry);
}

} // namespace EmoticonPackArchive
