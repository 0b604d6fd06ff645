#pragma once

#include "telegram/TelegramMessageConverter.h"

#include <QHash>
#include <QSet>
#include <QString>

// Which chats' converted windows read which stored users: a message shows its sender's face
// (the signed-in user's for an own message) and a reply quotes its target's author. When a user
// is stored again or their picture arrives, only these chats are converted and published again,
// however many chats there are. Each converted message adds what it reads and takes it away
// when it leaves its window, so keeping the index costs only what changes.
class TelegramUserReaders {
public:
  using UserID = qint64;

  void add(const QString &chatID, const TelegramMessageConverter::UsersRead &read);
  void remove(const QString &chatID, const TelegramMessageConverter::UsersRead &read);
  // The chats that read any of the users; with `includesOwn`, also those showing own messages.
  QSet<QString> chatsReading(const QSet<UserID> &userIDs, bool includesOwn) const;

private:
  // How many messages of each chat read the user, and how many of each chat are own.
  QHash<UserID, QHash<QString, int>> chatsByUser_;
  QHash<QString, int> ownMessagesByChat_;
};
