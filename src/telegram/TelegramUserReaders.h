#pragma once

#include "telegram/TelegramMessageConverter.h"

#include <QHash>
#include <QSet>
#include <QString>

// Which chats' published windows read which stored users: a message shows its sender's face
// (the signed-in user's for an own message) and a reply quotes its target's author. When a user
// is stored again or their picture arrives, only these chats are published again, however many
// chats there are. A chat's entry is replaced at each of its publications: it may still name a
// user its window no longer shows, never miss one it does.
class TelegramUserReaders {
public:
  using UserID = qint64;

  // Records the users the chat's published window reads, in place of what it read before.
  void record(const QString &chatID, const TelegramMessageConverter::UsersRead &read);
  void forgetChat(const QString &chatID);
  // The chats that read any of the users; with `includesOwn`, also those showing own messages.
  QSet<QString> chatsReading(const QSet<UserID> &userIDs, bool includesOwn) const;

private:
  void release(UserID user, const QString &chatID);

  QHash<UserID, QSet<QString>> chatsByUser_;
  QHash<QString, QSet<UserID>> usersByChat_;
  QSet<QString> chatsWithOwnMessages_;
};
