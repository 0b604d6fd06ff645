#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

// Work the start can leave for later (encoding the loaded histories and writing them back)
// waits while the window makes its first screen: until the window shows its first transcript,
// or `longestHold` after the hold began when no transcript comes. Nothing waits unless the hold
// was begun (the app does as it starts; tests and tools never do), and a save asked for at once
// (quitting) never waits for it.
class StartupHold : public QObject {
  Q_OBJECT
public:
  static constexpr std::chrono::milliseconds longestHold{3000};

  // The app's one hold.
  static StartupHold &shared();

  // Holds work from now until end(), or `longest` from now.
  void begin(std::chrono::milliseconds longest = longestHold);
  // The window's first transcript is on screen: the held work runs. Again, or without a hold,
  // nothing happens.
  void end();
  bool holding() const { return holding_; }

signals:
  void ended();

private:
  bool holding_ = false;
  QTimer longest_;
};

// One owner's work waiting for the app's hold: asked again while it waits, it is queued once.
// Held as a member of `context`, the owner.
class StartupHoldWait {
public:
  // False when nothing is held; else true, and `resume` runs once the hold ends (however often
  // this was asked meanwhile), unless `context` is gone by then.
  bool holds(QObject *context, std::function<void()> resume);

private:
  bool waiting_ = false;
};
