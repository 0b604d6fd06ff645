#pragma once

#include <chrono>

// When the next line may be written to an IRC server. Servers count their clients' commands
// and make one that sends faster than they allow wait (InspIRCd as Debian ships it handles ten
// at once, then one a second), or drop it once its unread lines pass their bound ("Excess
// Flood"). The pace keeps below that as common clients do: a short burst, then one line a
// second, whatever the lines are (a message, the PING that confirms it, a JOIN). A line may
// ask for a reserve: it goes only when that many lines could still go at once after it, so
// that it never takes the user's next line's place.
class IRCSendPace {
public:
  using Clock = std::chrono::steady_clock;

  static constexpr int burstLines = 5;
  static constexpr std::chrono::milliseconds lineInterval{1000};

  // Whether a line may go at `now`; when it may, it is counted as gone.
  bool take(Clock::time_point now, int reserve = 0);
  // How long from `now` until a line with the reserve may go; zero when it may go now.
  std::chrono::milliseconds wait(Clock::time_point now, int reserve = 0) const;

private:
  // When the lines counted so far will have been paid for: a line may go while that is at
  // most the burst (less the reserve) ahead of now.
  Clock::time_point paidUntil_{};
};
