#include "transcript/PageSignalBudget.h"

#include <gtest/gtest.h>

namespace {

// The budget lets a page spend a window's share of the main thread at once, then only the share
// of the time that passes; one signal whose cost alone is a long turn is past the budget at once.
TEST(PageSignalBudget, AllowsTheWindowsShareAtOnceThenTheShareAsTimePasses) {
  const qint64 consoleNs = PageSignalBudget::costNs(PageSignal::console, 2);
  ASSERT_GT(consoleNs, 0);
  const qint64 fit = PageSignalBudget::capacityNs() / consoleNs;

  PageSignalBudget budget;
  for (qint64 i = 0; i < fit; ++i)
    ASSERT_FALSE(budget.charge(PageSignal::console, 2, 0)) << i;
  EXPECT_TRUE(budget.charge(PageSignal::console, 2, 0));

  // A second later a tenth of it has drained: as many signals again fit, and no more.
  budget.reset();
  for (qint64 i = 0; i < fit; ++i)
    budget.charge(PageSignal::console, 2, 0);
  const qint64 drained = 1000LL * 1'000'000 * PageSignalBudget::sharePercent / 100;
  qint64 fitAgain = 0;
  while (!budget.charge(PageSignal::console, 2, 1000) && fitAgain <= fit)
    ++fitAgain;
  EXPECT_NEAR(double(fitAgain), double(drained / consoleNs), 1.0);
  // A whole window later the whole share has drained.
  EXPECT_LE(budget.chargedNs(1000 + PageSignalBudget::windowMs), consoleNs);

  // A signal that alone costs a turn over the bound: an address as long as the engine takes.
  PageSignalBudget fresh;
  EXPECT_GT(PageSignalBudget::costNs(PageSignal::navigation, 4LL * 1024 * 1024),
            qint64(PageSignalBudget::turnMs) * 1'000'000);
  EXPECT_TRUE(fresh.charge(PageSignal::navigation, 4LL * 1024 * 1024, 0));
  // What the app's guards let cross costs a fraction of a turn.
  EXPECT_LT(PageSignalBudget::costNs(PageSignal::sameDocumentAddress,
                                     2LL * PageSignalBudget::addressCapChars),
            qint64(PageSignalBudget::turnMs) * 1'000'000 / 4);
}

} // namespace
