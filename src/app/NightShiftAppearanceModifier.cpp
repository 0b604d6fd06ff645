/*
 * Decides between two palettes by applying a rule to the preferences and the current hour, both of
 * which can be replaced through the constructor. Nothing happens until start, which looks once
 * before the timer runs; ticks and watched preference writes then share updateAppearance.
 */
#include "app/NightShiftAppearanceModifier.h"

#include "app/AppPalettes.h"
#include "platform/Preferences.h"
#include "preferences/NightShift.h"

#include <QDateTime>
#include <QTimer>

namespace {

constexpr const char *nightShiftKeys[] = {
    PreferenceKeys::nightShiftEnabled, PreferenceKeys::nightShiftAlwaysOn,
    PreferenceKeys::nightShiftStartHour, PreferenceKeys::nightShiftEndHour};

} // namespace

// The settings are read anew on each call, so a changed start or end hour counts at the next look.
bool NightShiftAppearanceModifier::storedSchedule(const Preferences &preferences, int hour) {
  return NightShift::isActiveAt(NightShift::Settings::read(preferences), hour);
}

int NightShiftAppearanceModifier::currentHour() {
  return QTime::currentTime().hour();
}

NightShiftAppearanceModifier::NightShiftAppearanceModifier(Preferences &preferences, Rule rule,
                                                           HourSource hour, int recheckInterval,
                                                           QObject *parent)
    : QObject(parent), preferences_(preferences), rule_(std::move(rule)), hour_(std::move(hour)),
      timer_(new QTimer(this)) {
  timer_->setInterval(recheckInterval);
  connect(timer_, &QTimer::timeout, this, &NightShiftAppearanceModifier::updateAppearance);
  connect(&preferences_, &Preferences::changed, this, [this](const QString &key) {
    for (const char *watched : nightShiftKeys)
      if (key == QLatin1String(watched)) {
        // An active timer stands for "started": earlier writes are skipped, since start will read
        // the stored values itself.
        if (timer_->isActive())
          updateAppearance();
        return;
      }
  });
}

void NightShiftAppearanceModifier::start() {
  updateAppearance();
  timer_->start();
}

void NightShiftAppearanceModifier::updateAppearance() {
  // isActive_ and the palette come before the signal, so a slot that repaints finds both up to
  // date.
  isActive_ = rule_(preferences_, hour_());
  AppPalettes::apply(isActive_);
  emit isActiveChanged();
}
