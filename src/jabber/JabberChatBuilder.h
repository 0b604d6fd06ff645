#pragma once

#include "core/ChatModel.h"
#include "jabber/JabberConversationTypes.h"

#include <QString>
#include <optional>
#include <unordered_map>

// How a Jabber conversation becomes the Chat the window shows.

// A chat carries the last 15 stored messages of its conversation, in stored order.
inline constexpr qsizetype jabberMessagesPerChat = 15;

// What a conversation's chat shows beyond the conversation itself.
struct JabberChatContext {
  QString id;
  std::optional<JabberChatContact> contact; // the roster entry, when the contact has one
  bool operator==(const JabberChatContext &) const = default;
};

Chat makeJabberChat(const JabberConversation &conversation, const JabberChatContext &context);

// The chats of the conversations, kept between publications: a chat is built again only when
// its conversation was marked changed or its context differs, so publishing costs what changed,
// not what is stored.
class JabberChatCache {
public:
  // Valid until that key is removed or the cache cleared.
  const Chat &chat(const QString &key, const JabberConversation &conversation,
                   const JabberChatContext &context);
  void markChanged(const QString &key);
  void remove(const QString &key);
  void clear();

private:
  struct Entry {
    Chat chat;
    JabberChatContext context;
    bool changed = true;
  };
  // Node-based, so a chat handed out stays where it is while others are added.
  std::unordered_map<QString, Entry> entries_;
};
