#include "core/BackgroundDeflater.h"

#include <QThreadPool>
#include <QtConcurrent>
#include <atomic>
#include <malloc.h>

namespace {

// Plain bytes let go of at once from which the emptied heap is handed back to the system: the
// pieces are blocks of kilobytes between the history's other blocks, and the allocator keeps
// such gaps for itself.
constexpr qsizetype trimAfterBytes = 1024 * 1024;

// Hands the emptied heap back to the system on the thread pool: the allocator walks all its
// free blocks for it, which after a large save takes longer than a turn of the event loop may.
// One trim runs at a time; asked for while it runs, it runs once more after.
void trimHeapLater() {
  static std::atomic<int> asked{0};
  if (asked.fetch_add(1) > 0)
    return;
  QThreadPool::globalInstance()->start([] {
    for (int taken = asked.load(); taken > 0; taken = asked.fetch_sub(taken) - taken)
      malloc_trim(0);
  });
}

} // namespace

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
    for (const QByteArray &piece : plain)
      freed += piece.size();
  }
  if (freed >= trimAfterBytes)
    trimHeapLater();
  if (!queued_.isEmpty())
    startNext();
}
