// What the busy count takes as a page's own processor time, read every half second: each row is
// how much the page's processes run, what the app asks meanwhile, and the reading (if any) at
// which the page is too busy.
#include "transcript/PageBusyWindow.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>

namespace {

constexpr qint64 busyTestReadingMs = 500;

struct BusyRow {
  const char *name;
  // Processors the page's processes keep busy in each reading's interval, by the reading's index.
  double (*processors)(int reading);
  // The app asks something every this many milliseconds (0: never), and whether an ask is left
  // unanswered all along.
  int askEveryMs;
  bool askOutstanding;
  int readings;
  std::optional<int> tooBusyAt;
};

void PrintTo(const BusyRow &row, std::ostream *out) {
  *out << row.name;
}

const BusyRow kBusyRows[] = {
    // Half a processor is allowed; 3 s beyond it over 10 s is the limit.
    {"HalfAProcessorIsAllowed", [](int) { return 0.5; }, 0, false, 60, std::nullopt},
    {"TwoProcessorsAreTooMany", [](int) { return 2.0; }, 0, false, 60, 4},
    // Work after each ask is the app's, however much it takes.
    {"WorkTheAppAskedFor", [](int) { return 4.0; }, 1000, false, 60, std::nullopt},
    {"WorkWhileAnAskIsOutstanding", [](int) { return 4.0; }, 0, true, 60, std::nullopt},
    // Bursts whose excess stays under the limit within any window of 10 s.
    {"BurstsFarApart", [](int reading) { return reading % 24 < 3 ? 2.2 : 0.0; }, 0, false, 96,
     std::nullopt},
    // Resting in every other interval does not hide the work done in the others.
    {"RestingInEveryOtherInterval", [](int reading) { return reading % 2 ? 5.0 : 0.0; }, 0, false,
     60, 3},
};

class PageBusyWindowRows : public ::testing::TestWithParam<BusyRow> {};

} // namespace

TEST_P(PageBusyWindowRows, CountsOnlyThePagesOwnWorkOverTheWindow) {
  const BusyRow &row = GetParam();
  PageBusyWindow busy({10000, 3'000'000'000, 500, 2000});
  qint64 runNs = 0;
  std::optional<int> tooBusyAt;
  // Reading 0 starts the count at 1 s (the grace of a load at 0 is over then for rows that ask
  // nothing).
  busy.asked(-2000);
  for (int reading = 0; reading < row.readings && !tooBusyAt; ++reading) {
    const qint64 atMs = 1000 + reading * busyTestReadingMs;
    if (row.askEveryMs > 0 && atMs % row.askEveryMs == 0)
      busy.asked(atMs - busyTestReadingMs / 2);
    runNs += qint64(row.processors(reading) * double(busyTestReadingMs) * 1e6);
    if (busy.read(atMs, runNs, row.askOutstanding).tooBusy)
      tooBusyAt = reading;
  }
  EXPECT_EQ(tooBusyAt, row.tooBusyAt);
}

INSTANTIATE_TEST_SUITE_P(, PageBusyWindowRows, ::testing::ValuesIn(kBusyRows),
                         [](const auto &test) { return std::string(test.param.name); });
