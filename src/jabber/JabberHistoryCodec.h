#pragma once

#include "core/PreservedHistory.h"
#include "jabber/JabberConversationTypes.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// The stored form of the Jabber conversations: one compact JSON object with a member per bare
// address. A conversation object holds "jid", "messages", "lastActivity", "unreadCount",
// "draft", "muted", "archived", "pinned" and "markedUnread"; a message object "id", "remoteID"
// (left out when absent), "text", "date", "outgoing" and "delivery". Dates are seconds, with
// fraction, since 2001-01-01 00:00:00 UTC. Every member but "remoteID" is required: a history
// missing one, or holding a value of another type, does not decode at all.
namespace JabberHistoryCodec {

// Sets *error (a description for the logs) when the bytes are no complete history.
std::optional<JabberConversationTable> decode(const QByteArray &bytes, QString *error);
// The whole table at once. Fails only for a date or count the decoder could not read back.
std::optional<QByteArray> encode(const JabberConversationTable &table, QString *error);
const PreservedHistory::Codec<JabberConversationTable> &codec();

} // namespace JabberHistoryCodec

// Encodes the table as encode() does, but keeps the JSON of every conversation and message it
// wrote: a conversation is encoded again only when the caller names it as changed, and then
// only the messages that differ from the ones encoded before. Saving after one new message
// costs that message's encoding and a copy of the bytes, not the whole history's encoding.
//
// What it remembers of a message it encoded shares the message's strings but not the
// conversation's list, so that the next message appended to the table never copies the list.
class JabberHistoryEncoder {
public:
  std::optional<QByteArray> encode(const JabberConversationTable &table,
                                   const QSet<QString> &changed, QString *error);
  // Forgets everything; the next encode writes every conversation afresh.
  void clear() { cache_.clear(); }

private:
  struct Entry {
    QList<JabberStoredMessage> messages; // as last encoded, each held on its own
    QByteArray joined;                   // their JSON, joined with commas
    QList<qsizetype> ends;               // where each message's JSON ends in `joined`
    QByteArray head; // "\"key\":" and the conversation object up to its messages
    QByteArray tail; // the conversation object after its messages
  };
  bool update(const QString &key, const JabberConversation &conversation, Entry &entry,
              QString *error);

  QHash<QString, Entry> cache_;
};
