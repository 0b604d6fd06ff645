#include "platform/DesktopNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace {
// Let the server choose how long a notification stays.
constexpr int serverDefaultTimeout = -1;
constexpr auto actionInvokedSignal = "ActionInvoked";
constexpr auto activationTokenSignal = "ActivationToken";
constexpr auto notificationClosedSignal = "NotificationClosed";
} // namespace

DesktopNotifications::DesktopNotifications(const QDBusConnection &connection, QObject *parent)
    : QObject(parent), m_connection(connection) {
  const QString service = QLatin1String(serviceName);
  // Filtering by the well-known name makes the bus library accept these signals only from the
  // name's current owner, not from any peer that sends a look-alike.
  m_connection.connect(service, QLatin1String(objectPath), QLatin1String(interfaceName),
                       QLatin1String(actionInvokedSignal), this,
                       SLOT(onActionInvoked(uint, QString)));
  m_connection.connect(service, QLatin1String(objectPath), QLatin1String(interfaceName),
                       QLatin1String(activationTokenSignal), this,
                       SLOT(onActivationToken(uint, QString)));
  m_connection.connect(service, QLatin1String(objectPath), QLatin1String(interfaceName),
                       QLatin1String(notificationClosedSignal), this,
                       SLOT(onNotificationClosed(uint, uint)));
  m_serverWatcher = new QDBusServiceWatcher(service, m_connection,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(m_serverWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
    m_capabilities.reset();
    emit serverChanged();
  });
}

DesktopNotifications::~DesktopNotifications() {
  const QString service = QLatin1String(serviceName);
  m_connection.disconnect(service, QLatin1String(objectPath), QLatin1String(interfaceName),
                          QLatin1String(actionInvokedSignal), this,
                          SLOT(onActionInvoked(uint, QString)));
  m_connection.disconnect(service, QLatin1String(objectPath), QLatin1String(interfaceName),
                          QLatin1String(activationTokenSignal), this,
                          SLOT(onActivationToken(uint, QString)));
  m_connection.disconnect(service, QLatin1String(objectPath), QLatin1String(interfaceName),
                          QLatin1String(notificationClosedSignal), this,
                          SLOT(onNotificationClosed(uint, uint)));
}

void DesktopNotifications::queryCapabilities() {
  if (m_capabilitiesRequested)
    return;
  m_capabilitiesRequested = true;
  if (!canReachServer()) {
    // No bus, so no answer will ever come: answer "unknown" on the next turn ourselves, or the
    // request would stay open and every notification would wait behind it for good.
    QMetaObject::invokeMethod(
        this,
        [this] {
          m_capabilitiesRequested = false;
          emit capabilitiesChanged();
        },
        Qt::QueuedConnection);
    return;
  }
  const QDBusMessage call = QDBusMessage::createMethodCall(
      QLatin1String(serviceName), QLatin1String(objectPath), QLatin1String(interfaceName),
      QStringLiteral("GetCapabilities"));
  auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          &DesktopNotifications::capabilitiesAnswered);
}

void DesktopNotifications::capabilitiesAnswered(QDBusPendingCallWatcher *watcher) {
  watcher->deleteLater();
  m_capabilitiesRequested = false;
  const QDBusPendingReply<QStringList> reply = *watcher;
  if (reply.isValid())
    m_capabilities = reply.value();
  emit capabilitiesChanged();
  // Sent even when the server did not answer: the body then goes out escaped.
  const QList<Pending> waiting = std::exchange(m_waiting, {});
  for (const Pending &pending : waiting)
    send(pending);
}

void DesktopNotifications::show(const Notification &notification,
                                std::function<void(uint id)> issued) {
  // Without a bus no server can show it: kept, it would only pile up.
  if (!canReachServer())
    return;
  Pending pending{notification, std::move(issued)};
  if (m_capabilities) {
    send(pending);
    return;
  }
  m_waiting.append(std::move(pending));
  queryCapabilities();
}

QString DesktopNotifications::bodyForServer(const QString &plainBody,
                                            const std::optional<QStringList> &capabilities) {
  if (capabilities && !capabilities->contains(QLatin1String(bodyMarkupCapability)))
    return plainBody;
  return plainBody.toHtmlEscaped();
}

void DesktopNotifications::send(const Pending &pending) {
  const Notification &n = pending.notification;
  QDBusMessage call =
      QDBusMessage::createMethodCall(QLatin1String(serviceName), QLatin1String(objectPath),
                                     QLatin1String(interfaceName), QStringLiteral("Notify"));
  call << n.applicationName << uint(0) << QString() << n.summary
       << bodyForServer(n.body, m_capabilities) << n.actions << n.hints << serverDefaultTimeout;
  auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [issued = pending.issued](QDBusPendingCallWatcher *finished) {
            finished->deleteLater();
            const QDBusPendingReply<uint> reply = *finished;
            if (reply.isValid() && issued)
              issued(reply.value());
          });
}

void DesktopNotifications::onActionInvoked(uint id, const QString &actionKey) {
  emit actionInvoked(id, actionKey);
}

void DesktopNotifications::onActivationToken(uint id, const QString &token) {
  emit activationTokenReceived(id, token);
}

void DesktopNotifications::onNotificationClosed(uint id, uint reason) {
  emit notificationClosed(id, reason);
}
