#include "core/HistorySavePace.h"

#include <algorithm>

using std::chrono::duration_cast;
using std::chrono::milliseconds;

HistorySavePace::HistorySavePace(std::function<qsizetype()> save, Timing timing, Clock clock,
                                 QObject *parent)
    : QObject(parent), save_(std::move(save)), timing_(timing), clock_(std::move(clock)) {
  if (!clock_)
    clock_ = [] { return std::chrono::steady_clock::now(); };
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, this, &HistorySavePace::savePlanned);
}

void HistorySavePace::changed() {
  const TimePoint now = clock_();
  // Changes that stopped for an interval ended the burst; this one starts the next.
  if (lastChange_ && now - *lastChange_ >= timing_.interval) {
    burstSaved_ = 0;
    burstHasSaved_ = false;
  }
  lastChange_ = now;
  due_ = true;
  schedule(now);
}

void HistorySavePace::schedule(TimePoint now) {
  TimePoint at;
  const bool quietSinceSave = !lastSave_ || now - *lastSave_ >= timing_.interval;
  if (!burstHasSaved_ && quietSinceSave) {
    at = now; // the first change after a quiet moment: at the end of this turn
  } else if (burstSaved_ <= qsizetype(timing_.burstBudget - 1) * lastSize_) {
    at = std::max(now, *lastSave_ + timing_.interval);
  } else {
    // Past the budget: when the changes stop, or when the longest wait is over.
    at = std::min(now + timing_.interval, *lastSave_ + timing_.longestWait);
  }
  if (heldUntil_)
    at = std::max(at, *heldUntil_);
  delay_ = std::max(milliseconds(0), duration_cast<milliseconds>(at - now));
  timer_.start(delay_);
}

void HistorySavePace::loaded() {
  const TimePoint now = clock_();
  heldUntil_ = now + timing_.interval;
  due_ = true;
  schedule(now);
}

bool HistorySavePace::holding() const {
  return heldUntil_.has_value();
}

void HistorySavePace::savePlanned() {
  // While the window makes its first screen the planned save waits for it (saveNow() does not).
  if (due_ && startWait_.holds(this, [this] {
        if (due_ && !timer_.isActive())
          savePlanned();
      }))
    return;
  if (due_ && busy_ && busy_()) {
    const TimePoint now = clock_();
    if (!busySince_)
      busySince_ = now;
    if (now - *busySince_ < timing_.longestWait) {
      timer_.start(busyRetry);
      return;
    }
  }
  saveNow();
}

void HistorySavePace::saveNow() {
  timer_.stop();
  if (!due_)
    return;
  busySince_.reset();
  due_ = false;
  heldUntil_.reset();
  const qsizetype size = save_();
  lastSave_ = clock_();
  lastSize_ = size;
  burstSaved_ += size;
  burstHasSaved_ = true;
}

std::optional<milliseconds> HistorySavePace::scheduledDelay() const {
  if (!due_)
    return std::nullopt;
  return delay_;
}
