/*
 * Turns successive readings of a growing run time into per-interval excess over an allowance, and
 * keeps a running sum of the excess still inside the window.
 */
#include "transcript/PageBusyWindow.h"

#include <algorithm>

PageBusyWindow::Reading PageBusyWindow::read(qint64 atMs, qint64 runNs) {
  const bool hadLast = hasLast_;
  const qint64 fromMs = lastMs_;
  const qint64 fromRunNs = lastRunNs_;
  hasLast_ = true;
  lastMs_ = atMs;
  lastRunNs_ = runNs;
  while (!excess_.isEmpty() && excess_.first().first <= atMs - limits_.windowMs) {
    excessSumNs_ -= excess_.first().second;
    excess_.removeFirst();
  }
  Reading reading;
  // Nothing to compare with, but this reading has already become the baseline for the next.
  if (!hadLast || atMs <= fromMs || runNs < fromRunNs)
    return reading;
  reading.intervalMs = atMs - fromMs;
  reading.runNs = runNs - fromRunNs;
  // Milliseconds times 1000 times permille gives nanoseconds: 1000 ms at 600 allows 600,000,000
  // ns, so a run of 900,000,000 leaves 300,000,000 excess.
  const qint64 excess =
      std::max<qint64>(0, reading.runNs - reading.intervalMs * 1000 * limits_.allowedPermille);
  if (excess > 0) {
    excess_.append({atMs, excess});
    excessSumNs_ += excess;
  }
  reading.tooBusy = excessSumNs_ >= limits_.excessNs;
  return reading;
}

void PageBusyWindow::restart() {
  hasLast_ = false;
  excess_.clear();
  excessSumNs_ = 0;
}
