#include "platform/QuitDrain.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <memory>

QuitDrain &QuitDrain::shared() {
  static QuitDrain drain;
  return drain;
}

std::function<void()> QuitDrain::begin() {
  ++pending_;
  return [this, ended = std::make_shared<bool>(false)] {
    if (*ended)
      return;
    *ended = true;
    if (--pending_ == 0)
      emit drained();
  };
}

int QuitDrain::runApplication() {
  const int status = QCoreApplication::exec();
  shared().finish();
  return status;
}

void QuitDrain::finish(std::chrono::milliseconds within) {
  if (pending_ > 0) {
    // The application's own loop has ended: this loop is the only one, not one inside another.
    QEventLoop loop;
    connect(this, &QuitDrain::drained, &loop, &QEventLoop::quit);
    QTimer::singleShot(within, &loop, &QEventLoop::quit);
    loop.exec();
  }
  emit finished();
}
