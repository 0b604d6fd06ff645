#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

// A client of the desktop's notification server (org.freedesktop.Notifications). Every call is
// asynchronous: the server may live anywhere, even on this thread in tests. Bodies are always
// given as plain text and escaped when the server would read them as markup.
class DesktopNotifications : public QObject {
  Q_OBJECT
public:
  static constexpr auto serviceName = "org.freedesktop.Notifications";
  static constexpr auto objectPath = "/org/freedesktop/Notifications";
  static constexpr auto interfaceName = "org.freedesktop.Notifications";
  static constexpr auto bodyMarkupCapability = "body-markup";

  struct Notification {
    QString applicationName;
    QString summary;
    QString body; // plain text
    // Pairs of action key and visible label.
    QStringList actions;
    QVariantMap hints;
  };

  explicit DesktopNotifications(const QDBusConnection &connection = QDBusConnection::sessionBus(),
                                QObject *parent = nullptr);
  ~DesktopNotifications() override;

  // Asks the server what it supports; the answer arrives later. Absent until then.
  void queryCapabilities();
  std::optional<QStringList> capabilities() const { return m_capabilities; }

  // Sends the notification; `issued` receives the id the server gave it. Until the server's
  // capabilities are known the notification waits for them, so that its body is escaped right.
  void show(const Notification &notification, std::function<void(uint id)> issued = {});
  // False without a bus: nothing shown then reaches anyone.
  bool canReachServer() const { return m_connection.isConnected(); }

  // The body as the server should receive it. Without a known answer the body is escaped:
  // showing "&lt;" by mistake is better than letting a message's text act as markup.
  static QString bodyForServer(const QString &plainBody,
                               const std::optional<QStringList> &capabilities);

signals:
  void capabilitiesChanged();
  // Broadcast by the server for every client's notifications: check that the id is yours.
  void actionInvoked(uint id, const QString &actionKey);
  // Sent by servers that speak xdg-activation just before the "ActionInvoked" of the same
  // click: the token that lets the clicked app bring its window forward on Wayland.
  void activationTokenReceived(uint id, const QString &token);
  void notificationClosed(uint id, uint reason);
  // Another process now owns the server name (or nobody does): ids issued earlier are void.
  void serverChanged();

private slots:
  void onActionInvoked(uint id, const QString &actionKey);
  void onActivationToken(uint id, const QString &token);
  void onNotificationClosed(uint id, uint reason);

private:
  struct Pending {
    Notification notification;
    std::function<void(uint)> issued;
  };
  void capabilitiesAnswered(QDBusPendingCallWatcher *watcher);
  void send(const Pending &pending);

  QDBusConnection m_connection;
  QDBusServiceWatcher *m_serverWatcher = nullptr;
  std::optional<QStringList> m_capabilities;
  bool m_capabilitiesRequested = false;
  QList<Pending> m_waiting;
};
