/*
 * Turns a request from the page into at most one callback. Loading older history comes first
 * because it needs no message id and is open to plain chats as well; everything else must name a
 * message the chat holds, and then goes to the reaction handler or through the table of actions.
 */
#include "transcript/TranscriptPageActions.h"

#include "core/ChatModel.h"
#include "transcript/TranscriptBridge.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// The actions that hand a message to one of the callbacks.
using TranscriptMessageCallback = std::function<void(const Message &)> TranscriptCallbacks::*;
constexpr std::array<std::pair<const char *, TranscriptMessageCallback>, 5>
    transcriptMessageActions{{
        {"saveDocument", &TranscriptCallbacks::onSaveDocument},
        {"reply", &TranscriptCallbacks::onReply},
        {"forward", &TranscriptCallbacks::onForward},
        {"edit", &TranscriptCallbacks::onEdit},
        {"delete", &TranscriptCallbacks::onDelete},
    }};

} // namespace

bool TranscriptPageActions::isPlainChat(const QString &chatID) {
  return chatID.startsWith(u"jabber:") || chatID.startsWith(u"irc:");
}

void TranscriptPageActions::perform(const TranscriptBridgeMessage &message, const Chat &chat,
                                    const TranscriptCallbacks &callbacks, bool &loadingOlder) {
  if (message.action == u"loadOlder") {
    if (loadingOlder || chat.messages.isEmpty())
      return;
    // Set even when no handler is installed, and not set back here: that is left to the flag's
    // owner.
    loadingOlder = true;
    // Copies: a callback may hand the view new callbacks and another chat.
    if (const auto handler = callbacks.onLoadOlder)
      handler(Message(chat.messages.first()));
    return;
  }
  if (!message.id)
    return;
  const auto found = std::find_if(chat.messages.cbegin(), chat.messages.cend(),
                                  [&](const Message &each) { return each.id == *message.id; });
  if (found == chat.messages.cend() || isPlainChat(chat.id))
    return;
  // Copied because the handler may replace the chat that found points into.
  const Message target = *found;
  if (message.action == u"react") {
    // A reaction sent without an emoji counts as a thumbs up.
    if (const auto handler = callbacks.onReaction)
      handler(message.emoji.value_or(QStringLiteral("👍")), target);
    return;
  }
  for (const auto &[action, callback] : transcriptMessageActions) {
    if (message.action == QLatin1String(action)) {
      // An unset callback tests false, so its action does nothing, as does an action the table
      // lacks.
      if (const auto handler = callbacks.*callback)
        handler(target);
      return;
    }
  }
  return;
}
