/*
 * Tells documents apart by extension and filters paths before they are opened. isAcceptable()
 * rests on kindOf(), and acceptable() keeps the passing paths in their given order, duplicates
 * included.
 */
#include "app/DocumentPaths.h"

#include <QDir>
#include <QFileInfo>

namespace DocumentPaths {

std::optional<Kind> kindOf(const QString &path) {
  // Only the text after the last dot counts and it is lowered first, so "a.b.QuorvexEmojis" gives
  // "quorvexemojis"; the constants must therefore stay lower case.
  const QString extension = QFileInfo(path).suffix().toLower();
  if (extension == QLatin1String(emoticonPackExtension))
    return Kind::emoticonPack;
  if (extension == QLatin1String(messageStyleExtension))
    return Kind::messageStyle;
  return std::nullopt;
}

bool isAcceptable(const QString &path) {
  if (path.isEmpty() || !QDir::isAbsolutePath(path) || path.contains(QChar(0)) || !kindOf(path))
    return false;
  const QFileInfo info(path);
  return info.exists() && (info.isDir() || info.isFile());
}

QStringList acceptable(const QStringList &paths) {
  QStringList kept;
  for (const QString &path : paths)
    if (isAcceptable(path))
      kept.append(path);
  return kept;
}

QStringList absolute(const QStringList &arguments, const QString &workingFolder) {
  const QDir folder(workingFolder);
  QStringList paths;
  for (const QString &argument : arguments)
    if (!argument.isEmpty())
      paths.append(QDir::cleanPath(folder.absoluteFilePath(argument)));
  return paths;
}

} // namespace DocumentPaths
