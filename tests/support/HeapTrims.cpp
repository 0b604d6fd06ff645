#include "support/HeapTrims.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <cstddef>
#include <dlfcn.h>

namespace {

std::atomic<int> trims{0};
std::atomic<bool> trimmedOnMainThread{false};

} // namespace

// Stands in for the C library's trim in the binaries that link this file.
extern "C" int malloc_trim(size_t pad) {
  const QCoreApplication *application = QCoreApplication::instance();
  if (application && QThread::currentThread() == application->thread())
    trimmedOnMainThread = true;
  ++trims;
  using Trim = int (*)(size_t);
  static const auto trim = reinterpret_cast<Trim>(dlsym(RTLD_NEXT, "malloc_trim"));
  return trim ? trim(pad) : 0;
}

namespace testsupport::heaptrims {

int count() {
  return trims;
}

bool anyOnMainThread() {
  return trimmedOnMainThread;
}

} // namespace testsupport::heaptrims
