#pragma once

// The clock of event-loop turns the benchmarks share.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <functional>

namespace benchloop {

// Turns the event loop until `done` holds (or a minute passed), beating once per turn; returns
// the longest time between two beats, the longest the loop went without turning.
inline double runUntil(const std::function<bool()> &done) {
  QEventLoop loop;
  QTimer beat;
  beat.setInterval(0);
  QElapsedTimer clock;
  clock.start();
  qint64 last = clock.nsecsElapsed();
  qint64 longest = 0;
  QObject::connect(&beat, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    last = now;
    if (done() || now > 60'000'000'000LL)
      loop.quit();
  });
  beat.start();
  loop.exec();
  return double(longest) / 1e6;
}

} // namespace benchloop
