/*
 * Decides from the stored settings and an hour whether the dark appearance is in force, and words
 * the result. Settings are read in one go from the preferences, and the hour comes from a clock
 * that the caller hands in. The two status texts test off and always on before the schedule, in
 * the same order as the rule itself, so the texts and the appearance agree for the same settings
 * and hour. No state is kept between calls.
 */
#include "preferences/NightShift.h"

#include "platform/Preferences.h"

#include <QTime>

namespace NightShift {

namespace {
// A fixed pattern, not the locale's own: hour without a leading zero, ":00", the day period as
// the locale writes it.
constexpr auto nightShiftHourPattern = "h:00 aP";
constexpr int nightShiftHoursPerDay = 24;
} // namespace

// The values fill the struct by position, so their order must match the field order: swapping the
// two hours would still compile.
Settings Settings::read(const Preferences &preferences) {
  return {preferences.boolValue(QLatin1String(enabledKey), defaultEnabled),
          preferences.boolValue(QLatin1String(alwaysOnKey), defaultAlwaysOn),
          int(preferences.intValue(QLatin1String(startHourKey), defaultStartHour)),
          int(preferences.intValue(QLatin1String(endHourKey), defaultEndHour))};
}

// Only the time is a function, asked anew on each use; the zone and locale are values taken when
// the clock is made.
Clock Clock::system() {
  return {[] { return QDateTime::currentDateTimeUtc(); }, QTimeZone::systemTimeZone(), QLocale()};
}

// The instant is converted before its hour is taken: 18:30 UTC is hour 20 in a zone two hours
// ahead.
int Clock::hour() const {
  return now().toTimeZone(zone).time().hour();
}

bool isActiveAt(const Settings &settings, int hour) {
  if (!settings.enabled)
    return false;
  if (settings.alwaysOn)
    return true;
  const int start = settings.startHour;
  const int end = settings.endHour;
  // The last return gives the same answer for equal hours, as every hour is either at or after 8
  // or before 8; the case is spelled out here.
  if (start == end)
    return true;
  // Within one day: 9 to 17 includes 9 and 16 but not 17.
  if (start < end)
    return start <= hour && hour < end;
  // Across midnight either side suffices: with 19 to 7, hour 23 passes the first test and 3 the
  // second, while 7 and 12 fail both.
  return hour >= start || hour < end;
}

bool isActiveNow(const Settings &settings, const Clock &clock) {
  return isActiveAt(settings, clock.hour());
}

// The remainder of a negative number is negative in C++, hence the added day: -1 gives 23 ("11:00
// PM") and 25 gives 1 ("1:00 AM"). QTime needs an hour from 0 to 23.
QString hourLabel(int hour, const QLocale &locale) {
  // An hour outside the day (a stored value written by hand) still gets a label.
  const int inDay =
      ((hour % nightShiftHoursPerDay) + nightShiftHoursPerDay) % nightShiftHoursPerDay;
  return locale.toString(QTime(inDay, 0), QLatin1String(nightShiftHourPattern));
}

QString statusTitle(const Settings &settings, int hour) {
  if (!settings.enabled)
    return QObject::tr("Night Shift is off");
  if (settings.alwaysOn)
    return QObject::tr("Night Shift is always on");
  if (isActiveAt(settings, hour))
    return QObject::tr("Night Shift is active");
  return QObject::tr("Night Shift is scheduled");
}

QString statusDescription(const Settings &settings, int hour, const QLocale &locale) {
  if (!settings.enabled)
    return QObject::tr("Quorvex will remain in its light appearance.");
  if (settings.alwaysOn)
    return QObject::tr("Quorvex will remain in its dark appearance until Always On is disabled.");
  if (isActiveAt(settings, hour))
    return QObject::tr("Light appearance returns at ") + hourLabel(settings.endHour, locale) +
           QLatin1Char('.');
  return QObject::tr("Dark appearance begins at ") + hourLabel(settings.startHour, locale) +
         QLatin1Char('.');
}

} // namespace NightShift
