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

void StartupHold::whenOver(QObject *context, std::function<void()> work) {
  if (!holding_) {
    work();
    return;
  }
  connect(this, &StartupHold::ended, context, std::move(work), Qt::SingleShotConnection);
}
