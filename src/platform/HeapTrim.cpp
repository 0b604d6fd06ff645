#include "platform/HeapTrim.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <malloc.h>

namespace HeapTrim {

namespace {

// How many asked since the running trim began; the first to ask starts it.
std::atomic<int> asked{0};

void trimOnThePool() {
  if (asked.fetch_add(1) > 0)
    return;
  // None once the process is ending.
  QThreadPool *pool = QThreadPool::globalInstance();
  if (!pool) {
    asked = 0;
    return;
  }
  pool->start([] {
    for (int taken = asked.load(); taken > 0; taken = asked.fetch_sub(taken) - taken)
      malloc_trim(0);
  });
}

} // namespace

void now() {
  trimOnThePool();
}

void afterFreeing(qsizetype freedBytes) {
  if (freedBytes < worthBytes)
    return;
  QCoreApplication *application = QCoreApplication::instance();
  if (!application) {
    trimOnThePool();
    return;
  }
  // The trim holds the allocator's locks while it walks the heap, so that the event loop's
  // allocations wait for it: it waits until the work that let go of the memory (a history's
  // write-back, a batch of saves) has been quiet for a moment, asked for again restarting the wait.
  QMetaObject::invokeMethod(
      application,
      [] {
        static QTimer *quiet = [] {
          auto *timer = new QTimer(QCoreApplication::instance());
          timer->setSingleShot(true);
          timer->setInterval(quietBeforeTrimMs);
          QObject::connect(timer, &QTimer::timeout, &trimOnThePool);
          return timer;
        }();
        quiet->start();
      },
      Qt::QueuedConnection);
}

qsizetype soleBytes(const QByteArrayList &buffers) {
  qsizetype bytes = 0;
  for (const QByteArray &buffer : buffers)
    if (buffer.isDetached())
      bytes += buffer.size();
  return bytes;
}

} // namespace HeapTrim
