#include "platform/BootClockTimer.h"

#include <QSocketNotifier>
#include <QtGlobal>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/timerfd.h>
#include <unistd.h>

BootClockTimer::BootClockTimer(QObject *parent) : QObject(parent) {
  fd_ = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd_ < 0) {
    qWarning("BootClockTimer: no boot-clock timer could be made: %s", std::strerror(errno));
    return;
  }
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &BootClockTimer::expired);
}

BootClockTimer::~BootClockTimer() {
  if (fd_ >= 0) {
    delete notifier_;
    ::close(fd_);
  }
}

void BootClockTimer::arm(std::chrono::nanoseconds delay) {
  if (fd_ < 0)
    return;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(delay);
  itimerspec setting{};
  setting.it_value.tv_sec = seconds.count();
  setting.it_value.tv_nsec = (delay - seconds).count();
  // Setting the timer also clears an expiry not yet read, so a stopped or restarted wait
  // cannot report the earlier one.
  if (timerfd_settime(fd_, 0, &setting, nullptr) != 0)
    qWarning("BootClockTimer: the timer could not be set: %s", std::strerror(errno));
}

void BootClockTimer::start(std::chrono::milliseconds interval) {
  active_ = true;
  // A zero time disarms a timerfd: the shortest wait stands for "at once".
  arm(interval > std::chrono::milliseconds::zero() ? std::chrono::nanoseconds(interval)
                                                   : std::chrono::nanoseconds(1));
}

void BootClockTimer::stop() {
  active_ = false;
  arm(std::chrono::nanoseconds::zero());
}

void BootClockTimer::expired() {
  std::uint64_t expirations = 0;
  // Nothing to read: the wait was stopped or restarted after the expiry was signalled.
  if (::read(fd_, &expirations, sizeof expirations) != sizeof expirations || expirations == 0)
    return;
  if (!active_)
    return;
  active_ = false;
  emit timeout();
}
