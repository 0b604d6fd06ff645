#pragma once

#include "core/ChatModel.h"
#include "core/CompactText.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

// One recorded message of an IRC conversation, as the session holds it and as it is stored.
struct IRCStoredMessage {
  CompactText id; // upper-case UUID text
  QString nickname;
  CompactText text;
  QDateTime date; // UTC; stored as seconds since 2001-01-01 00:00:00 UTC
  bool outgoing = false;
  MessageDeliveryState delivery = MessageDeliveryState::none;
  bool operator==(const IRCStoredMessage &) const = default;
};

// One conversation of an IRC account: a channel, a private talk or "$server".
struct IRCConversation {
  QString channel; // in the spelling it was created with
  QList<IRCStoredMessage> messages;
  QString draft;
  qint64 unread = 0;
  bool muted = false;
  bool archived = false;
  bool pinned = false;
  bool markedUnread = false;
  QDateTime activity; // UTC
  bool operator==(const IRCConversation &) const = default;
};

// Conversation key (folded name, or "$server") to conversation.
using IRCConversations = QHash<QString, IRCConversation>;
