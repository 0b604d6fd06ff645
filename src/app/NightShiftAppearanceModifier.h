#pragma once

#include <QObject>
#include <functional>

class Preferences;
class QTimer;

// Gives the whole application its dark look while night shift is in force and the light look
// otherwise, never the desktop's own choice. Looks again when it starts, whenever one of the four
// night-shift preferences is written and every minute; every look sets the application's
// palette. The transcript and other painting code follow isActive.
class NightShiftAppearanceModifier : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)
public:
  static constexpr int recheckIntervalMs = 60 * 1000;

  // Whether night shift is in force at the given hour (0 to 23) of the user's day, from the
  // stored night-shift preferences.
  using Rule = std::function<bool(const Preferences &preferences, int hour)>;
  using HourSource = std::function<int()>;

  // Night shift's own rule over the four stored preferences (the one the Night Shift pane shows).
  static bool storedSchedule(const Preferences &preferences, int hour);
  // The hour of the local time now.
  static int currentHour();

  // recheckInterval is shortened by tests only.
  explicit NightShiftAppearanceModifier(Preferences &preferences, Rule rule = storedSchedule,
                                        HourSource hour = currentHour,
                                        int recheckInterval = recheckIntervalMs,
                                        QObject *parent = nullptr);

  bool isActive() const { return isActive_; }
  // Looks at once and then every minute.
  void start();
  void updateAppearance();

signals:
  // After every look, changed or not.
  void isActiveChanged();

private:
  Preferences &preferences_;
  Rule rule_;
  HourSource hour_;
  QTimer *timer_;
  bool isActive_ = false;
};
