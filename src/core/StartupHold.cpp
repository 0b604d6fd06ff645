#include "core/StartupHold.h"

StartupHold &StartupHold::shared() {
  static StartupHold hold;
  return hold;
}

void StartupHold::begin(std::chrono::milliseconds longest) {
  if (holding_)
    return;
  holding_ = true;
  longest_.setSingleShot(true);
  connect(&longest_, &QTimer::timeout, this, &StartupHold::end, Qt::UniqueConnection);
  longest_.start(longest);
}

void StartupHold::end() {
  if (!holding_)
    return;
  holding_ = false;
  longest_.stop();
  emit ended();
}

bool StartupHoldWait::holds(QObject *context, std::function<void()> resume) {
  StartupHold &hold = StartupHold::shared();
  if (!hold.holding())
    return false;
  if (!waiting_) {
    waiting_ = true;
    QObject::connect(
        &hold, &StartupHold::ended, context,
        [this, resume = std::move(resume)] {
          waiting_ = false;
          resume();
        },
        Qt::SingleShotConnection);
  }
  return true;
}
