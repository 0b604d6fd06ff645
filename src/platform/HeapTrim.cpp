#include "platform/HeapTrim.h"

#include <QThreadPool>
#include <atomic>
#include <malloc.h>

namespace HeapTrim {

void afterFreeing(qsizetype freedBytes) {
  if (freedBytes < worthBytes)
    return;
  // How many asked since the running trim began; the first to ask starts it.
  static std::atomic<int> asked{0};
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

qsizetype soleBytes(const QByteArrayList &buffers) {
  qsizetype bytes = 0;
  for (const QByteArray &buffer : buffers)
    if (buffer.isDetached())
      bytes += buffer.size();
  return bytes;
}

} // namespace HeapTrim
