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
#include <thread>

namespace testsupport {

namespace {

// This thread's clocks, in nanoseconds: by the wall, on a processor, and waiting for one while
// ready to run (the kernel's run delay of the thread).
struct ThreadClocks {
  qint64 wall = 0;
  qint64 processor = 0;
  qint64 runDelay = 0;

  static ThreadClocks now() {
    ThreadClocks clocks;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    clocks.wall = qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    clocks.processor = qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (stat.open(QIODevice::ReadOnly)) {
      const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
      if (fields.size() > 1)
        clocks.runDelay = fields[1].toLongLong();
    }
    return clocks;
  }

  TurnCost since(const ThreadClocks &earlier) const {
    const qint64 work = processor - earlier.processor;
    const qint64 blocked = (wall - earlier.wall) - work - (runDelay - earlier.runDelay);
    return {work / 1'000'000, std::max<qint64>(0, blocked) / 1'000'000};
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
  // The signal takes effect when the process is next scheduled: stopped once the kernel says
  // so ("T" in its stat line, after the parenthesised name).
  const auto hasStopped = [this] {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid_));
    if (!stat.open(QIODevice::ReadOnly))
      return false;
    const QByteArray line = stat.readAll();
    const qsizetype nameEnd = line.lastIndexOf(')');
    return nameEnd >= 0 && line.mid(nameEnd + 2, 1) == "T";
  };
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
