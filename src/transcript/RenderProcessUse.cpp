#include "transcript/RenderProcessUse.h"

#include "transcript/RenderProcessThreads.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <algorithm>
#include <array>
#include <unistd.h>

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

// The private memory /proc/<pid>/status counts, in bytes.
qint64 renderProcessPrivateBytes(const QByteArray &status) {
  qint64 bytes = 0;
  for (const QByteArray &line : status.split('\n')) {
    for (const char *field : renderProcessPrivateFields) {
      if (line.startsWith(field))
        bytes += line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
  }
  return bytes;
}

// The threads the engine's compositor draws the page with, by the names the engine gives them
// (as the kernel keeps them, cut to 15 characters): the compositor and its raster workers. What
// they run follows the size of the screen the page is drawn on as much as what the page asks;
// a page's scripts cannot name a thread.
constexpr std::array<const char *, 2> renderProcessDrawingThreads = {"Compositor",
                                                                     "CompositorTileW"};

// The name and the user and system time, in clock ticks, of a stat file of the kernel's (a
// process's or a thread's): the 14th and 15th fields, counted after the command's name (which may
// hold spaces and parentheses of its own, and ends at the last ')').
struct RenderProcessRun {
  QByteArray name;
  qint64 ticks = 0;
};

std::optional<RenderProcessRun> renderProcessRun(const QByteArray &stat) {
  const qsizetype nameStart = stat.indexOf('(');
  const qsizetype nameEnd = stat.lastIndexOf(')');
  if (nameStart < 0 || nameEnd < nameStart)
    return std::nullopt;
  // Past the name: the state is the 3rd field, user time the 14th, system time the 15th.
  const QList<QByteArray> fields = stat.mid(nameEnd + 2).split(' ');
  constexpr qsizetype userTimeAt = 14 - 3;
  if (fields.size() <= userTimeAt + 1)
    return std::nullopt;
  return RenderProcessRun{stat.sliced(nameStart + 1, nameEnd - nameStart - 1),
                          fields[userTimeAt].toLongLong() + fields[userTimeAt + 1].toLongLong()};
}

qint64 renderProcessNsPerTick() {
  static const qint64 nsPerTick = 1'000'000'000 / std::max<long>(1, sysconf(_SC_CLK_TCK));
  return nsPerTick;
}

// What the process's drawing threads have run, in nanoseconds.
qint64 renderProcessDrawingRunNs(qint64 pid) {
  const QByteArray folder = "/proc/" + QByteArray::number(pid) + "/task/";
  qint64 ticks = 0;
  RenderProcessThreads::forEach(pid, [&folder, &ticks](qint64 tid) {
    const std::optional<QByteArray> stat =
        renderProcessFile(QString::fromLatin1(folder + QByteArray::number(tid) + "/stat"));
    const std::optional<RenderProcessRun> run = stat ? renderProcessRun(*stat) : std::nullopt;
    if (run && std::find(renderProcessDrawingThreads.cbegin(), renderProcessDrawingThreads.cend(),
                         run->name) != renderProcessDrawingThreads.cend())
      ticks += run->ticks;
  });
  return ticks * renderProcessNsPerTick();
}

} // namespace

std::optional<qint64> RenderProcessUse::privateBytesOf(qint64 pid) {
  if (pid <= 0)
    return std::nullopt;
  const std::optional<QByteArray> status =
      renderProcessFile(QStringLiteral("/proc/%1/status").arg(pid));
  return status ? std::optional<qint64>(renderProcessPrivateBytes(*status)) : std::nullopt;
}

std::optional<RenderProcessUse> RenderProcessUse::read(qint64 pid) {
  if (pid <= 0)
    return std::nullopt;
  const std::optional<QByteArray> status =
      renderProcessFile(QStringLiteral("/proc/%1/status").arg(pid));
  // The main thread's task carries the process's id: its run time, its wait for a processor and
  // its number of turns, in that order.
  const std::optional<QByteArray> schedstat =
      renderProcessFile(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid));
  // The whole process's user and system time, every thread's that ever ran in it.
  const std::optional<QByteArray> stat =
      renderProcessFile(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!status || !schedstat || !stat)
    return std::nullopt;
  RenderProcessUse use;
  use.privateBytes = renderProcessPrivateBytes(*status);
  const QList<QByteArray> times = schedstat->trimmed().split(' ');
  if (times.size() < 2)
    return std::nullopt;
  use.mainThreadRunNs = times[0].toLongLong();
  use.mainThreadWaitNs = times[1].toLongLong();
  const std::optional<RenderProcessRun> run = renderProcessRun(*stat);
  if (!run)
    return std::nullopt;
  use.processRunNs = run->ticks * renderProcessNsPerTick();
  use.drawingRunNs = renderProcessDrawingRunNs(pid);
  return use;
}
