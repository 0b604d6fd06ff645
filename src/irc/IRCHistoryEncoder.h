#pragma once

#include "core/ChangedMessages.h"
#include "core/DeflatableBytes.h"
#include "irc/IRCHistoryKeyOrder.h"
#include "irc/IRCHistoryTypes.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <limits>
#include <optional>
#include <unordered_map>

// The JSON objects of the stored IRC history, shared by the one-shot encoder of IRCHistoryStore
// and by IRCHistoryEncoder, so that both write the same members the same way.
namespace IRCHistoryJson {

// Seconds since 2001-01-01 00:00:00 UTC; nothing for a date the decoder would refuse (invalid,
// or too far from 2001 to be read back), so that whatever is saved can be loaded again.
std::optional<double> secondsFromDate(const QDateTime &date);
// The largest unread count the decoder accepts (a JSON number read back as a double).
inline constexpr qint64 largestCount = 9'000'000'000'000'000LL;

QJsonObject messageObject(const IRCStoredMessage &message, double date);
// Every member but "messages", which the caller adds.
QJsonObject conversationObject(const IRCConversation &conversation, double activity);

// Sets *error and returns false when the conversation or one of its messages cannot be stored.
bool checkConversation(const IRCConversation &conversation, QString *error);
bool checkMessage(const IRCConversation &conversation, const IRCStoredMessage &message,
                  QString *error);

} // namespace IRCHistoryJson

// Writes the same bytes as encoding the whole conversation map through QJsonDocument, but turns
// each message into JSON only once: it keeps the compact JSON of every conversation, with where
// each of its messages ends in it, reuses what is unchanged and hands the conversations over as
// pieces, in the order QJsonObject gives its members, joined only in the file. Each message's
// JSON is held once, inside its conversation's, not as an array of its own. The cached entries
// are found by their place in the last walk over the conversations, without a lookup each but
// for a conversation that came or went. The order of the conversations is kept from one save to
// the next: a conversation that comes takes its place in it, rather than every key being
// ordered again; those prepared ahead of a save get their places in the slices.
//
// It keeps no copy of the messages, nor a share of the caller's lists (a list it shared would
// be copied whole by the caller's next append): it is told where each conversation's messages
// changed (changed(), prepare()). Messages it was not told of are taken to be as encoded, with
// two exceptions that need no telling: messages added at the end, and a list grown shorter than
// what was encoded, which is encoded anew. The other members of a conversation are compared
// with what was encoded, as they are few. A load hands over conversations that may differ from
// anything encoded before: forget() first.
//
// A conversation's JSON that stays as it is can be held deflated: after a save the encoder
// hands out the JSON of the conversations that save did not change (of all of them after its
// first save, the one that follows a load, over the slices that follow it), and takes back their
// deflated forms made elsewhere. A change to a deflated conversation inflates it again; the pieces
// it returns hold deflated conversations as they are, for the writer to inflate.
class IRCHistoryEncoder {
public:
  std::optional<DataPieces> encode(const IRCConversations &conversations, QString *error);
  // The messages of the conversation of key may differ from `firstMessage` on (its size when
  // only the other members changed, or messages were only added).
  void changed(const QString &key, qsizetype firstMessage);
  // Forgets every conversation encoded: the next encode writes each one anew.
  void forget();
  // Appends the JSON of one message, as the one-shot encoder writes it.
  static void appendMessage(QByteArray &out, const IRCStoredMessage &message, double date);
  // Takes what changed in the conversations of `changes` (key: the first message that may
  // differ, as for changed()) and turns it into JSON now, so that the next encode() finds it
  // done: a session hands over each turn's changes while saves are spaced out, and no save
  // encodes a whole burst in one turn, however many senders or lines it had. A large
  // conversation is queued for the slices (encodeLater) once a batch of its messages is waiting,
  // so that the channels of a burst, which reach their batches together, are not all encoded in
  // one turn. A conversation that cannot be stored is left for encode() to report.
  void prepare(const IRCConversations &conversations, const ChangedMessages &changes);
  // A conversation of up to this many messages is prepared with every change.
  static constexpr qsizetype smallConversation = 64;
  // A larger one is queued once this many messages were added since it was last encoded.
  static constexpr qsizetype preparedBatch = 256;

