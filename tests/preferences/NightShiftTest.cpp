/*
 * Checks the dark-appearance schedule from the bare rule up to the pane that edits it. The rule
 * depends on the settings and an hour, so a table runs it over a whole day; clocks with a fixed
 * time then show how the current hour depends on the time zone. The pane test is one long sequence
 * that builds on the preferences left by its earlier steps, so they cannot be reordered freely.
 */
#include "preferences/NightShift.h"
#include "PreferencesFixture.h"
#include "core/SystemColors.h"
#include "preferences/NightShiftSettingsView.h"
#include "preferences/SymbolTile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>

using namespace preferencesfixture;

namespace {

// One row of the table. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits or underscores.
struct NightShiftCase {
  const char *name;
  // In order: enabled, always on, start hour, end hour.
  NightShift::Settings settings;
  QList<int> activeHours;
};

void PrintTo(const NightShiftCase &c, std::ostream *out) {
  *out << c.name;
}

class NightShiftRule : public testing::TestWithParam<NightShiftCase> {};

// Half-open: from is included and to is not, so (8, 17) gives 8 to 16. It does not wrap, so a
// range across midnight is joined from two calls.
QList<int> nightShiftHours(int from, int to) {
  QList<int> hours;
  for (int h = from; h < to; ++h)
    hours << h;
  return hours;
}

// The hours at which each setting is dark, across the whole day.
TEST_P(NightShiftRule, DarkExactlyAtItsHours) {
  const NightShiftCase &c = GetParam();
  QList<int> active;
  for (int hour = 0; hour < 24; ++hour)
    if (NightShift::isActiveAt(c.settings, hour))
      active << hour;
  EXPECT_EQ(active, c.activeHours);
}

// The start hour is dark and the end hour is light, so 19 to 7 means 19 to 23 and 0 to 6; equal
// hours mean the whole day. A stored 30 is not wrapped to 6, which would leave just hour 6 dark:
// no hour reaches 30, so only the part before 7 remains. Being disabled outranks always on, and
// always on outranks the hours.
INSTANTIATE_TEST_SUITE_P(
    Schedules, NightShiftRule,
    testing::Values(
        NightShiftCase{"DefaultsAcrossMidnight",
                       {true, false, 19, 7},
                       nightShiftHours(0, 7) + nightShiftHours(19, 24)},
        NightShiftCase{"WithinTheDay", {true, false, 8, 17}, nightShiftHours(8, 17)},
        NightShiftCase{"EqualHoursCoverTheDay", {true, false, 5, 5}, nightShiftHours(0, 24)},
        NightShiftCase{"AlwaysOn", {true, true, 8, 17}, nightShiftHours(0, 24)},
        NightShiftCase{"OffWhateverAlwaysOnSays", {false, true, 19, 7}, {}},
        NightShiftCase{"HoursOutsideTheDayAsStored", {true, false, 30, 7}, nightShiftHours(0, 7)}),
    [](const testing::TestParamInfo<NightShiftCase> &each) { return each.param.name; });

// A 12-hour label with the locale's day period, also where clocks run to 24.
TEST(NightShiftLabels, TwelveHourLabelsInEveryLocale) {
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  EXPECT_EQ(NightShift::hourLabel(0, english), "12:00 AM");
  EXPECT_EQ(NightShift::hourLabel(12, english), "12:00 PM");
  EXPECT_EQ(NightShift::hourLabel(19, english), "7:00 PM");
  const QLocale german(QLocale::German, QLocale::Germany);
  // The German case proves something only while that locale's own time format has no AM/PM marker.
  ASSERT_FALSE(german.timeFormat().contains('a', Qt::CaseInsensitive));
  EXPECT_TRUE(NightShift::hourLabel(19, german).startsWith("7:00 "))
      << NightShift::hourLabel(19, german).toStdString();
  EXPECT_EQ(NightShift::hourLabel(7, german).section(' ', 1), german.amText());
}

// "Now" is read in the clock's own time zone.
TEST(NightShiftLabels, TheHourIsTakenInTheGivenTimeZone) {
  // Berlin is one hour ahead of UTC in December: the same instant is 19:30 there, inside 19 to 7,
  // and 18:30 in UTC, still before the start.
  const QDateTime evening(QDate(2026, 12, 14), QTime(18, 30), QTimeZone::utc());
  const NightShift::Clock berlin{[evening] { return evening; },
                                 QTimeZone(QByteArrayLiteral("Europe/Berlin")), QLocale::c()};
  const NightShift::Clock utc{[evening] { return evening; }, QTimeZone::utc(), QLocale::c()};
  const NightShift::Settings defaults{true, false, 19, 7};
  EXPECT_EQ(berlin.hour(), 19);
  EXPECT_TRUE(NightShift::isActiveNow(defaults, berlin));
  EXPECT_FALSE(NightShift::isActiveNow(defaults, utc));
}

struct NightShiftPane : PaneWindow<NightShiftSettingsView> {
  explicit NightShiftPane(OptionsHome &h) : PaneWindow(h, "Night Shift") {}
  QString text(const char *name) const { return window->pane()->findChild<QLabel *>(name)->text(); }
  template <typename T> T *find(const char *name) const {
    return window->pane()->findChild<T *>(name);
  }
  // A widget without an opacity effect counts as fully opaque.
  qreal opacity(const char *name) const {
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(find<QWidget>(name)->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
  }
};

TEST(NightShiftPaneView, StatusAndDimmingFollowThePreferences) {
  OptionsHome home;
  // Hour 7 is just outside the default 19 to 7 and, later, the first dark hour of 7 to 6.
  home.hour = 7;
  NightShiftPane pane(home);
  EXPECT_EQ(pane.text("statusTitle"), "Night Shift is off");
  EXPECT_EQ(pane.text("statusDescription"), "Quorvex will remain in its light appearance.");
  EXPECT_EQ(pane.find<SymbolTile>("statusIcon")->symbol(), "sun.max.fill");
  EXPECT_FALSE(pane.find<QWidget>("alwaysOnToggleCard")->isEnabled());
  EXPECT_DOUBLE_EQ(pane.opacity("alwaysOnToggleCard"), NightShiftSettingsView::dimmedOpacity);
  EXPECT_FALSE(pane.find<QWidget>("scheduleCard")->isEnabled());
  EXPECT_EQ(pane.find<QComboBox>("startHourPicker")->currentText(), "7:00 PM");
  EXPECT_EQ(pane.find<QComboBox>("startHourPicker")->count(), 24);

  click(pane.find<QCheckBox>("enabledToggle"));
  EXPECT_TRUE(home.preferences->boolValue("nightShiftEnabled", false));
  EXPECT_EQ(pane.text("statusTitle"), "Night Shift is scheduled");
  EXPECT_EQ(pane.text("statusDescription"), "Dark appearance begins at 7:00 PM.");
  EXPECT_TRUE(pane.find<QWidget>("scheduleCard")->isEnabled());
  EXPECT_DOUBLE_EQ(pane.opacity("scheduleCard"), 1.0);

  // The end hour picked in the pane, and the start hour written elsewhere.
  auto *end = pane.find<QComboBox>("endHourPicker");
  // Setting the index in code does not emit activated, which Qt reserves for a user's choice, so
  // the test emits it. Index 6 stands for hour 6.
  end->setCurrentIndex(6);
  emit end->activated(6);
  EXPECT_EQ(home.preferences->intValue("nightShiftEndHour", 0), 6);
  // From 7 to 6 crosses midnight and leaves only hour 6 light, so the status turns active at hour
  // 7.
  home.preferences->setInt("nightShiftStartHour", 7);
  EXPECT_EQ(pane.find<QComboBox>("startHourPicker")->currentText(), "7:00 AM");
  EXPECT_EQ(pane.text("statusTitle"), "Night Shift is active");
  EXPECT_EQ(pane.text("statusDescription"), "Light appearance returns at 6:00 AM.");
  EXPECT_EQ(pane.find<SymbolTile>("statusIcon")->symbol(), "moon.stars.fill");
  EXPECT_EQ(pane.find<SymbolTile>("statusIcon")->symbolColour(), SystemColors::indigo);

  click(pane.find<QCheckBox>("alwaysOnToggle"));
  EXPECT_EQ(pane.text("statusTitle"), "Night Shift is always on");
  EXPECT_EQ(pane.text("statusDescription"),
            "Quorvex will remain in its dark appearance until Always On is disabled.");
  EXPECT_FALSE(pane.find<QWidget>("scheduleCard")->isEnabled());
  EXPECT_DOUBLE_EQ(pane.opacity("scheduleCard"), NightShiftSettingsView::dimmedOpacity);

  // Switching off keeps Always On and the hours.
  click(pane.find<QCheckBox>("enabledToggle"));
  EXPECT_TRUE(pane.find<QCheckBox>("alwaysOnToggle")->isChecked());
  EXPECT_TRUE(home.preferences->boolValue("nightShiftAlwaysOn", false));
  EXPECT_EQ(home.preferences->intValue("nightShiftStartHour", 0), 7);
  EXPECT_EQ(pane.text("statusTitle"), "Night Shift is off");
}

} // namespace
