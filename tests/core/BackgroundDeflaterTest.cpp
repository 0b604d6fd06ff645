#include "core/BackgroundDeflater.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>

namespace {

// Every trim this test binary makes, and whether one was made on the main thread.
std::atomic<int> trims{0};
std::atomic<bool> trimmedOnMainThread{false};

} // namespace

// Stands in for the C library's trim in this test binary, noting where it runs, then trims.
extern "C" int malloc_trim(size_t pad) {
  const QCoreApplication *application = QCoreApplication::instance();
  if (application && QThread::currentThread() == application->thread())
    trimmedOnMainThread = true;
  ++trims;
  using Trim = int (*)(size_t);
  static const auto trim = reinterpret_cast<Trim>(dlsym(RTLD_NEXT, "malloc_trim"));
  return trim ? trim(pad) : 0;
}

// Handing a large save's freed heap back to the system walks all the allocator's free blocks;
// it is done, but never on the event loop's thread.
TEST(BackgroundDeflater, FreedPiecesAreTrimmedOffTheMainThread) {
  QByteArrayList adopted;
  QList<DataPieces::Deflated> deflated;
  BackgroundDeflater deflater(
      [&](const QByteArrayList &plain, const QList<DataPieces::Deflated> &made) {
        adopted += plain;
        deflated += made;
      });
  QByteArrayList pieces;
  for (int i = 0; i < 64; ++i)
    pieces.append(QByteArray(32 * 1024, char('a' + i % 26)));
  const int trimsBefore = trims;
  deflater.deflate(pieces);
  pieces.clear();
  ASSERT_TRUE(testsupport::waitUntil([&] { return !deflater.isBusy(); }));
  EXPECT_EQ(deflated.size(), 64);
  adopted.clear();
  deflated.clear();
  ASSERT_TRUE(testsupport::waitUntil([&] { return trims > trimsBefore; }));
  EXPECT_FALSE(trimmedOnMainThread);
}