  // Queues conversations whose messages are mostly not encoded yet (a history just loaded) to
  // be encoded in slices by prepareSlice(), rather than by one prepare() or encode(). prepare()
  // leaves queued ones to the slices, and queues the large ones whose batch came.
  void encodeLater(const QList<QString> &keys);
  // Encodes up to about `messages` messages of the queued conversations, taking them in turn;
  // then, a part per slice, what a save would otherwise do for many conversations that came at
  // once (a flood of new senders): their places in the order, the walk over all conversations
  // that finds each one's encoding, and handing out the quiet ones after the first save.
  // Whether any of it remains.
  bool prepareSlice(const IRCConversations &conversations, qsizetype messages = sliceMessages);
  bool behind() const {
    return !behind_.isEmpty() || order_.placing() || unwalked_ > largestUnwalked ||
           !handOutLater_.isEmpty();
  }
  // How many messages were turned into JSON so far, to tell where the encoding work went.
  qint64 encodedMessages() const { return encodedMessages_; }
  // What one slice encodes: a few milliseconds of work; it stops early once it took this long.
  static constexpr qsizetype sliceMessages = 2000;
  static constexpr qint64 sliceMilliseconds = 8;
  // What one slice does besides encoding: conversations placed in the order, walked, or handed
  // out (each a fraction of a microsecond to a microsecond).
  static constexpr qsizetype sliceConversations = 2000;
  // Conversations that came since the last walk, beyond which the slices walk them all anew.
  static constexpr qsizetype largestUnwalked = 256;
  // How many conversations the save that follows the slices found out of the walk's order
  // (looked up one by one), to tell where its work went.
  qsizetype lastUnwalked() const { return lastUnwalked_; }

  // The JSON of the conversations that became quiet since this was last asked, held plain;
  // each shares its bytes with the encoder's, which tells it apart for adoptDeflated.
  QByteArrayList takeQuietMembers() { return std::exchange(quietMembers_, {}); }
  // Holds the JSON handed out by takeQuietMembers in the deflated form given with it, unless
  // the conversation changed since. `deflated` is in the order they were handed out.
  void adoptDeflated(const QByteArrayList &members, const QList<DataPieces::Deflated> &deflated);

private:
  struct Conversation {
    // The members other than the messages, as last encoded (its message list stays empty).
    // Only the first ends.size() messages are encoded: a large conversation is encoded in
    // slices.
    IRCConversation head;
    // The first message told changed since it was last encoded (none: the largest size).
    qsizetype firstChanged = std::numeric_limits<qsizetype>::max();
    // "\"key\":" followed by the whole object: the messages' JSON, joined with commas, from
    // messagesStart (just after "[") up to the end of the last one. It keeps room to grow, so
    // that appending a message costs that message.
    DeflatableBytes member;
    quint64 changedIn = 0; // the save that last changed member (1 for the first)
    qsizetype messagesStart = 0;
    // Where each encoded message's JSON ends, from messagesStart on, index for index.
    QList<qsizetype> ends;
    bool encoded = false; // value, member and ends hold an encoding
    bool ordered = false; // in order_
  };
  // Its entries stay where they are while others come and go, so that the walk and the order
  // can point at them.
  using Cache = std::unordered_map<QString, Conversation>;
  using Node = Cache::value_type;
  using Order = IRCHistoryKeyOrder<const Conversation *>;

  // Encodes the first `count` messages (all when negative) and the rest of the conversation.
  bool update(const QString &key, const IRCConversation &conversation, Conversation &cached,
              QString *error, qsizetype count = -1);
  // How many of the encoded messages of an entry are still as encoded in `conversation`.
  static qsizetype keptMessages(const Conversation &cached, const IRCConversation &conversation);
  // Finds or makes the cache entry of a key.
  Conversation &entry(const QString &key);
  // The entry of the conversation `key`, the walk being at `next` of the last one: found there,
  // or one place further (a conversation before it went), else in the cache, or made.
  Node &walkTo(const QString &key, qsizetype &next);
  // Forgets the entry of a key, and its place in the walk and the order.
  void drop(const QString &key);
  // An entry prepared ahead of the save: it waits for its place in the order.
  void orderLater(const QString &key, Conversation &cached);
  // The slices' part of a save's work for many conversations (see prepareSlice).
  void placeSlice();
  void walkSlice(const IRCConversations &conversations);
  void handOutSlice();
  // Hands out the plain JSON of the conversations this save did not change: of every one after
  // the first save, else of those the save before changed.
  void collectQuiet();
  void handOut(Conversation &cached);
  // Those the save before changed are found one by one while they are at most a fraction
  // 1 / foundOneByOne of the entries; more are found by going through all.
  static constexpr qsizetype foundOneByOne = 4;

  Cache cache_;
  quint64 saves_ = 0; // encodes that succeeded
  QByteArrayList quietMembers_;
  // The keys of the entries changed for the coming save, and for the last one.
  QList<QString> changing_;
  QList<QString> changedLast_;
  QList<Node *> walk_; // the entries in the order the conversations were last walked
  Order order_;        // the entries as QJsonObject writes them
  // A walk made by the slices: where it is in the conversations, which had `walkingSize` of
  // them when it began (it begins anew when that changed).
  QList<Node *> walking_;
  qsizetype walkingAt_ = 0;
  qsizetype walkingSize_ = -1;
  qsizetype unwalked_ = 0; // entries prepared since the last walk
  qsizetype lastUnwalked_ = 0;
  // The keys of the conversations the first save did not change, handed out by the slices.
  QList<QString> handOutLater_;
  qint64 encodedMessages_ = 0;
  QList<QString> behind_; // queued for prepareSlice, in order
  QSet<QString> behindKeys_;
};
