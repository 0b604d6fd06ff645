/*
 * Marking calls only collect keys (or set the all flag), and update() turns them into one batch of
 * list changes: it looks each key up in the conversations, lets the cache rebuild the chat when
 * needed, and applies the batch to the list before returning it.
 */
#include "irc/IRCChatPublisher.h"

void IRCChatPublisher::markChanged(const QString &key) {
  cache_.markChanged(key);
  keys_.insert(key);
}

void IRCChatPublisher::markShown(const QString &key) {
  keys_.insert(key);
}

void IRCChatPublisher::markAll() {
  all_ = true;
}

void IRCChatPublisher::remove(const QString &key) {
  cache_.remove(key);
  keys_.insert(key);
}

void IRCChatPublisher::clear() {
  cache_.clear();
  list_.clear();
  keys_.clear();
  all_ = false;
}

// Of the chats looked at, only the ones rebuilt reach the list.
const QList<Chat> &IRCChatPublisher::update(const IRCConversations &conversations,
                                            const Context &context, const ChatID &chatID) {
  // The cache keeps each chat in place while the list takes the changes.
  QList<OrderedChatList::Change> changes;
  const auto consider = [&](const QString &key, const IRCConversation &conversation) {
    bool rebuilt = false;
    const Chat &chat = cache_.chat(key, conversation, context(key, conversation), &rebuilt);
    if (rebuilt)
      changes.append({chat.id, &chat});
  };
  // A key with no conversation becomes a removal. This runs even when everything is marked, since
  // the walk over the conversations below cannot come across one that is gone.
  for (const QString &key : std::as_const(keys_)) {
    const auto found = conversations.constFind(key);
    if (found == conversations.cend())
      changes.append({chatID(key), nullptr});
    else if (!all_)
      consider(key, *found);
  }
  if (all_)
    for (auto it = conversations.cbegin(); it != conversations.cend(); ++it)
      consider(it.key(), it.value());
  keys_.clear();
  all_ = false;
  list_.apply(changes);
  return list_.chats();
}
