/*
 * Sets the application's palette from a rule that is given the preferences and the hour. start
 * looks once and starts the timer; from then on each tick and each write of a watched key looks
 * again through updateAppearance.
 */
#include "app/NightShiftAppearance.h"

#include "app/AppPalettes.h"
#include "platform/Preferences.h"

#include <QDateTime>
#include <QTimer>

namespace {

constexpr const char *nightShiftKeys[] = {
    PreferenceKeys::nightShiftEnabled, PreferenceKeys::nightShiftAlwaysOn,
    PreferenceKeys::nightShiftStartHour, PreferenceKeys::nightShiftEndHour};

} // namespace

// The hour is ignored, and a switch that was never stored counts as off.
bool NightShiftAppearance::switchOnly(const Preferences &preferences, int) {
  return preferences.boolValue(QLatin1String(PreferenceKeys::nightShiftEnabled), false);
}

int NightShiftAppearance::currentHour() {
  return QTime::currentTime().hour();
}

NightShiftAppearance::NightShiftAppearance(Preferences &preferences, Rule rule, HourSource hour,
                                           int recheckInterval, QObject *parent)
    : QObject(parent), preferences_(preferences), rule_(std::move(rule)), hour_(std::move(hour)),
      timer_(new QTimer(this)) {
  timer_->setInterval(recheckInterval);
  connect(timer_, &QTimer::timeout, this, &NightShiftAppearance::updateAppearance);
  connect(&preferences_, &Preferences::changed, this, [this](const QString &key) {
    for (const char *watched : nightShiftKeys)
      if (key == QLatin1String(watched)) {
        // Until start has run the timer is idle, and a write to a watched key changes nothing.
        if (timer_->isActive())
          updateAppearance();
        return;
      }
  });
}

void NightShiftAppearance::start() {
  updateAppearance();
  timer_->start();
}

void NightShiftAppearance::updateAppearance() {
  // The state and the palette are set before the signal, so its receivers read the new values.
  isActive_ = rule_(preferences_, hour_());
  AppPalettes::apply(isActive_);
  emit isActiveChanged();
}
