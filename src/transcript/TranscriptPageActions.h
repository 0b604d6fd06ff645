#pragma once

#include "transcript/TranscriptView.h"

struct Chat;
struct TranscriptBridgeMessage;

// What a transcript page's actions ask of the app. Each names one of the chat's messages and
// goes to the callback of its kind ("react", "reply", "forward", "edit", "delete",
// "saveDocument"), or asks for the history before the first message ("loadOlder"). Jabber and
// IRC chats offer no message actions, and a message the chat does not hold is no one's.
class TranscriptPageActions {
public:
  // Jabber and IRC chats: their pages have neither action buttons nor reactions.
  static bool isPlainChat(const QString &chatID);
  // Hands message to its callback. Older history is asked for only while loadingOlder is false
  // (one request at a time), which is set before the callback runs.
  static void perform(const TranscriptBridgeMessage &message, const Chat &chat,
                      const TranscriptCallbacks &callbacks, bool &loadingOlder);
};
