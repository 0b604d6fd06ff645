#pragma once

#include "core/ChatModel.h"
#include "core/CompactText.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// One message exchanged with a contact, as the session keeps it and as it is stored.
struct JabberStoredMessage {
  CompactText id;                  // upper-case UUID text, made by this client
  std::optional<QString> remoteID; // the stanza id on the wire; an incoming stanza may have none
  CompactText text;
  QDateTime date; // UTC; stored as seconds since 2001-01-01 00:00:00 UTC
  bool outgoing = false;
  // Changes after creation: outgoing messages go "sending", then "sent" or "failed"; incoming
  // ones stay "none".
  MessageDeliveryState delivery = MessageDeliveryState::none;
  bool operator==(const JabberStoredMessage &) const = default;
};

// All that is kept of the talk with one contact.
struct JabberConversation {
  QString jid;                         // the contact's bare address, the table's key
  QList<JabberStoredMessage> messages; // in the order they were added, not sorted by date
  QDateTime lastActivity;              // UTC; orders the published chats
  qint64 unreadCount = 0;
  QString draft;
  bool muted = false;
  bool archived = false;
  bool pinned = false;
  bool markedUnread = false;
  bool operator==(const JabberConversation &) const = default;
};

// Bare address to conversation.
using JabberConversationTable = QHash<QString, JabberConversation>;

// What a conversation's chat shows of the contact's roster entry. The session hands these in
// with normalised bare addresses, so that they compare with the conversations' keys as text.
struct JabberChatContact {
  QString jid;
  QString displayName;
  QString initials;
  bool isOnline = false;
  bool operator==(const JabberChatContact &) const = default;
};
