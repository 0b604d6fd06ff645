#include "support/FakeNotificationServer.h"
#include "platform/DesktopNotifications.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QUuid>

namespace {

// The names the client under test speaks to.
constexpr auto serviceName = DesktopNotifications::serviceName;
constexpr auto objectPath = DesktopNotifications::objectPath;
constexpr auto interfaceName = DesktopNotifications::interfaceName;

} // namespace

namespace testsupport {

// The object exported on the bus: only the server's methods, nothing of the test's helpers.
class FakeNotificationBusObject : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
  explicit FakeNotificationBusObject(FakeNotificationServer *server) : m_server(server) {}

public slots:
  QStringList GetCapabilities() {
    if (fromThisProcess())
      ++m_server->capabilityQueries;
    return m_server->capabilities;
  }
  uint Notify(const QString &applicationName, uint replacesID, const QString &icon,
              const QString &summary, const QString &body, const QStringList &actions,
              const QVariantMap &hints, int expireTimeout) {
    // ctest runs test processes side by side on one bus: a notification another process posts
    // while this server owns the name is answered but not recorded, so that it never shows up
    // among this test's calls.
    if (!fromThisProcess())
      return 0x7fffffffu;
    return m_server->notify(FakeNotificationServer::NotifyCall{
        applicationName, replacesID, icon, summary, body, actions, hints, expireTimeout, 0});
  }
  void CloseNotification(uint id) { m_server->close(id); }
  QString GetServerInformation(QString &vendor, QString &version, QString &specVersion) {
    vendor = QStringLiteral("Quorvex tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake-notification-server");
  }

private:
  bool fromThisProcess() const {
    if (!calledFromDBus())
      return true;
    const auto pid = connection().interface()->servicePid(message().service());
    return pid.isValid() && qint64(pid.value()) == QCoreApplication::applicationPid();
  }

  FakeNotificationServer *m_server;
};

FakeNotificationServer::FakeNotificationServer(QStringList offered)
    : capabilities(std::move(offered)),
      m_connectionName(QStringLiteral("fake-notifications-") +
                       QUuid::createUuid().toString(QUuid::WithoutBraces)) {
  m_connection = std::make_unique<QDBusConnection>(
      QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName));
  if (!m_connection->isConnected())
    return;
  m_exported = new FakeNotificationBusObject(this);
  m_exported->setParent(this);
  if (!m_connection->registerObject(QLatin1String(objectPath), m_exported,
                                    QDBusConnection::ExportAllSlots))
    return;
  // ctest runs test processes side by side on one private bus and only one can own the name
  // at a time: queue for it and wait until the owner before us has gone. Outside the test
  // environment the owner is the desktop's own server, which is never waited out.
  QDBusConnectionInterface *bus = m_connection->interface();
  const QString name = QLatin1String(serviceName);
  const auto reply = bus->registerService(name, QDBusConnectionInterface::QueueService,
                                          QDBusConnectionInterface::DontAllowReplacement);
  if (!reply.isValid())
    return;
  m_registered = testsupport::waitUntil(
      [&] { return bus->serviceOwner(name).value() == m_connection->baseService(); },
      qEnvironmentVariableIsSet("QUORVEX_TEST_SANDBOX") ? 60000 : 0);
}

FakeNotificationServer::~FakeNotificationServer() {
  if (m_connection->isConnected()) {
    m_connection->unregisterService(QLatin1String(serviceName));
    m_connection->unregisterObject(QLatin1String(objectPath));
  }
  m_connection.reset();
  QDBusConnection::disconnectFromBus(m_connectionName);
}

uint FakeNotificationServer::notify(const NotifyCall &call) {
  NotifyCall recorded = call;
  recorded.assignedID = call.replacesID != 0 ? call.replacesID : m_nextID++;
  notifyCalls.append(recorded);
  return recorded.assignedID;
}

void FakeNotificationServer::close(uint id) {
  emitNotificationClosed(id, 3);
}

void FakeNotificationServer::emitActionInvoked(uint id, const QString &actionKey) {
  QDBusMessage signal = QDBusMessage::createSignal(
      QLatin1String(objectPath), QLatin1String(interfaceName), QStringLiteral("ActionInvoked"));
  signal << id << actionKey;
  m_connection->send(signal);
}

void FakeNotificationServer::emitActivationToken(uint id, const QString &token) {
  QDBusMessage signal = QDBusMessage::createSignal(
      QLatin1String(objectPath), QLatin1String(interfaceName), QStringLiteral("ActivationToken"));
  signal << id << token;
  m_connection->send(signal);
}

void FakeNotificationServer::emitClickWithToken(uint id, const QString &actionKey,
                                                const QString &token) {
  emitActivationToken(id, token);
  emitActionInvoked(id, actionKey);
}

void FakeNotificationServer::emitNotificationClosed(uint id, uint reason) {
  QDBusMessage signal =
      QDBusMessage::createSignal(QLatin1String(objectPath), QLatin1String(interfaceName),
                                 QStringLiteral("NotificationClosed"));
  signal << id << reason;
  m_connection->send(signal);
}

} // namespace testsupport

#include "FakeNotificationServer.moc"
