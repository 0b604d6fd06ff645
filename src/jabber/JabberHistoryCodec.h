#pragma once

#include "core/DeflatableBytes.h"
#include "core/PreservedHistory.h"
#include "jabber/JabberConversationTypes.h"
#include "platform/DataPieces.h"

#include <QByteArray>
#include <QByteArrayList>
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
// only the messages that differ from the ones encoded before, from where the caller says they
// may. The result is a list of pieces
// that join to the JSON, most of them shared with the encoder's own: saving after one new
// message costs that message's encoding and copying a few small pieces, not the history.
//
// A conversation's messages are kept in runs of up to `runBytes` bytes each, so that a change
// copies one run rather than the conversation's whole JSON while earlier pieces are still
// held by a writer. Of a message it encoded it remembers a fingerprint of its members only,
// not the message, so that its memory is that of the JSON. Runs can be held deflated: after
// each save the encoder hands out the runs it holds plain that it did not hand out before, and
// takes back their deflated forms made elsewhere. A deflated run a change reaches (the last
// one, when a message is added) is inflated again: it is at most `runBytes` long.
class JabberHistoryEncoder {
public:
  static constexpr qsizetype defaultRunBytes = 16 * 1024;
  explicit JabberHistoryEncoder(qsizetype runBytes = defaultRunBytes) : runBytes_(runBytes) {}

  // `changed` names each changed conversation with the first of its messages that may differ
  // from the last encoding (0: any of them); the ones before it are not looked at again.
  std::optional<DataPieces> encode(const JabberConversationTable &table,
                                   const QHash<QString, qsizetype> &changed, QString *error);
  // Encodes the changed conversations now and takes them out of `changed`, so that the next
  // encode finds them done: a session hands over each turn's changes while saves are spaced
  // out, and no save has to encode a whole burst in one turn. One call encodes about
  // `sliceMessages` messages in all and leaves the rest in `changed` (a conversation just
  // loaded from where it stopped), so that a history just loaded is encoded a slice at a time.
  // A conversation that cannot be stored stays in `changed` for encode to report. Returns
  // whether some are left for another call.
  bool prepare(const JabberConversationTable &table, QHash<QString, qsizetype> &changed);
  // About what one call encodes: a few milliseconds of work.
  static constexpr qsizetype sliceMessages = 2000;
  // Forgets everything; the next encode writes every conversation afresh.
  void clear() {
    cache_.clear();
    quietRuns_.clear();
  }

  // The runs the saves since this was last asked handed out, held plain; each shares its
  // bytes with the run, which tells it apart for adoptDeflated.
  QByteArrayList takeQuietRuns() { return std::exchange(quietRuns_, {}); }
  // Holds each run handed out by takeQuietRuns in the deflated form given with it, unless the
  // run changed since. `deflated` is in the order the runs were handed out.
  void adoptDeflated(const QByteArrayList &runs, const QList<DataPieces::Deflated> &deflated);

private:
  // Where a message's JSON ends: in which run, and how far into it.
  // 32 bits each, as there is one per stored message: a run holds `runBytes` and one message's
  // JSON at most, far below 2 GiB (the history's whole JSON is read in one piece), and there are
  // fewer runs than messages.
  struct Place {
    qint32 run = 0;
    qint32 end = 0;
  };
  struct Entry {
    QList<size_t> fingerprints;  // of the messages as last encoded
    QList<DeflatableBytes> runs; // their JSON, joined with commas within a run
    QList<Place> places;         // one per message
    QByteArray head;             // "\"key\":" and the conversation object up to its messages
    QByteArray tail;             // the conversation object after its messages
  };
  // Encodes the first `count` messages (all when negative) and the conversation's members.
  bool update(const QString &key, const JabberConversation &conversation, qsizetype firstChanged,
              Entry &entry, QString *error, qsizetype count = -1);
  void append(Entry &entry, const QByteArray &json);
  // Hands out the plain runs not handed out since they last changed.
  void collectQuiet();

  qsizetype runBytes_;
  QHash<QString, Entry> cache_;
  QByteArrayList quietRuns_; // handed out since takeQuietRuns last took them
};
