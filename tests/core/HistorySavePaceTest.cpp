#include "core/HistorySavePace.h"
#include "core/StartupHold.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::steady_clock::time_point;

// A pace on a clock of the test's own; the test plays the timer: it runs the due save once
// the clock reaches the time the pace scheduled it for.
struct Paced : ::testing::Test {
  TimePoint clock{};
  qsizetype size = 0;       // what a save stores now
  QList<qsizetype> saved;   // the size each save stored
  QList<TimePoint> savedAt; // and when
  std::optional<TimePoint> deadline;
  HistorySavePace pace{[this] {
                         saved.append(size);
                         savedAt.append(clock);
                         return size;
                       },
                       HistorySavePace::Timing{}, [this] { return clock; }};

  void change() {
    pace.changed();
    deadline = clock + *pace.scheduledDelay();
  }
  // Moves the clock on, running the due save when its time comes.
  void advance(std::chrono::milliseconds by) {
    const TimePoint to = clock + by;
    if (deadline && pace.due() && *deadline <= to) {
      clock = *deadline;
      pace.saveNow();
      deadline.reset();
    }
    clock = to;
  }
};

TEST_F(Paced, ChangesWithinASecondOfASaveAreSavedTogetherAtItsEnd) {
  size = 10;
  change();
  EXPECT_EQ(pace.scheduledDelay(), 0ms); // after a quiet moment: at the end of this turn
  advance(0ms);
  ASSERT_EQ(saved.size(), 1);

  for (int step = 1; step <= 9; ++step) {
    advance(100ms);
    size = 10 + step;
    change();
    EXPECT_EQ(pace.scheduledDelay(), 1000ms - step * 100ms);
  }
  advance(100ms);
  // Nine changes, one save, with the newest value, a second after the one before.
  ASSERT_EQ(saved.size(), 2);
  EXPECT_EQ(saved.last(), 19);
  EXPECT_EQ(savedAt.last() - savedAt.first(), 1s);

  // Quiet again: the next change goes at the end of its turn.
  advance(3s);
  change();
  EXPECT_EQ(pace.scheduledDelay(), 0ms);
}

TEST_F(Paced, SaveNowSavesADueChangeAtOnceAndNothingElse) {
  pace.saveNow();
  EXPECT_TRUE(saved.isEmpty());
  size = 5;
  change();
  advance(0ms);
  advance(200ms);
  size = 6;
  change();       // due in 800 ms
  pace.saveNow(); // as deleting a chat or quitting does
  EXPECT_EQ(saved, (QList<qsizetype>{5, 6}));
  EXPECT_FALSE(pace.due());
  advance(2s);
  EXPECT_EQ(saved.size(), 2);
}

// A long burst: one message every half millisecond for 25 seconds, the history growing by
// 220 bytes each. What the saves store stays within five times the final history, the newest
// value is saved once the burst stops, and no two saves come closer than a second nor further
// apart than the longest wait.
TEST_F(Paced, ALongBurstStoresABoundedMultipleOfTheFinalHistory) {
  constexpr int messages = 50000;
  for (int i = 0; i < messages; ++i) {
    size += 220;
    change();
    advance(i % 2 ? 1ms : 0ms);
  }
  advance(2s);
  ASSERT_FALSE(saved.isEmpty());
  EXPECT_EQ(saved.last(), size);
  qsizetype total = 0;
  for (const qsizetype bytes : std::as_const(saved))
    total += bytes;
  EXPECT_LE(total, 5 * size);
  for (qsizetype i = 1; i < savedAt.size(); ++i) {
    EXPECT_GE(savedAt[i] - savedAt[i - 1], 1s);
    EXPECT_LE(savedAt[i] - savedAt[i - 1], 10s);
  }
  EXPECT_GE(saved.size(), 5); // the burst is saved as it goes, not only at its end
}

// A large history that a burst adds little to: past its budget, the burst saves once per
// longest wait.
TEST_F(Paced, PastTheBudgetABurstStillSavesOncePerLongestWait) {
  size = 10'000'000;
  for (int i = 0; i < 60'000; ++i) {
    size += 1;
    change();
    advance(1ms);
  }
  advance(2s);
  EXPECT_EQ(saved.last(), size);
  for (qsizetype i = 1; i < savedAt.size(); ++i)
    EXPECT_LE(savedAt[i] - savedAt[i - 1], 10s);
  EXPECT_LE(saved.size(), 12); // 60 s: four in the first seconds, then every ten
}

