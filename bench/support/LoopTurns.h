#pragma once

// The clock of event-loop turns the benchmarks share.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <time.h>

namespace benchloop {

// The processor time the calling thread has taken, in nanoseconds.
inline qint64 threadCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The longest event-loop turn over one or more runs of runUntil: the time between two beats,
// and at the end the time since the last beat, so that a turn still running when the
// measurement stops counts too; by the clock, and in the processor time the thread took (which
// other work on the machine does not stretch).
struct TurnClock {
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 longest = 0;
  qint64 lastCpu = threadCpuNs();
  qint64 longestCpu = 0;

  TurnClock() { clock.start(); }
  void beat() {
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    last = now;
    const qint64 cpu = threadCpuNs();
    longestCpu = std::max(longestCpu, cpu - lastCpu);
    lastCpu = cpu;
  }
  double longestMs() const { return double(longest) / 1e6; }
  double longestCpuMs() const { return double(longestCpu) / 1e6; }
};

// Turns the event loop until `done` holds (or a minute passed), beating once per turn; returns
// the longest time between two beats, the longest the loop went without turning. With `turns`,
// the beats are counted on that clock, from its last beat on.
inline double runUntil(const std::function<bool()> &done, TurnClock *turns = nullptr) {
  TurnClock own;
  TurnClock &clock = turns ? *turns : own;
  QEventLoop loop;
  QTimer beat;
  beat.setInterval(0);
  QElapsedTimer waited;
  waited.start();
  QObject::connect(&beat, &QTimer::timeout, [&] {
    clock.beat();
    if (done() || waited.nsecsElapsed() > 60'000'000'000LL)
      loop.quit();
  });
  beat.start();
  loop.exec();
  clock.beat();
  return clock.longestMs();
}

} // namespace benchloop
