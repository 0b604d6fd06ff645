#include "platform/SystemWakeMonitor.h"
#include "support/TestSupport.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// Counts every PrepareForSleep on the bus, whoever sends it.
class SleepSignalCounter : public QObject {
  Q_OBJECT
public:
  int seen = 0;
public slots:
  void count(bool) { ++seen; }
};

QDBusMessage prepareForSleep(bool sleeping) {
  QDBusMessage message = QDBusMessage::createSignal(QLatin1String(SystemWakeMonitor::path),
                                                    QLatin1String(SystemWakeMonitor::interface),
                                                    QLatin1String(SystemWakeMonitor::signalName));
  message << sleeping;
  return message;
}

// A connection of its own on the session bus of scripts/test-env, gone with the object.
struct Peer {
  QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
  QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
  ~Peer() { QDBusConnection::disconnectFromBus(name); }
  // A round trip: every message sent before has reached the bus.
  void flush() { connection.interface()->isServiceRegistered(name); }
};

} // namespace

TEST(SystemWakeMonitor, ReportsWakingAnnouncedByTheLoginManagerOnly) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  ASSERT_TRUE(bus.isConnected());
  Peer loginManager, impostor;
  ASSERT_TRUE(loginManager.connection.registerService(QLatin1String(SystemWakeMonitor::service)));

  SystemWakeMonitor monitor(bus);
  QSignalSpy woke(&monitor, &SystemWakeMonitor::woke);
  SleepSignalCounter counter;
  ASSERT_TRUE(bus.connect(QString(), QLatin1String(SystemWakeMonitor::path),
                          QLatin1String(SystemWakeMonitor::interface),
                          QLatin1String(SystemWakeMonitor::signalName), &counter,
                          SLOT(count(bool))));

  ASSERT_TRUE(impostor.connection.send(prepareForSleep(false)));
  impostor.flush();
  ASSERT_TRUE(loginManager.connection.send(prepareForSleep(true)));
  ASSERT_TRUE(loginManager.connection.send(prepareForSleep(false)));

  // The counter shares the monitor's connection, which hands it each signal in turn: once it
  // has seen all three, so has the monitor.
  ASSERT_TRUE(testsupport::waitUntil([&] { return counter.seen == 3; }));
  EXPECT_EQ(woke.count(), 1);
  loginManager.connection.unregisterService(QLatin1String(SystemWakeMonitor::service));
}

#include "SystemWakeMonitorTest.moc"
