/*
 * Finds a process's threads through the numeric entry names of its task folder in /proc.
 */
#include "transcript/RenderProcessThreads.h"

#include <QByteArray>
#include <dirent.h>

namespace RenderProcessThreads {

void forEach(qint64 pid, const std::function<void(qint64 tid)> &each) {
  const QByteArray folder = "/proc/" + QByteArray::number(pid) + "/task";
  DIR *tasks = opendir(folder.constData());
  if (!tasks)
    return;
  while (const dirent *entry = readdir(tasks)) {
    bool ok = false;
    const qint64 tid = QByteArray(entry->d_name).toLongLong(&ok);
    // The entries "." and ".." do not parse as numbers and are skipped.
    if (ok && tid > 0)
      each(tid);
  }
  closedir(tasks);
}

} // namespace RenderProcessThreads
