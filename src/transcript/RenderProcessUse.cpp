#include "transcript/RenderProcessUse.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace {

// The fields of /proc/<pid>/status that count the process's own memory, in kB.
constexpr const char *renderProcessPrivateFields[] = {"RssAnon:", "RssShmem:"};
// Both files are a few hundred bytes; nothing past this is read.
constexpr qint64 renderProcessReadCap = 8192;

std::optional<QByteArray> renderProcessFile(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
    return std::nullopt;
  QByteArray text = file.read(renderProcessReadCap);
  if (text.isEmpty())
    return std::nullopt;
  return text;
}

} // namespace

std::optional<RenderProcessUse> RenderProcessUse::read(qint64 pid) {
  if (pid <= 0)
    return std::nullopt;
  const std::optional<QByteArray> status =
      renderProcessFile(QStringLiteral("/proc/%1/status").arg(pid));
  // The main thread's task carries the process's id: its run time, its wait for a processor and
  // its number of turns, in that order.
  const std::optional<QByteArray> schedstat =
      renderProcessFile(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid));
  if (!status || !schedstat)
    return std::nullopt;
  RenderProcessUse use;
  for (const QByteArray &line : status->split('\n')) {
    for (const char *field : renderProcessPrivateFields) {
      if (line.startsWith(field))
        use.privateBytes +=
            line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
  }
  const QList<QByteArray> times = schedstat->trimmed().split(' ');
  if (times.size() < 2)
    return std::nullopt;
  use.mainThreadWaitNs = times[1].toLongLong();
  return use;
}
