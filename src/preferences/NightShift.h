#pragma once

#include "platform/Preferences.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <functional>


// Night shift's one rule, used by the Night Shift pane and by the main window's appearance:
// whether the dark appearance is in force at an hour, and the texts that say so. The clock, the
// time zone and the locale are given, so that callers and tests choose them.
namespace NightShift {

inline constexpr auto enabledKey = PreferenceKeys::nightShiftEnabled;
inline constexpr auto alwaysOnKey = PreferenceKeys::nightShiftAlwaysOn;
inline constexpr auto startHourKey = PreferenceKeys::nightShiftStartHour;
inline constexpr auto endHourKey = PreferenceKeys::nightShiftEndHour;
inline constexpr bool defaultEnabled = false;
inline constexpr bool defaultAlwaysOn = false;
inline constexpr int defaultStartHour = 19;
inline constexpr int defaultEndHour = 7;

// The four preferences.
struct Settings {
  bool enabled = defaultEnabled;
  bool alwaysOn = defaultAlwaysOn;
  int startHour = defaultStartHour;
  int endHour = defaultEndHour;

  // Each read with its default.
  static Settings read(const Preferences &preferences);
  bool operator==(const Settings &) const = default;
};

// Where "now" comes from.
struct Clock {
  std::function<QDateTime()> now;
  QTimeZone zone;
  QLocale locale;

  // The system's clock, time zone and locale.
  static Clock system();
  // The hour (0 to 23) of now in the clock's time zone.
  int hour() const;
};

// Dark at hour h: never while off, always while always on; otherwise from the start hour up to,
// not including, the end hour, across midnight when the start is later; equal hours mean the
// whole day. The hours are used as stored, without checking.
bool isActiveAt(const Settings &settings, int hour);
bool isActiveNow(const Settings &settings, const Clock &clock);

// The hour as a 12-hour label with the locale's day-period marker ("7:00 PM"), also in a locale
// with a 24-hour clock.
QString hourLabel(int hour, const QLocale &locale);

// The status card's title and second line at the given hour.
QString statusTitle(const Settings &settings, int hour);
QString statusDescription(const Settings &settings, int hour, const QLocale &locale);

} // namespace NightShift
