#pragma once

#include "core/ChatModel.h"
#include "irc/IRCHistoryStore.h"

#include <QList>
#include <QString>
#include <optional>

// How an IRC conversation becomes the Chat the window shows.

// A chat carries the last 30 stored messages of its conversation.
inline constexpr qsizetype ircMessagesPerChat = 30;
inline constexpr auto ircServerConversationKey = "$server";

// What a conversation's chat shows beyond the conversation itself.
struct IRCChatContext {
  QString id;
  QString status;        // "Joined", "Not joined", "Connected" or "Disconnected"
  QString server;        // the account's server text; empty without an account
  qsizetype members = 0; // the room's members, shown for a joined channel that has any
  std::optional<QString> topic;
  bool joined = false; // a channel the session is in
  bool operator==(const IRCChatContext &) const = default;
};

// The stored message as the transcript shows it; a message whose id spells no UUID gets a
// sender id of its own each time it is built.
Message makeIRCMessage(const IRCStoredMessage &stored);

// The chat of a conversation whose last messages (oldest first) were already built.
Chat makeIRCChat(const IRCConversation &conversation, const IRCChatContext &context,
                 QList<Message> messages);
// The same, building the last messages too.
Chat makeIRCChat(const IRCConversation &conversation, const IRCChatContext &context);
