#include "app/ChangeObserver.h"

ChangeObserver::ChangeObserver(QObject *parent) : QObject(parent) {}

void ChangeObserver::schedule(qsizetype index) {
  Look &look = looks_[index];
  if (look.scheduled)
    return;
  look.scheduled = true;
  ++pending_;
  if (turnQueued_)
    return;
  turnQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        turnQueued_ = false;
        runPending();
      },
      Qt::QueuedConnection);
}

void ChangeObserver::runPending() {
  // Looks scheduled by a handler run in the same pass, after the ones already waiting.
  while (pending_ > 0) {
    for (qsizetype index = 0; index < looks_.size(); ++index) {
      if (!looks_[index].scheduled)
        continue;
      looks_[index].scheduled = false;
      --pending_;
      // A copy: a handler may add looks, which moves the list.
      const std::function<void()> run = looks_[index].run;
      run();
    }
  }
}
