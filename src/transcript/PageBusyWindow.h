#pragma once

#include <QList>
#include <QtGlobal>

// The processor time a page's processes take, over a sliding window: every thread of them but those
// the engine draws with (RenderProcessUse::pageWorkRunNs), at any time, whatever the app asked of
// the page. What they run beyond an allowance (an animation's, a script's timers', the page laid
// out anew as the reader resizes it) is counted, and a page whose count over the window comes to
// the limit is too busy. The window is long enough that a burst of work the reader caused fits
// within it, and a page that wastes a processor for good does not: only waste that lasts ends a
// page, and nothing the page does earns it an excuse.
class PageBusyWindow {
public:
  struct Limits {
    int windowMs = 120000;
    // What the processes may run beyond the allowance over the window.
    qint64 excessNs = 30'000'000'000;
    // The share of a processor the page may keep busy, in thousandths.
    int allowedPermille = 600;
  };

  explicit PageBusyWindow(Limits limits) : limits_(limits) {}

  // What one reading of the processes found, and whether the page is over the limit.
  struct Reading {
    // Since the last reading, and what the processes ran over it.
    qint64 intervalMs = 0;
    qint64 runNs = 0;
    bool tooBusy = false;
  };
  // The processes' whole run time (runNs) at atMs.
  Reading read(qint64 atMs, qint64 runNs);

  // The processes went: a new one starts with nothing counted.
  void restart();

private:
  Limits limits_;
  bool hasLast_ = false;
  qint64 lastMs_ = 0;
  qint64 lastRunNs_ = 0;
  // The excess of each reading within the window, by when it was read.
  QList<std::pair<qint64, qint64>> excess_;
  qint64 excessSumNs_ = 0;
};
