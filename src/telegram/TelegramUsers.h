#pragma once

#include <QColor>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class TelegramSession;
struct TelegramSessionState;

// The senders of the Telegram session: one User per TDLib user, rebuilt from every "user" object
// TDLib sends, with its display name, initials and small profile picture; the account's contact
// set as the objects' "is_contact" flags report it; and the set of users seen online, which the
// roster and the subtitles of private chats show.
//
// A stored user may rename the sender of any message shown, so every chat's messages are
// republished afterwards; that is queued and done once per turn of the event loop, however many
// users arrive in one drain.
class TelegramUsers {
public:
  // Adds or updates a user in the contact roster, when the session has one.
  using RosterPublisher = std::function<void(const QJsonObject &user)>;

  explicit TelegramUsers(TelegramSession &session, RosterPublisher publishRosterContact = {});

  // The same colour for every Telegram user.
  static QColor userColour();
  // "first_name" and "last_name", the non-empty ones joined by one space, untrimmed.
  static QString displayName(const QJsonObject &user);

  // Ignores an object whose "id" is not a JSON integer.
  void storeUser(const QJsonObject &user);
  // The small picture's path when it is on disk; otherwise asks for its download (when the file
  // has an id) and answers none.
  std::optional<QString> prepareUserAvatar(const std::optional<QJsonObject> &profilePhoto,
                                           qint64 userID);
  // Brings the roster entry's online flag and the subtitles of the user's private chats in line
  // with the online set.
  void refreshPresence(qint64 userID);
  // "Online" for a private chat whose other party is online, otherwise the fallback.
  static QString presenceSubtitle(const TelegramSessionState &state, const QString &chatID,
                                  const QString &fallback);
  // Publishes again the newest window of every chat that shows any of the users.
  void republishMessagesOf(const QSet<qint64> &userIDs);

  // Handlers of the TDLib updates the dispatcher routes here, each taking the whole update and
  // ignoring one that lacks a member it needs.
  void handleUpdateUser(const QJsonObject &update);
  void handleUpdateUserStatus(const QJsonObject &update);

private:
  void applyContactFlag(qint64 userID, const QJsonObject &user);

  TelegramSession &session_;
  RosterPublisher publishRosterContact_;
};
