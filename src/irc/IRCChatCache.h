#pragma once

#include "irc/IRCChatBuilder.h"

#include <QHash>
#include <QString>

// The chats of one session's conversations, kept between publishes: a chat is built again only
// when its conversation was marked changed or what it shows of the session differs, and then
// only its newly shown messages are built. So publishing costs what changed, not what is
// stored.
class IRCChatCache {
public:
  // The chat of the conversation under `key`, current for the conversation and the context.
  const Chat &chat(const QString &key, const IRCConversation &conversation,
                   const IRCChatContext &context);
  // The conversation's stored content changed (messages, draft, flags, counts, activity).
  void markChanged(const QString &key);
  void remove(const QString &key);
  void clear();

private:
  struct Entry {
    Chat chat;
    IRCChatContext context;
    QList<IRCStoredMessage> shown; // what chat.messages were built from
    bool changed = true;
  };
  static QList<Message> messages(const Entry &entry, const IRCConversation &conversation);

  QHash<QString, Entry> entries_;
};
