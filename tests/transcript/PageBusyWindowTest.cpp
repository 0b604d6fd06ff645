// What the busy count takes as too much of the processors, read every half second: each row is
// how much the page's processes run, and the reading (if any) at which the page is too busy.
// Nothing the page or the app does earns an excuse: every thread's run counts.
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
  int readings;
  std::optional<int> tooBusyAt;
};

void PrintTo(const BusyRow &row, std::ostream *out) {
  *out << row.name;
}

// 0.6 of a processor is allowed; 30 s beyond it over two minutes is the limit. The first reading
// starts the count.
const BusyRow kBusyRows[] = {
    // Innocent: the app's animated stickers at their busiest, a page resized without pause for
    // 20 s, and bursts of a load far apart.
    {"AnimatedStickers", [](int) { return 0.54; }, 480, std::nullopt},
    {"ResizedForTwentySeconds", [](int reading) { return reading < 40 ? 1.9 : 0.05; }, 480,
     std::nullopt},
    {"BurstsFarApart", [](int reading) { return reading % 24 < 3 ? 2.2 : 0.0; }, 480, std::nullopt},
    // Hostile: workers on four processors, on 1.16 on average however the work is spread over
    // time (each half second, or in bursts after each update at a message every 1.5 s), and
    // resting in every other interval.
    {"FourProcessors", [](int) { return 4.0; }, 480, 18},
    {"OnePointOneSixProcessors", [](int) { return 1.16; }, 480, 108},
    // Workers a loaded machine lets take only 0.9 of a processor.
    {"ZeroPointNineProcessors", [](int) { return 0.9; }, 480, 200},
    {"SpinningAfterEachUpdate", [](int reading) { return reading % 3 == 0 ? 3.48 : 0.0; }, 480, 63},
    {"RestingInEveryOtherInterval", [](int reading) { return reading % 2 ? 5.0 : 0.0; }, 480, 27},
};

class PageBusyWindowRows : public ::testing::TestWithParam<BusyRow> {};

} // namespace

TEST_P(PageBusyWindowRows, CountsEveryThreadsWorkOverTheWindow) {
  const BusyRow &row = GetParam();
  PageBusyWindow busy({120000, 30'000'000'000, 600});
  qint64 runNs = 0;
  std::optional<int> tooBusyAt;
  for (int reading = 0; reading < row.readings && !tooBusyAt; ++reading) {
    const qint64 atMs = 1000 + reading * busyTestReadingMs;
    runNs += qint64(row.processors(reading) * double(busyTestReadingMs) * 1e6);
    if (busy.read(atMs, runNs).tooBusy)
      tooBusyAt = reading;
  }
  EXPECT_EQ(tooBusyAt, row.tooBusyAt);
}

INSTANTIATE_TEST_SUITE_P(, PageBusyWindowRows, ::testing::ValuesIn(kBusyRows),
                         [](const auto &test) { return std::string(test.param.name); });
