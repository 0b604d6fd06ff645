#include "support/MainThreadTurns.h"

#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QList>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <mutex>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

namespace {

// What hypervisors took from each processor (in clock ticks), from the kernel's table: the eighth
// count on each "cpuN" line.
std::vector<qint64> stolenTicks() {
  std::vector<qint64> ticks;
  QFile stat(QStringLiteral("/proc/stat"));
  if (!stat.open(QIODevice::ReadOnly))
    return ticks;
  constexpr int stealField = 8;
  for (const QByteArray &line : stat.readAll().split('\n')) {
    if (!line.startsWith("cpu") || line.size() < 4 || line[3] < '0' || line[3] > '9')
      continue;
    const QList<QByteArray> fields = line.simplified().split(' ');
    const int cpu = fields[0].mid(3).toInt();
    if (fields.size() <= stealField || cpu < 0 || cpu > 4096)
      continue;
    if (size_t(cpu) >= ticks.size())
      ticks.resize(size_t(cpu) + 1, 0);
    ticks[size_t(cpu)] = fields[stealField].toLongLong();
  }
  return ticks;
}

// Reading that table costs tens of microseconds, too much for every turn of a loop that measures
// its turns while it serves a page's requests: it is read again once the thread has run this
// long, or this long has passed by the clock, since it was last read.
constexpr qint64 stolenReadEveryNs = 5'000'000;

// The thread's processor time and work counted so far, and when (by the clock), on which
// processor and against which table of stolen time the stolen time was last counted.
struct ThreadWorkReading {
  bool taken = false;
  qint64 processor = 0;
  qint64 work = 0;
  qint64 readAt = 0;
  int cpu = -1;
  std::vector<qint64> stolen;
};

qint64 stolenSince(const ThreadWorkReading &earlier, const std::vector<qint64> &now, int cpu) {
  if (cpu < 0 || size_t(cpu) >= now.size() || size_t(cpu) >= earlier.stolen.size())
    return 0;
  static const qint64 tickNs = 1'000'000'000 / std::max<long>(1, sysconf(_SC_CLK_TCK));
  return std::max<qint64>(0, now[size_t(cpu)] - earlier.stolen[size_t(cpu)]) * tickNs;
}

qint64 clockNs(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

} // namespace

qint64 processWorkMs(pid_t pid) {
  clockid_t clock{};
  timespec ts{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &ts) != 0)
    return -1;
  return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

std::optional<char> processState(qint64 pid) {
  // The state follows the parenthesised name in the stat line.
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly))
    return std::nullopt;
  const QByteArray line = stat.readAll();
  const qsizetype nameEnd = line.lastIndexOf(')');
  if (nameEnd < 0 || line.size() < nameEnd + 3)
    return std::nullopt;
  return line.at(nameEnd + 2);
}

qint64 threadWorkNs() {
  thread_local ThreadWorkReading last;
  const qint64 processor = clockNs(CLOCK_THREAD_CPUTIME_ID);
  const qint64 now = clockNs(CLOCK_MONOTONIC);
  const int cpu = sched_getcpu();
  if (!last.taken) {
    last = {true, processor, 0, now, cpu, stolenTicks()};
    return 0;
  }
  const qint64 ran = processor - last.processor;
  last.processor = processor;
  if (ran < stolenReadEveryNs && now - last.readAt < stolenReadEveryNs && cpu == last.cpu) {
    last.work += ran;
    return last.work;
  }
  std::vector<qint64> stolen = stolenTicks();
  // Only the processors the thread was on: at the last count and now.
  qint64 taken = stolenSince(last, stolen, last.cpu);
  if (cpu != last.cpu)
    taken += stolenSince(last, stolen, cpu);
  last.work += ran - std::min(ran, taken);
  last.readAt = now;
  last.cpu = cpu;
  last.stolen = std::move(stolen);
  return last.work;
}

namespace {

// This thread's clocks, in nanoseconds: by the wall, on a processor as the kernel counts it
// (with what a hypervisor took) and as work (without), and waiting for one while ready to run
// (the kernel's run delay of the thread).
struct ThreadClocks {
  qint64 wall = 0;
  qint64 ran = 0;
  qint64 work = 0;
  qint64 runDelay = 0;

  static ThreadClocks now() {
    ThreadClocks clocks;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    clocks.wall = qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    clocks.work = threadWorkNs();
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (stat.open(QIODevice::ReadOnly)) {
      const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
      if (fields.size() > 1) {
        clocks.ran = fields[0].toLongLong();
        clocks.runDelay = fields[1].toLongLong();
      }
    }
    return clocks;
  }

  TurnCost since(const ThreadClocks &earlier) const {
    const qint64 blocked =
        (wall - earlier.wall) - (ran - earlier.ran) - (runDelay - earlier.runDelay);
    return {(work - earlier.work) / 1'000'000, std::max<qint64>(0, blocked) / 1'000'000};
  }
};

} // namespace

TurnCost &TurnCost::include(const TurnCost &other) {
  workMs = std::max(workMs, other.workMs);
  blockedMs = std::max(blockedMs, other.blockedMs);
  return *this;
}

std::string TurnCost::text() const {
  return std::to_string(workMs) + " ms of work, " + std::to_string(blockedMs) + " ms blocked";
}

bool withinTurnBounds(const TurnCost &cost) {
  return cost.workMs <= longestTurnWorkMs && cost.blockedMs <= longestTurnBlockedMs;
}

TurnCost costOf(const std::function<void()> &call) {
  const ThreadClocks before = ThreadClocks::now();
  call();
  return ThreadClocks::now().since(before);
}

TurnCost longestTurnUntil(const std::function<bool()> &done, int timeoutMs, TurnCost *lastTurn) {
  QEventLoop loop;
  QTimer beat;
  beat.setInterval(0);
  QElapsedTimer clock;
  clock.start();
  ThreadClocks last = ThreadClocks::now();
  TurnCost longest;
  QObject::connect(&beat, &QTimer::timeout, [&] {
    const ThreadClocks now = ThreadClocks::now();
    const TurnCost turn = now.since(last);
    const bool over = done();
    if (over && lastTurn)
      *lastTurn = turn;
    else
      longest.include(turn);
    last = ThreadClocks::now();
    if (over || clock.elapsed() > timeoutMs)
      loop.quit();
  });
  beat.start();
  loop.exec();
  return longest;
}

struct StoppedServer::Watch {
  std::mutex mutex;
  std::condition_variable ended;
  bool over = false;
  std::thread thread;
};

StoppedServer::StoppedServer(qint64 processId)
    : pid_(pid_t(processId)), watch_(std::make_unique<Watch>()) {
  // The signal takes effect when the process is next scheduled: stopped once the kernel says so.
  const auto hasStopped = [this] { return processState(pid_) == 'T'; };
  stopped_ = ::kill(pid_, SIGSTOP) == 0 && waitUntil(hasStopped, heldMs / 2);
  watch_->thread = std::thread([watch = watch_.get(), pid = pid_] {
    std::unique_lock lock(watch->mutex);
    watch->ended.wait_for(lock, std::chrono::milliseconds(heldMs), [watch] { return watch->over; });
    ::kill(pid, SIGCONT);
  });
}

StoppedServer::~StoppedServer() {
  {
    const std::lock_guard lock(watch_->mutex);
    watch_->over = true;
  }
  watch_->ended.notify_one();
  watch_->thread.join();
}

} // namespace testsupport
