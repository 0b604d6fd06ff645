#include "platform/SystemWakeMonitor.h"

#include <QDBusError>

SystemWakeMonitor::SystemWakeMonitor(QDBusConnection bus, QObject *parent) : QObject(parent) {
  // Naming the service makes the bus deliver the signal only from the name's owner.
  if (!bus.connect(QLatin1String(service), QLatin1String(path), QLatin1String(interface),
                   QLatin1String(signalName), this, SLOT(prepareForSleep(bool))))
    qInfo("SystemWakeMonitor: waking from sleep cannot be followed: %s",
          qPrintable(bus.lastError().message()));
}

void SystemWakeMonitor::prepareForSleep(bool sleeping) {
  if (!sleeping)
    emit woke();
}
