#include "core/BackgroundDeflater.h"

#include "support/HeapTrims.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace heaptrims = testsupport::heaptrims;

// Handing the heap a large batch let go of back to the system walks all the allocator's free
// blocks: it is done, but never on the event loop's thread.
TEST(BackgroundDeflater, PiecesLetGoOfAreTrimmedOffTheMainThread) {
  qsizetype deflated = 0;
  BackgroundDeflater deflater([&](const QByteArrayList &, const QList<DataPieces::Deflated> &made) {
    deflated += made.size();
  });
  QByteArrayList pieces;
  for (int i = 0; i < 64; ++i)
    pieces.append(QByteArray(32 * 1024, char('a' + i % 26)));
  const int trimsBefore = heaptrims::count();
  deflater.deflate(std::exchange(pieces, {}));
  ASSERT_TRUE(testsupport::waitUntil([&] { return !deflater.isBusy(); }));
  EXPECT_EQ(deflated, 64);
  ASSERT_TRUE(testsupport::waitUntil([&] { return heaptrims::count() > trimsBefore; }));
  EXPECT_FALSE(heaptrims::anyOnMainThread());
}
