#pragma once

#include "core/OrderedChatList.h"
#include "irc/IRCChatCache.h"

#include <QList>
#include <QSet>
#include <QString>
#include <functional>

// The chats a session publishes, brought up to date only where something changed: changes
// record the keys whose chats may show differently, and an update rebuilds just those chats
// (IRCChatCache) and moves them to their places in the list (OrderedChatList, under their chat
// ids). So an update costs what changed since the last one, however many conversations there
// are, unless everything was marked.
class IRCChatPublisher {
public:
  // What the chat of a conversation shows of the session, and the chat id of a key.
  using Context = std::function<IRCChatContext(const QString &key, const IRCConversation &)>;
  using ChatID = std::function<QString(const QString &key)>;

  // The conversation's stored content changed (messages, draft, flags, counts, activity).
  void markChanged(const QString &key);
  // What the chat shows of the session may have changed, or its conversation went.
  void markShown(const QString &key);
  // What every chat shows may have changed.
  void markAll();
  // The conversation went; its chat leaves the list at the next update.
  void remove(const QString &key);
  // Forgets the list and every chat built.
  void clear();

  // The list, brought up to date with the conversations for the keys marked so far.
  const QList<Chat> &update(const IRCConversations &conversations, const Context &context,
                            const ChatID &chatID);
  // The list as last brought up to date.
  const QList<Chat> &chats() const { return list_.chats(); }
  // Of the list as last brought up to date: the chat with this id, and the ids changed since a
  // revision (OrderedChatList).
  const Chat *chat(const QString &chatID) const { return list_.find(chatID); }
  quint64 revision() const { return list_.revision(); }
  std::optional<QStringList> changedSince(quint64 revision) const {
    return list_.changedSince(revision);
  }

private:
  IRCChatCache cache_;
  OrderedChatList list_;
  QSet<QString> keys_; // keys whose chats may show differently
  bool all_ = false;
};
