#include "telegram/TelegramUserReaders.h"

void TelegramUserReaders::record(const QString &chatID,
                                 const TelegramMessageConverter::UsersRead &read) {
  if (read.showsOwn)
    chatsWithOwnMessages_.insert(chatID);
  else
    chatsWithOwnMessages_.remove(chatID);
  const QSet<UserID> users(read.userIDs.cbegin(), read.userIDs.cend());
  // A new message seldom brings a new sender: the sets change only where they differ.
  const QSet<UserID> earlier = usersByChat_.value(chatID);
  if (earlier == users)
    return;
  for (const UserID user : earlier)
    if (!users.contains(user))
      release(user, chatID);
  for (const UserID user : std::as_const(users))
    if (!earlier.contains(user))
      chatsByUser_[user].insert(chatID);
  if (users.isEmpty())
    usersByChat_.remove(chatID);
  else
    usersByChat_.insert(chatID, users);
}

void TelegramUserReaders::forgetChat(const QString &chatID) {
  chatsWithOwnMessages_.remove(chatID);
  for (const UserID user : usersByChat_.take(chatID))
    release(user, chatID);
}

void TelegramUserReaders::release(UserID user, const QString &chatID) {
  const auto chats = chatsByUser_.find(user);
  if (chats == chatsByUser_.end())
    return;
  chats->remove(chatID);
  if (chats->isEmpty())
    chatsByUser_.erase(chats);
}

QSet<QString> TelegramUserReaders::chatsReading(const QSet<UserID> &userIDs,
                                                bool includesOwn) const {
  QSet<QString> chats = includesOwn ? chatsWithOwnMessages_ : QSet<QString>();
  for (const UserID user : userIDs)
    chats.unite(chatsByUser_.value(user));
  return chats;
}
