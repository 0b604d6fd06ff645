/*
 * Keeps the pace as a single point in time, which each line taken moves one interval ahead.
 */
#include "irc/IRCSendPace.h"

#include <algorithm>

bool IRCSendPace::take(Clock::time_point now, int reserve) {
  if (wait(now, reserve).count() > 0)
    return false;
  paidUntil_ = std::max(paidUntil_, now) + lineInterval;
  return true;
}

// Without a reserve, 4 s may be owed: five lines go at once, and the sixth waits 1 s.
std::chrono::milliseconds IRCSendPace::wait(Clock::time_point now, int reserve) const {
  // The line itself and the reserve must fit within the burst.
  const Clock::duration allowed = (burstLines - 1 - reserve) * lineInterval;
  const Clock::duration ahead = std::max(paidUntil_, now) - now;
  if (ahead <= allowed)
    return std::chrono::milliseconds(0);
  return std::chrono::ceil<std::chrono::milliseconds>(ahead - allowed);
}
