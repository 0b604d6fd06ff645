/*
 * Counts, per user and chat, how many messages read that user, so a chat stays listed until its
 * last such message is taken away. Whatever was added for a message must be removed with the same
 * read, or the counts drift. A lookup merges the chats of the asked users into one set.
 */
#include "telegram/TelegramUserReaders.h"

namespace {

template <typename Key> void release(QHash<Key, int> &counts, const Key &key) {
  // A count of 2 drops to 1 and stays; a count of 1 reaches 0 and its entry goes.
  const auto count = counts.find(key);
  if (count != counts.end() && --*count <= 0)
    counts.erase(count);
}

} // namespace

void TelegramUserReaders::add(const QString &chatID,
                              const TelegramMessageConverter::UsersRead &read) {
  for (const UserID user : read.userIDs)
    ++chatsByUser_[user][chatID];
  if (read.showsOwn)
    ++ownMessagesByChat_[chatID];
}

void TelegramUserReaders::remove(const QString &chatID,
                                 const TelegramMessageConverter::UsersRead &read) {
  for (const UserID user : read.userIDs) {
    const auto chats = chatsByUser_.find(user);
    if (chats == chatsByUser_.end())
      continue;
    release(*chats, chatID);
    if (chats->isEmpty())
      chatsByUser_.erase(chats);
  }
  if (read.showsOwn)
    release(ownMessagesByChat_, chatID);
}

QSet<QString> TelegramUserReaders::chatsReading(const QSet<UserID> &userIDs,
                                                bool includesOwn) const {
  QSet<QString> chats;
  const auto addAll = [&chats](const QHash<QString, int> &counts) {
    for (auto chat = counts.cbegin(); chat != counts.cend(); ++chat)
      chats.insert(chat.key());
  };
  if (includesOwn)
    addAll(ownMessagesByChat_);
  for (const UserID user : userIDs)
    addAll(chatsByUser_.value(user));
  return chats;
}
