#pragma once

#include "platform/DesktopNotifications.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// Tells the user about new Telegram messages through the desktop's notification server and
// turns a click on one of them into "openTelegramChat" for its chat.
class NotificationService : public QObject {
  Q_OBJECT
public:
  static constexpr auto identifierPrefix = "telegram-message-";
  static constexpr auto applicationName = "Quorvex 5";
  static constexpr auto defaultAction = "default";
  // Some servers drop clicks on the notification body, so a visible button does the same.
  static constexpr auto openAction = "open";
  static constexpr auto openActionLabel = "Open";
  static constexpr auto suppressSoundHint = "suppress-sound";

  // What this process remembers of a notification the server accepted.
  struct Issued {
    QString identifier;
    QString chatID;
    bool operator==(const Issued &) const = default;
  };

  static NotificationService &shared();

  explicit NotificationService(const QDBusConnection &connection = QDBusConnection::sessionBus(),
                               QObject *parent = nullptr);

  // The server's answer to the capability question stands for permission; it is not needed.
  void configure();
  // Silent: the caller plays its own interface sound.
  void notify(const QString &title, const QString &body, const QString &chatID);

  // The notification the server knows by this id, while it is on screen.
  std::optional<Issued> issued(uint serverID) const;

  // Brings the application forward on a click. Set by the window; by default the visible
  // main windows are raised.
  std::function<void()> activateApplication;
  // Runs activateApplication with the server's activation token for the click (empty: none):
  // by default it hands the token to the platform where it takes one (platform/ActivationToken).
  std::function<void(const QString &token, const std::function<void()> &activate)>
      activateWithToken;

private:
  void actionInvoked(uint serverID, const QString &actionKey);
  void activationTokenReceived(uint serverID, const QString &token);
  static void raiseMainWindows();

  DesktopNotifications m_notifications;
  // The chat of a click comes from here, never from the signal: the server's ids are the only
  // thing the bus tells us, and ids of other programs' notifications are ignored.
  QHash<uint, Issued> m_issued;
  // The activation token the server gave for a click on one of ours, until the click arrives.
  QHash<uint, QString> m_tokens;
};
