/*
 * Walks a process's threads and raises the niceness of those below a target taken from the calling
 * thread's own, leaving threads already at or past it untouched.
 */
#include "transcript/RenderProcessPriority.h"

#include "transcript/RenderProcessThreads.h"

#include <QByteArray>
#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The kernel's lowest priority.
constexpr int renderProcessNiceMost = 19;

} // namespace

std::optional<int> RenderProcessPriority::niceOf(qint64 tid) {
  // A niceness of -1 is valid, so errno, cleared first, tells it from a failure.
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, id_t(tid));
  if (nice == -1 && errno != 0)
    return std::nullopt;
  return nice;
}

int RenderProcessPriority::lower(qint64 pid) {
  if (pid <= 0 || pid == qint64(getpid()))
    return 0;
  // The calling thread's niceness: the app's main thread, which starts the engine.
  const std::optional<int> app = niceOf(0);
  // An app at 0 gives 2; one at 18 gives 19, not 20.
  const int wanted = std::min(renderProcessNiceMost, app.value_or(0) + lowerBy);
  int lowered = 0;
  RenderProcessThreads::forEach(pid, [wanted, &lowered](qint64 tid) {
    const std::optional<int> nice = niceOf(tid);
    if (nice && *nice < wanted && setpriority(PRIO_PROCESS, id_t(tid), wanted) == 0)
      ++lowered;
  });
  return lowered;
}
