#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

namespace testsupport {

// A desktop notification server owned by the test: it takes org.freedesktop.Notifications on
// the session bus over a connection of its own (so the code under test talks to a real peer),
// records what it is asked to show, and emits the server's signals on demand.
class FakeNotificationServer : public QObject {
  Q_OBJECT
public:
  struct NotifyCall {
    QString applicationName;
    uint replacesID = 0;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
    uint assignedID = 0;
  };

  explicit FakeNotificationServer(QStringList capabilities = {QStringLiteral("actions"),
                                                              QStringLiteral("body")});
  ~FakeNotificationServer() override;

  // False when there is no session bus or the name is taken.
  bool isRegistered() const { return m_registered; }

  QList<NotifyCall> notifyCalls;
  int capabilityQueries = 0;
  QStringList capabilities;

  void emitActionInvoked(uint id, const QString &actionKey);
  // A click as a server that speaks xdg-activation reports it: the token, then the action.
  void emitActivationToken(uint id, const QString &token);
  void emitClickWithToken(uint id, const QString &actionKey, const QString &token);
  void emitNotificationClosed(uint id, uint reason);

  // Handlers of the exported interface.
  uint notify(const NotifyCall &call);
  void close(uint id);

private:
  QString m_connectionName;
  std::unique_ptr<QDBusConnection> m_connection;
  QObject *m_exported = nullptr;
  bool m_registered = false;
  uint m_nextID = 1;
};

} // namespace testsupport
