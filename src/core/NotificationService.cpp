/*
 * Shows a notification for a chat and leads a click on it back to that chat. The reply to a shown
 * notification files its server id with the chat; the server's later signals are matched by that
 * id. An activation token is held until its click arrives, and a click then raises the application
 * and posts the chat to open. Both tables drop an id when its notification closes and are emptied
 * when the server changes.
 */
#include "core/NotificationService.h"

#include "platform/ActivationToken.h"
#include "platform/AppEvents.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QUuid>

NotificationService &NotificationService::shared() {
  // Never deleted, so no destructor runs for it while the process exits.
  static NotificationService *instance = new NotificationService();
  return *instance;
}

NotificationService::NotificationService(const QDBusConnection &connection, QObject *parent)
    : QObject(parent), activateApplication(&raiseMainWindows),
      activateWithToken(&ActivationToken::activateWith), m_notifications(connection) {
  connect(&m_notifications, &DesktopNotifications::actionInvoked, this,
          &NotificationService::actionInvoked);
  connect(&m_notifications, &DesktopNotifications::activationTokenReceived, this,
          &NotificationService::activationTokenReceived);
  connect(&m_notifications, &DesktopNotifications::notificationClosed, this,
          [this](uint serverID, uint) {
            m_issued.remove(serverID);
            m_tokens.remove(serverID);
          });
  // A new server numbers its notifications afresh; our old ids could name someone else's.
  connect(&m_notifications, &DesktopNotifications::serverChanged, this, [this] {
    m_issued.clear();
    m_tokens.clear();
  });
}

void NotificationService::configure() {
  m_notifications.queryCapabilities();
}

void NotificationService::notify(const QString &title, const QString &body, const QString &chatID) {
  if (!m_notifications.canReachServer())
    return;
  // Chat "42" gives "telegram-message-42-" and an upper-case UUID, so two notifications of one
  // chat still differ.
  const QString identifier = QLatin1String(identifierPrefix) + chatID + QLatin1Char('-') +
                             QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  DesktopNotifications::Notification notification;
  notification.applicationName = QLatin1String(applicationName);
  notification.summary = title;
  notification.body = body;
  // The list alternates key and label: two actions, both labelled "Open".
  notification.actions = {QLatin1String(defaultAction), QLatin1String(openActionLabel),
                          QLatin1String(openAction), QLatin1String(openActionLabel)};
  notification.hints.insert(QLatin1String(suppressSoundHint), true);
  // The reply may come after this object is gone; the guarded pointer is then null and nothing is
  // stored.
  QPointer<NotificationService> self(this);
  m_notifications.show(notification, [self, identifier, chatID](uint serverID) {
    if (self)
      self->m_issued.insert(serverID, Issued{identifier, chatID});
  });
}

std::optional<NotificationService::Issued> NotificationService::issued(uint serverID) const {
  const auto found = m_issued.constFind(serverID);
  if (found == m_issued.constEnd())
    return std::nullopt;
  return *found;
}

void NotificationService::activationTokenReceived(uint serverID, const QString &token) {
  // Depends on the token coming before its click: one that comes later waits in the table until
  // another click takes it or the notification closes.
  if (m_issued.contains(serverID) && ActivationToken::acceptable(token))
    m_tokens.insert(serverID, token);
}

void NotificationService::actionInvoked(uint serverID, const QString &actionKey) {
  // The token belongs to this click whatever it asks for; a later click brings its own.
  const QString token = m_tokens.take(serverID);
  if (actionKey != QLatin1String(defaultAction) && actionKey != QLatin1String(openAction))
    return;
  // The entry is read, not taken: it stays until the notification closes, so a second click still
  // finds its chat.
  const auto found = m_issued.constFind(serverID);
  if (found == m_issued.constEnd())
    return;
  // Copied, since the entry may be removed before the queued call runs.
  const QString chatID = found->chatID;
  // Leave the bus library's delivery before the window and the chat list react.
  QMetaObject::invokeMethod(
      this,
      [this, chatID, token] {
        // An empty function would throw when called; without one the chat is still opened.
        if (activateWithToken)
          activateWithToken(token, activateApplication);
        AppEvents::shared().postOpenTelegramChat(chatID);
      },
      Qt::QueuedConnection);
}

void NotificationService::raiseMainWindows() {
  for (QWidget *widget : QApplication::topLevelWidgets()) {
    auto *window = qobject_cast<QMainWindow *>(widget);
    if (!window || !window->isVisible())
      continue;
    // Only the minimized bit is cleared, so a maximized window that was minimized comes back
    // maximized. Qt counts a minimized window as visible, so the check above lets it through;
    // hidden windows stay hidden.
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->raise();
    window->activateWindow();
  }
}
