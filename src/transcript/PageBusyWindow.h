#pragma once

#include <QList>
#include <QtGlobal>

// The processor time a page's processes take of their own accord, over a sliding window. Work
// the app asked for is the app's: each ask (a load, an update, a resize, a scroll, a change of
// look or visibility) opens a grace, from the ask until a while after it was answered, in which
// what the processes run is not counted. Outside every grace, what they run beyond an allowance
// (an animation's, a script's timers') is; a page whose count over the window comes to the limit
// is too busy. Nothing else opens a grace, however the page times its work: the count does not
// depend on what is outstanding or on when the processes are read.
class PageBusyWindow {
public:
  struct Limits {
    int windowMs = 10000;
    // What the processes may run beyond the allowance over the window.
    qint64 excessNs = 3'000'000'000;
    // The share of a processor the page may keep busy of its own accord, in thousandths.
    int allowedPermille = 500;
    // How long after an ask was answered the page's work is still the app's.
    int graceMs = 2000;
  };

  explicit PageBusyWindow(Limits limits) : limits_(limits) {}

  // The app asked something of the page at atMs.
  void asked(qint64 atMs);

  // What one reading of the processes found: how much of their run since the last reading is the
  // page's own, and whether the page is over the limit.
  struct Reading {
    // Since the last reading, and what the processes ran over it in all.
    qint64 intervalMs = 0;
    qint64 runNs = 0;
    qint64 ownRunNs = 0;
    qint64 ownIntervalMs = 0;
    bool tooBusy = false;
  };
  // The processes' whole run time (runNs) at atMs, with whether an ask of the app is still
  // unanswered.
  Reading read(qint64 atMs, qint64 runNs, bool askOutstanding);

  // The processes went: a new one starts with nothing counted.
  void restart();

private:
  Limits limits_;
  qint64 graceUntilMs_ = 0;
  bool hasLast_ = false;
  qint64 lastMs_ = 0;
  qint64 lastRunNs_ = 0;
  // The excess of each reading within the window, by when it was read.
  QList<std::pair<qint64, qint64>> excess_;
  qint64 excessSumNs_ = 0;
};
