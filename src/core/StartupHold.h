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
  // Runs `work` now when nothing is held, else once the hold ends, unless `context` is gone.
  void whenOver(QObject *context, std::function<void()> work);

signals:
  void ended();

private:
  bool holding_ = false;
  QTimer longest_;
};
