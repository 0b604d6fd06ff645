#pragma once

#include <QObject>
#include <chrono>
#include <functional>

// What still has words to write when the application quits, such as a stream's close: each
// connection begins its leave when the application is about to quit and says when it ended, and
// the quit waits for all of them together once the application's event loop has ended, within
// one bound, so that a server that takes no more bytes holds the quit only that long and several
// accounts do not add up their waits.
class QuitDrain : public QObject {
  Q_OBJECT

public:
  static constexpr std::chrono::milliseconds bound{1000};

  static QuitDrain &shared();

  // A leave has begun: call what this returns once it has ended (again, it does nothing).
  std::function<void()> begin();
  int pending() const { return pending_; }

  // Runs the event loop until every leave begun has ended, or `within` has passed. Called after
  // the application's event loop has ended (after exec()), never from inside it.
  void finish(std::chrono::milliseconds within = bound);
  // The application's run: its event loop until it quits, then the shared drain's finish().
  // Returns what the event loop returned.
  static int runApplication();

signals:
  void drained();
  // finish() has returned from its wait, whether every leave ended or not.
  void finished();

private:
  int pending_ = 0;
};
