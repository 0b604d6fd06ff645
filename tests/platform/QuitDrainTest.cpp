#include "platform/QuitDrain.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

// The quit waits once for every leave begun, however many accounts there are, and no longer
// than the bound for one that never ends; a leave that says twice that it ended counts once.
TEST(QuitDrain, WaitsForEveryLeaveTogetherWithinOneBound) {
  QuitDrain drain;
  drain.finish(60s); // nothing begun: no wait at all

  std::function<void()> first = drain.begin();
  std::function<void()> second = drain.begin();
  std::function<void()> third = drain.begin();
  first();
  first();
  EXPECT_EQ(drain.pending(), 2);
  QTimer::singleShot(0, [&] { second(); });
  QTimer::singleShot(0, [&] { third(); });
  QElapsedTimer waited;
  waited.start();
  drain.finish(60s);
  EXPECT_EQ(drain.pending(), 0);
  EXPECT_LT(waited.elapsed(), 30000);

  // Leaves that never end hold the quit for the bound, then it goes on without them.
  std::function<void()> hung = drain.begin();
  std::function<void()> alsoHung = drain.begin();
  waited.restart();
  drain.finish(200ms);
  EXPECT_GE(waited.elapsed(), 200);
  EXPECT_EQ(drain.pending(), 2);
}
