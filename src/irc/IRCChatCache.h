#pragma once

#include "irc/IRCChatBuilder.h"

#include <QString>
#include <unordered_map>

// The chats of one session's conversations, kept between publishes: a chat is built again only
// when its conversation was marked changed or what it shows of the session differs, and then
// only its newly shown messages are built. So publishing costs what changed, not what is
// stored.
//
// A recorded message changes afterwards only in its delivery state, so a built message stays
// good while its id and delivery state do; a reloaded history starts a new cache.
class IRCChatCache {
public:
  // The chat of the conversation under `key`, current for the conversation and the context;
  // it stays valid until that key is removed or the cache cleared. *rebuilt, when given, tells
  // whether it differs from the chat handed out before under that key (or is the first).
  const Chat &chat(const QString &key, const IRCConversation &conversation,
                   const IRCChatContext &context, bool *rebuilt = nullptr);
  // The conversation's stored content changed (messages, draft, flags, counts, activity).
  void markChanged(const QString &key);
  void remove(const QString &key);
  void clear();

private:
  struct Entry {
    Chat chat;
    IRCChatContext context;
    bool changed = true;
  };
  static QList<Message> messages(const Entry &entry, const IRCConversation &conversation);

  // Node-based, so a chat handed out stays where it is while other conversations are added.
  std::unordered_map<QString, Entry> entries_;
};
