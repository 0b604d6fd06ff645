#include "core/BackgroundDeflater.h"

#include <QtConcurrent>
#include <malloc.h>

namespace {

// Plain bytes let go of at once from which the emptied heap is handed back to the system: the
// pieces are blocks of kilobytes between the history's other blocks, and the allocator keeps
// such gaps for itself.
constexpr qsizetype trimAfterBytes = 1024 * 1024;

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
    malloc_trim(0);
  if (!queued_.isEmpty())
    startNext();
}
