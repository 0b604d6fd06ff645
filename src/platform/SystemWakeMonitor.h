#pragma once

#include <QDBusConnection>
#include <QObject>

// Tells when the computer has woken from sleep, as the login manager announces it on the
// system bus (PrepareForSleep(false)). Only the login manager itself is listened to: another
// peer on the bus sending a look-alike signal is ignored. Without a system bus (or login
// manager) it never reports.
class SystemWakeMonitor : public QObject {
  Q_OBJECT
public:
  static constexpr auto service = "org.freedesktop.login1";
  static constexpr auto path = "/org/freedesktop/login1";
  static constexpr auto interface = "org.freedesktop.login1.Manager";
  static constexpr auto signalName = "PrepareForSleep";

  // The application passes the system bus; tests a bus of their own.
  explicit SystemWakeMonitor(QDBusConnection bus = QDBusConnection::systemBus(),
                             QObject *parent = nullptr);

signals:
  void woke();

private slots:
  void prepareForSleep(bool sleeping);
};
