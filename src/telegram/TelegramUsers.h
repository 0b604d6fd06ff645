#pragma once

#include <QColor>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class TelegramChatList;
class TelegramContacts;
class TelegramHistory;
class TelegramSession;
class TelegramSessionHelpers;
struct TelegramSessionState;

// The senders of the Telegram session: one User per TDLib user, rebuilt from every "user" object
// TDLib sends, with its display name, initials and small profile picture; the account's contact
// set as the objects' "is_contact" flags report it; and the set of users seen online, which the
// roster and the subtitles of private chats show.
//
// A stored user may rename the sender of any message shown, so the chats that show them are
// republished afterwards; that is queued and done once per turn of the event loop, however many
// users arrive in one drain.
class TelegramUsers {
public:
  // A stored contact goes to the roster in contacts; the subtitles of private chats change in
  // chatList; the chats that show a user are published again through history.
  TelegramUsers(TelegramSession &session, TelegramSessionState &state,
                TelegramSessionHelpers &helpers, TelegramChatList &chatList,
                TelegramContacts &contacts, TelegramHistory &history);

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
  // The same for the user on the next turn of the event loop, each chat once however many of
  // its users changed.
  void republishMessagesOfSoon(qint64 userID);

  // Handlers of the TDLib updates the dispatcher routes here, each taking the whole update and
  // ignoring one that lacks a member it needs.
  void handleUpdateUser(const QJsonObject &update);
  void handleUpdateUserStatus(const QJsonObject &update);

private:
  void applyContactFlag(qint64 userID, const QJsonObject &user);

  TelegramSession &session_;
  TelegramSessionState &state_;
  TelegramSessionHelpers &helpers_;
  TelegramChatList &chatList_;
  TelegramContacts &contacts_;
  TelegramHistory &history_;
  QSet<qint64> usersToRepublish_;
};
