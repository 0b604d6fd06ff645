// The pace of lines to an IRC server, on a clock of the test's: the burst, one line an interval
// after it, and the reserve a confirmation keeps for the user's next line.
#include "irc/IRCSendPace.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = IRCSendPace::Clock;

TEST(IRCSendPace, ABurstThenOneLineAnInterval) {
  IRCSendPace pace;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < IRCSendPace::burstLines; ++i)
    EXPECT_TRUE(pace.take(start)) << "line " << i << " of the burst";
  EXPECT_FALSE(pace.take(start));
  EXPECT_EQ(pace.wait(start), IRCSendPace::lineInterval);
  // One line each interval, however many wait.
  for (int i = 1; i <= 3; ++i) {
    const Clock::time_point at = start + i * IRCSendPace::lineInterval;
    EXPECT_FALSE(pace.take(at - 1ms));
    EXPECT_TRUE(pace.take(at));
    EXPECT_FALSE(pace.take(at));
  }
  // A quiet spell gives the whole burst back, and no more.
  const Clock::time_point later = start + 60s;
  for (int i = 0; i < IRCSendPace::burstLines; ++i)
    EXPECT_TRUE(pace.take(later));
  EXPECT_FALSE(pace.take(later));
}

// A line with a reserve goes only while the user's next line could still go at once after it.
TEST(IRCSendPace, AReserveLeavesRoomForTheNextLine) {
  struct Case {
    int taken; // lines gone at once before
    bool reservedGoes;
  };
  const Case cases[] = {{0, true},
                        {IRCSendPace::burstLines - 2, true},
                        {IRCSendPace::burstLines - 1, false},
                        {IRCSendPace::burstLines, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.taken);
    IRCSendPace pace;
    const Clock::time_point now = Clock::now();
    for (int i = 0; i < c.taken; ++i)
      ASSERT_TRUE(pace.take(now));
    EXPECT_EQ(pace.take(now, 1), c.reservedGoes);
    if (c.reservedGoes) {
      EXPECT_TRUE(pace.take(now)) << "the user's next line waits";
    } else {
      EXPECT_GT(pace.wait(now, 1).count(), 0);
    }
  }
}

} // namespace
