#include "transcript/PageBusyWindow.h"

#include <algorithm>

void PageBusyWindow::asked(qint64 atMs) {
  graceUntilMs_ = std::max(graceUntilMs_, atMs + limits_.graceMs);
}

PageBusyWindow::Reading PageBusyWindow::read(qint64 atMs, qint64 runNs, bool askOutstanding) {
  // An ask still unanswered holds the grace open.
  if (askOutstanding)
    asked(atMs);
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
  if (!hadLast || atMs <= fromMs || runNs < fromRunNs)
    return reading;
  // The part of the interval outside the grace is the page's own, and so is that share of what
  // the processes ran over it: their work is taken as spread evenly over the interval.
  const qint64 intervalMs = atMs - fromMs;
  reading.intervalMs = intervalMs;
  reading.runNs = runNs - fromRunNs;
  reading.ownIntervalMs = std::clamp<qint64>(atMs - std::max(fromMs, graceUntilMs_), 0, intervalMs);
  reading.ownRunNs = (runNs - fromRunNs) * reading.ownIntervalMs / intervalMs;
  const qint64 excess = std::max<qint64>(0, reading.ownRunNs - reading.ownIntervalMs * 1000 *
                                                                   limits_.allowedPermille);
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
