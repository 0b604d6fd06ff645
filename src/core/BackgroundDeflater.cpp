#include "core/BackgroundDeflater.h"

#include "platform/HeapTrim.h"

#include <QtConcurrent>

BackgroundDeflater::BackgroundDeflater(Done done, QObject *parent)
    : QObject(parent), done_(std::move(done)) {
  connect(&watcher_, &QFutureWatcherBase::finished, this, &BackgroundDeflater::finished);
}

void BackgroundDeflater::deflate(const QByteArrayList &pieces) {
  if (pieces.isEmpty())
    return;
  queued_ += pieces;
  if (inFlight_.isEmpty())
    startNext();
}

void BackgroundDeflater::startNext() {
  inFlight_ = std::exchange(queued_, {});
  watcher_.setFuture(
      QtConcurrent::run([pieces = inFlight_] { return DataPieces::deflateEach(pieces); }));
}

void BackgroundDeflater::finished() {
  qsizetype freed = 0;
  {
    const QByteArrayList plain = std::exchange(inFlight_, {});
    done_(plain, watcher_.result());
    // The pieces are blocks of kilobytes between the history's other blocks. Those a write
    // still holds are let go of by the writer, which trims after them.
    freed = HeapTrim::soleBytes(plain);
  }
  HeapTrim::afterFreeing(freed);
  if (!queued_.isEmpty())
    startNext();
}
