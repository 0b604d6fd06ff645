/*
 * Checks when the night-shift modifier turns the whole application dark or light, by reading the
 * application's palette. The tests supply the hour themselves and, in one case, the rule too, so
 * the real clock plays no part. A change of a stored preference is acted on at once, while a
 * change of the hour is noticed at the next tick, which needs a running event loop.
 */
#include "app/NightShiftAppearanceModifier.h"
#include "app/AppPalettes.h"
#include "platform/Preferences.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyle>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Short, so that a tick comes long before the wait of 2000 in the last test gives up.
constexpr int nightShiftTestInterval = 20;

struct NightShift : ::testing::Test {
  testsupport::TempPreferences preferences;
  int hour = 12;
  QList<int> hoursAsked;

  // Compares the window colour alone, which is enough to tell the two palettes apart.
  static bool applicationIsDark() {
    return QApplication::palette().color(QPalette::Window) ==
           AppPalettes::dark().color(QPalette::Window);
  }
  static bool applicationIsLight() {
    return QApplication::palette().color(QPalette::Window) ==
           AppPalettes::light().color(QPalette::Window);
  }
  // The palette belongs to the whole process, so a test that ends dark would hand that on to the
  // next one.
  void TearDown() override { AppPalettes::apply(false); }
};

} // namespace

TEST_F(NightShift, TheStoredSwitchTurnsTheWholeApplicationDarkAtOnce) {
  // The stored schedule (7 PM to 7 AM) at an hour inside it, whatever the clock says.
  hour = 22;
  NightShiftAppearanceModifier appearance(
      *preferences, NightShiftAppearanceModifier::storedSchedule, [&] { return hour; });
  appearance.start();
  EXPECT_FALSE(appearance.isActive());
  EXPECT_TRUE(applicationIsLight());
  auto *style = qobject_cast<QProxyStyle *>(QApplication::style());
  ASSERT_TRUE(style);
  EXPECT_EQ(style->baseStyle()->name().toLower(), "fusion");

  // No event loop runs between this and the checks, so the switch must take effect within the
  // call.
  preferences->setBool(PreferenceKeys::nightShiftEnabled, true);
  EXPECT_TRUE(appearance.isActive());
  EXPECT_TRUE(applicationIsDark());
  // Every window follows, also one made afterwards.
  QWidget later;
  EXPECT_EQ(later.palette().color(QPalette::Window), AppPalettes::dark().color(QPalette::Window));
  EXPECT_EQ(later.palette().color(QPalette::Text), AppPalettes::dark().color(QPalette::Text));

  preferences->setBool(PreferenceKeys::nightShiftEnabled, false);
  EXPECT_FALSE(appearance.isActive());
  EXPECT_TRUE(applicationIsLight());
}

TEST_F(NightShift, TheRuleIsAskedWithTheHourOnEveryChangeAndEveryTick) {
  int looks = 0;
  NightShiftAppearanceModifier appearance(
      *preferences,
      [&](const Preferences &stored, int asked) {
        ++looks;
        hoursAsked.append(asked);
        return stored.boolValue(PreferenceKeys::nightShiftEnabled, false) && asked >= 19;
      },
      [&] { return hour; }, nightShiftTestInterval);
  // Nothing is looked at before it starts.
  preferences->setBool(PreferenceKeys::nightShiftEnabled, true);
  EXPECT_EQ(looks, 0);

  appearance.start();
  EXPECT_FALSE(appearance.isActive());
  // Each of the four preferences makes it look again.
  for (const char *key : {PreferenceKeys::nightShiftAlwaysOn, PreferenceKeys::nightShiftStartHour,
                          PreferenceKeys::nightShiftEndHour})
    preferences->setInt(key, 3);
  // One look at start plus three for the changed keys. No tick can add to it, as the event loop
  // has not run yet.
  EXPECT_EQ(looks, 4);
  preferences->setString(PreferenceKeys::messageViewStyle, "terminal");
  EXPECT_EQ(looks, 4);

  // The clock passes the hour: the next tick turns it dark.
  hour = 19;
  // The hour is no preference and announces nothing, so this can come true only through a tick.
  ASSERT_TRUE(testsupport::waitUntil([&] { return appearance.isActive(); }, 2000));
  EXPECT_TRUE(applicationIsDark());
  EXPECT_EQ(hoursAsked.last(), 19);
}