// A history just loaded is written back a second later; changes meanwhile join that save
// rather than encoding it during the start, and saveNow() (quitting) still saves at once.
TEST_F(Paced, ALoadedHistoryIsWrittenBackASecondLaterWithTheChangesMadeMeanwhile) {
  size = 10;
  pace.loaded();
  deadline = clock + *pace.scheduledDelay();
  EXPECT_EQ(pace.scheduledDelay(), 1000ms);
  EXPECT_TRUE(pace.holding());
  advance(300ms);
  size = 11;
  change();
  EXPECT_EQ(pace.scheduledDelay(), 700ms);
  advance(600ms);
  EXPECT_TRUE(saved.isEmpty());
  advance(100ms);
  EXPECT_EQ(saved, QList<qsizetype>{11});
  EXPECT_FALSE(pace.holding());

  pace.loaded();
  EXPECT_TRUE(pace.holding());
  pace.saveNow();
  EXPECT_EQ(saved.size(), 2);
  EXPECT_FALSE(pace.holding());
}

TEST(HistorySavePace, TheSaveAfterAQuietMomentRunsAtTheEndOfTheTurn) {
  int saves = 0;
  HistorySavePace pace([&saves] { return qsizetype(++saves); });
  pace.changed();
  pace.changed();
  EXPECT_EQ(saves, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(saves, 1);
  EXPECT_FALSE(pace.due());
}

// A planned save waits while its owner is still encoding in slices, and runs once the owner is
// done; a busy owner holds it no longer than the longest wait; saveNow() never waits.
TEST(HistorySavePace, APlannedSaveWaitsForABusyOwnerUpToTheLongestWait) {
  TimePoint clock{};
  int saves = 0;
  bool busy = true;
  HistorySavePace pace([&saves] { return qsizetype(++saves); }, HistorySavePace::Timing{},
                       [&clock] { return clock; });
  pace.setBusy([&busy] { return busy; });

  pace.changed(); // due at the end of this turn
  QTest::qWait(int(4 * HistorySavePace::busyRetry.count()));
  EXPECT_EQ(saves, 0);
  EXPECT_TRUE(pace.due());
  busy = false;
  ASSERT_TRUE(testsupport::waitUntil([&saves] { return saves == 1; }));

  busy = true;
  clock += 5s;
  pace.changed();
  QTest::qWait(int(2 * HistorySavePace::busyRetry.count()));
  EXPECT_EQ(saves, 1);
  clock += HistorySavePace::Timing{}.longestWait;
  ASSERT_TRUE(testsupport::waitUntil([&saves] { return saves == 2; }));

  pace.changed();
  pace.saveNow();
  EXPECT_EQ(saves, 3);
  EXPECT_FALSE(pace.due());
}

// While the start is held, a planned save (the write-back of a loaded history, a change) waits
// for the hold, however it ends: by the window's first transcript or by its longest wait.
// saveNow() (quitting, deleting a chat) saves at once all the same, and nothing is saved twice.
struct HeldStartCase {
  const char *name;
  std::chrono::milliseconds longest;
  bool endedByTranscript; // else by the longest wait
  bool savedNowMeanwhile;
};

class HistorySavePaceHeldStart : public ::testing::TestWithParam<HeldStartCase> {
protected:
  void TearDown() override { StartupHold::shared().end(); }
};

TEST_P(HistorySavePaceHeldStart, APlannedSaveWaitsForTheStartsHold) {
  const HeldStartCase &held = GetParam();
  int saves = 0;
  HistorySavePace pace([&saves] { return qsizetype(++saves); });
  StartupHold::shared().begin(held.longest);
  pace.changed(); // due at the end of this turn
  QTest::qWait(int(4 * HistorySavePace::busyRetry.count()));
  EXPECT_EQ(saves, 0);
  EXPECT_TRUE(pace.due());
  if (held.savedNowMeanwhile) {
    pace.saveNow();
    EXPECT_EQ(saves, 1);
  }
  if (held.endedByTranscript)
    StartupHold::shared().end();
  ASSERT_TRUE(testsupport::waitUntil([] { return !StartupHold::shared().holding(); }));
  ASSERT_TRUE(testsupport::waitUntil([&saves] { return saves == 1; }));
  EXPECT_FALSE(pace.due());
  QCoreApplication::processEvents();
  EXPECT_EQ(saves, 1);
}

INSTANTIATE_TEST_SUITE_P(Holds, HistorySavePaceHeldStart,
                         ::testing::Values(HeldStartCase{"EndedByTheFirstTranscript", 1h, true,
                                                         false},
                                           HeldStartCase{"EndedByItsLongestWait", 2s, false, false},
                                           HeldStartCase{"SavedNowMeanwhile", 1h, true, true}),
                         [](const ::testing::TestParamInfo<HeldStartCase> &instance) {
                           return std::string(instance.param.name);
                         });

} // namespace
