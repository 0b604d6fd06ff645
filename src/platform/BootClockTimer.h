#pragma once

#include <QObject>
#include <chrono>

class QSocketNotifier;

// A single-shot timer on the boot clock, which keeps counting while the computer sleeps: a
// wait of 40 s that spans a suspend ends on waking when 40 s have passed in all, where a
// QTimer would wait 40 s more of waking time. Runs on the thread's event loop like a QTimer.
class BootClockTimer : public QObject {
  Q_OBJECT
public:
  explicit BootClockTimer(QObject *parent = nullptr);
  ~BootClockTimer() override;

  // Starts or restarts the wait; timeout() follows once, after the interval (at once for an
  // interval of zero or less).
  void start(std::chrono::milliseconds interval);
  // Cancels the wait: no timeout() follows, even when the interval has already passed.
  void stop();
  bool isActive() const { return active_; }

signals:
  void timeout();

private:
  void expired();
  void arm(std::chrono::nanoseconds delay);

  int fd_ = -1;
  QSocketNotifier *notifier_ = nullptr;
  bool active_ = false;
};
