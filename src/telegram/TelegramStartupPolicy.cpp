/*
 * Tells whether a folder already holds a TDLib database by testing for either of two file names.
 */
#include "telegram/TelegramStartupPolicy.h"

#include <QDir>
#include <QFileInfo>

namespace TelegramStartupPolicy {

bool hasDatabase(const QString &folder) {
  static constexpr const char *databaseEntries[] = {"td.binlog", "db.sqlite"};
  // QDir takes an empty path as the current directory, so without this check the files of the
  // working directory would be tested.
  if (folder.isEmpty()) {
    return false;
  }
  const QDir dir(folder);
  for (const char *entry : databaseEntries) {
    if (QFileInfo::exists(dir.filePath(QLatin1String(entry)))) {
      return true;
    }
  }
  return false;
}

} // namespace TelegramStartupPolicy
