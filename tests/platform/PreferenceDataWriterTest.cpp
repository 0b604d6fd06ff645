#include "platform/PreferenceDataWriter.h"

#include "support/HeapTrims.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace heaptrims = testsupport::heaptrims;

// A write that held the last of a large value's pieces (the caller let go of them while it was
// queued) lets go of them once written, and the heap is trimmed after them, off the main thread;
// a write whose pieces the caller still holds frees nothing and trims nothing.
TEST(PreferenceDataWriter, TrimsTheHeapAfterLettingGoOfTheLastOfALargeValue) {
  QTemporaryDir folder;
  PreferenceDataWriter writer(folder.path(), {});
  const auto written = [&](const QString &key, DataPieces pieces) {
    writer.write({key, folder.filePath(key), std::move(pieces)});
    EXPECT_TRUE(writer.waitForWrites().isEmpty());
    QThreadPool::globalInstance()->waitForDone();
  };
  const int before = heaptrims::count();
  const QByteArray held(2 * 1024 * 1024, 'h');
  written(QStringLiteral("held"), DataPieces{held});
  EXPECT_EQ(heaptrims::count(), before);

  DataPieces alone;
  alone.append(QByteArray(1024 * 1024, 'a'));
  alone.append(QByteArray(1024, 'b'));
  written(QStringLiteral("let go"), std::move(alone));
  EXPECT_TRUE(testsupport::waitUntil([&] { return heaptrims::count() > before; }));
  QThreadPool::globalInstance()->waitForDone();
  EXPECT_FALSE(heaptrims::anyOnMainThread());
}
