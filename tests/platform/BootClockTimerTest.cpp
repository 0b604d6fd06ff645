#include "platform/BootClockTimer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <time.h>

using namespace std::chrono_literals;

namespace {

// How many timers of this process count on the boot clock, from the kernel's view of its
// descriptors.
int bootClockTimers() {
  int count = 0;
  const QDir fdinfo(QStringLiteral("/proc/self/fdinfo"));
  for (const QString &name : fdinfo.entryList(QDir::Files)) {
    QFile file(fdinfo.filePath(name));
    if (file.open(QIODevice::ReadOnly) &&
        file.readAll().contains("clockid: " + QByteArray::number(CLOCK_BOOTTIME) + "\n"))
      ++count;
  }
  return count;
}

// Lets the interval pass without returning to the event loop, so that the timers expire and
// are not yet told.
void passWithoutTellingTimers(std::chrono::milliseconds interval) {
  QDeadlineTimer deadline(interval);
  while (!deadline.hasExpired()) {
  }
}

} // namespace

TEST(BootClockTimer, CountsOnTheClockThatRunsThroughSleep) {
  const int before = bootClockTimers();
  BootClockTimer timer;
  EXPECT_EQ(bootClockTimers(), before + 1);
}

TEST(BootClockTimer, FiresOnceAfterTheInterval) {
  BootClockTimer timer;
  QSignalSpy fired(&timer, &BootClockTimer::timeout);
  EXPECT_FALSE(timer.isActive());
  QElapsedTimer clock;
  clock.start();
  timer.start(30ms);
  EXPECT_TRUE(timer.isActive());
  ASSERT_TRUE(fired.wait(5000));
  EXPECT_GE(clock.elapsed(), 30);
  EXPECT_FALSE(timer.isActive());

  // Single shot: a later, longer timer ends without a second report.
  BootClockTimer later;
  QSignalSpy laterFired(&later, &BootClockTimer::timeout);
  later.start(60ms);
  ASSERT_TRUE(laterFired.wait(5000));
  EXPECT_EQ(fired.count(), 1);
}

TEST(BootClockTimer, AnIntervalOfZeroFiresAtOnce) {
  BootClockTimer timer;
  QSignalSpy fired(&timer, &BootClockTimer::timeout);
  timer.start(0ms);
  ASSERT_TRUE(fired.wait(5000));
  timer.start(-5ms);
  ASSERT_TRUE(fired.wait(5000));
  EXPECT_EQ(fired.count(), 2);
}

TEST(BootClockTimer, StopAndRestartSupersedeAnExpiryNotYetReported) {
  BootClockTimer stopped, restarted, marker;
  QSignalSpy stoppedFired(&stopped, &BootClockTimer::timeout);
  QSignalSpy restartedFired(&restarted, &BootClockTimer::timeout);
  QSignalSpy markerFired(&marker, &BootClockTimer::timeout);
  stopped.start(1ms);
  restarted.start(1ms);
  passWithoutTellingTimers(20ms);
  stopped.stop();
  EXPECT_FALSE(stopped.isActive());
  restarted.start(10s);
  EXPECT_TRUE(restarted.isActive());

  marker.start(50ms);
  ASSERT_TRUE(markerFired.wait(5000));
  EXPECT_EQ(stoppedFired.count(), 0);
  EXPECT_EQ(restartedFired.count(), 0);
  EXPECT_TRUE(restarted.isActive());

  // A restart to a shorter interval fires at the new time, once.
  restarted.start(20ms);
  ASSERT_TRUE(restartedFired.wait(5000));
  marker.start(50ms);
  ASSERT_TRUE(markerFired.wait(5000));
  EXPECT_EQ(restartedFired.count(), 1);
}
