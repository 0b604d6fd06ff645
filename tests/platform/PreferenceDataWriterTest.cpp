#include "platform/PreferenceDataWriter.h"

#include "platform/HeapTrim.h"
#include "support/HeapTrims.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>

namespace heaptrims = testsupport::heaptrims;

// A write that held the last of a large value's pieces (the caller let go of them while it was
// queued) lets go of them once written, and the heap is trimmed after them, off the main thread;
// a write whose pieces the caller still holds frees nothing and trims nothing.
TEST(PreferenceDataWriter, TrimsTheHeapAfterLettingGoOfTheLastOfALargeValue) {
  QTemporaryDir folder;
  PreferenceDataWriter writer(folder.path(), {});
  const auto written = [&](const QString &key, DataPieces pieces) {
    PreferenceDataWriter::Write write;
    write.key = key;
    write.path = folder.filePath(key);
    write.pieces = std::move(pieces);
    writer.write(std::move(write));
    EXPECT_TRUE(writer.waitForWrites().isEmpty());
    QThreadPool::globalInstance()->waitForDone();
  };
  const int before = heaptrims::count();
  const QByteArray held(2 * 1024 * 1024, 'h');
  written(QStringLiteral("held"), DataPieces{held});
  // A trim that write asked for would have run once the freeing was quiet: the timer started
  // here, on the event loop after the write's request, fires after the trim's, with room for
  // the coarseness of both.
  QTimer past;
  past.setSingleShot(true);
  past.setTimerType(Qt::PreciseTimer);
  bool quietPassed = false;
  QObject::connect(&past, &QTimer::timeout, [&] { quietPassed = true; });
  QMetaObject::invokeMethod(
      &past, [&] { past.start(2 * HeapTrim::quietBeforeTrimMs); }, Qt::QueuedConnection);
  ASSERT_TRUE(testsupport::waitUntil([&] { return quietPassed; }, 60000));
  QThreadPool::globalInstance()->waitForDone();
  EXPECT_EQ(heaptrims::count(), before);

  DataPieces alone;
  alone.append(QByteArray(1024 * 1024, 'a'));
  alone.append(QByteArray(1024, 'b'));
  written(QStringLiteral("let go"), std::move(alone));
  EXPECT_TRUE(testsupport::waitUntil([&] { return heaptrims::count() > before; }));
  QThreadPool::globalInstance()->waitForDone();
  EXPECT_FALSE(heaptrims::anyOnMainThread());
}
