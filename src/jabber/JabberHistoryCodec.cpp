#include "jabber/JabberHistoryCodec.h"

#include "core/CompactJson.h"
#include "core/HistoryDates.h"
#include "core/StoredJsonObject.h"

#include <cmath>
#include <tuple>

namespace {

// The largest whole number a JSON number (a double) carries exactly.
constexpr qint64 jabberHistoryLargestCount = 9'007'199'254'740'992;

constexpr std::array<StoredJsonObject::Member<JabberStoredMessage>, 6> storedMessageMembers{{
    {QLatin1StringView("id"), true, StoredJsonObject::readField<&JabberStoredMessage::id>},
    {QLatin1StringView("remoteID"), false,
     StoredJsonObject::readField<&JabberStoredMessage::remoteID>},
    {QLatin1StringView("text"), true, StoredJsonObject::readField<&JabberStoredMessage::text>},
    {QLatin1StringView("date"), true, StoredJsonObject::readField<&JabberStoredMessage::date>},
    {QLatin1StringView("outgoing"), true,
     StoredJsonObject::readField<&JabberStoredMessage::outgoing>},
    {QLatin1StringView("delivery"), true,
     StoredJsonObject::readField<&JabberStoredMessage::delivery>},
}};

constexpr std::array<StoredJsonObject::Member<JabberConversation>, 9> conversationMembers{{
    {QLatin1StringView("jid"), true, StoredJsonObject::readField<&JabberConversation::jid>},
    {QLatin1StringView("messages"), true,
     StoredJsonObject::readListField<&JabberConversation::messages, storedMessageMembers>},
    {QLatin1StringView("lastActivity"), true,
     StoredJsonObject::readField<&JabberConversation::lastActivity>},
    {QLatin1StringView("unreadCount"), true,
     StoredJsonObject::readWholeNumberField<&JabberConversation::unreadCount,
                                            jabberHistoryLargestCount>},
    {QLatin1StringView("draft"), true, StoredJsonObject::readField<&JabberConversation::draft>},
    {QLatin1StringView("muted"), true, StoredJsonObject::readField<&JabberConversation::muted>},
    {QLatin1StringView("archived"), true,
     StoredJsonObject::readField<&JabberConversation::archived>},
    {QLatin1StringView("pinned"), true, StoredJsonObject::readField<&JabberConversation::pinned>},
    {QLatin1StringView("markedUnread"), true,
     StoredJsonObject::readField<&JabberConversation::markedUnread>},
}};

std::optional<QByteArray> messageJson(const JabberStoredMessage &message, QString *error) {
  const std::optional<double> date = HistoryDates::secondsSince2001(message.date);
  if (!date) {
    if (error)
      *error = QStringLiteral("a message has no valid date.");
    return std::nullopt;
  }
  // The members in the order QJsonObject writes them.
  QByteArray json;
  json.reserve(128 + message.text.size());
  CompactJson::ObjectWriter object(json);
  object.member(QLatin1StringView("date"), *date)
      .member(QLatin1StringView("delivery"), deliveryStateText(message.delivery))
      .member(QLatin1StringView("id"), message.id)
      .member(QLatin1StringView("outgoing"), message.outgoing);
  if (message.remoteID)
    object.member(QLatin1StringView("remoteID"), *message.remoteID);
  object.member(QLatin1StringView("text"), message.text).close();
  return json;
}

// The conversation's members with an empty "messages" array, cut where the messages go.
std::optional<std::pair<QByteArray, QByteArray>>
conversationFrame(const JabberConversation &conversation, QString *error) {
  const std::optional<double> activity = HistoryDates::secondsSince2001(conversation.lastActivity);
  if (!activity || std::fabs(double(conversation.unreadCount)) > jabberHistoryLargestCount) {
    if (error)
      *error = QStringLiteral("the conversation with %1 cannot be stored.").arg(conversation.jid);
    return std::nullopt;
  }
  // The members in the order QJsonObject writes them, cut where the messages go.
  std::pair<QByteArray, QByteArray> frame;
  CompactJson::ObjectWriter(frame.first)
      .member(QLatin1StringView("archived"), conversation.archived)
      .member(QLatin1StringView("draft"), conversation.draft)
      .member(QLatin1StringView("jid"), conversation.jid)
      .member(QLatin1StringView("lastActivity"), *activity)
      .member(QLatin1StringView("markedUnread"), conversation.markedUnread)
      .open(QLatin1StringView("messages")) += '[';
  frame.second += ']';
  CompactJson::ObjectWriter::continued(frame.second)
      .member(QLatin1StringView("muted"), conversation.muted)
      .member(QLatin1StringView("pinned"), conversation.pinned)
      .member(QLatin1StringView("unreadCount"), conversation.unreadCount)
      .close();
  return frame;
}

// "\"key\":" with the key escaped as JSON escapes it.
QByteArray memberName(const QString &key) {
  QByteArray name;
  CompactJson::appendString(name, key);
  name += ':';
  return name;
}

} // namespace

namespace JabberHistoryCodec {

std::optional<JabberConversationTable> decode(const QByteArray &bytes, QString *error) {
  QString failure;
  std::optional<JabberConversationTable> table =
      StoredJsonObject::readTable(bytes, conversationMembers, &failure);
  if (!table && error)
    *error = QStringLiteral("The stored Jabber history is damaged: ") + failure;
  return table;
}

std::optional<QByteArray> encode(const JabberConversationTable &table, QString *error) {
  QHash<QString, qsizetype> all;
  for (auto it = table.cbegin(); it != table.cend(); ++it)
    all.insert(it.key(), 0);
  const std::optional<DataPieces> pieces = JabberHistoryEncoder().encode(table, all, error);
  if (!pieces)
    return std::nullopt;
  return pieces->join(); // nothing was deflated
}

const PreservedHistory::Codec<JabberConversationTable> &codec() {
  static const PreservedHistory::Codec<JabberConversationTable> jabberCodec{encode, decode};
  return jabberCodec;
}

} // namespace JabberHistoryCodec

bool JabberHistoryEncoder::prepare(const JabberConversationTable &table,
                                   QHash<QString, qsizetype> &changed) {
  qsizetype left = sliceMessages;
  bool behind = false;
  for (auto it = changed.begin(); it != changed.end();) {
    const auto conversation = table.constFind(it.key());
    if (conversation == table.cend()) {
      ++it;
      continue;
    }
    Entry &entry = cache_[it.key()];
    const qsizetype size = conversation->messages.size();
    // Encoded so far: the messages from *it on are looked over again, and encoded again only
    // when they changed.
    const qsizetype from = std::min(entry.fingerprints.size(), size);
    // Once a call has encoded its share, the rest waits for the next; a conversation far
    // behind (one just loaded) is encoded a slice at a time.
    if (left <= 0) {
      behind = true;
      ++it;
      continue;
    }
    const qsizetype count = std::min(size, from + left);
    left -= std::max<qsizetype>(count - from, 1);
    QString error;
    if (!update(it.key(), *conversation, *it, entry, &error, count)) {
      cache_.remove(it.key());
      ++it;
      continue;
    }
    if (count < size) {
      *it = count; // the messages before it are as just encoded
      behind = true;
      ++it;
      continue;
    }
    it = changed.erase(it);
  }
  return behind;
}

std::optional<DataPieces> JabberHistoryEncoder::encode(const JabberConversationTable &table,
                                                       const QHash<QString, qsizetype> &changed,
                                                       QString *error) {
  for (auto it = cache_.begin(); it != cache_.end();)
    it = table.contains(it.key()) ? std::next(it) : cache_.erase(it);
  for (auto it = table.cbegin(); it != table.cend(); ++it) {
    const auto cached = cache_.find(it.key());
    const auto named = changed.constFind(it.key());
    if (cached != cache_.end() && named == changed.constEnd())
      continue;
    Entry &entry = cached != cache_.end() ? *cached : cache_[it.key()];
    const qsizetype firstChanged = named != changed.constEnd() ? *named : 0;
    if (!update(it.key(), it.value(), firstChanged, entry, error)) {
      cache_.remove(it.key());
      return std::nullopt;
    }
  }

  // Shared by every list this returns.
  static const QByteArray open("{"), comma(","), close("}");
  DataPieces out;
  qsizetype count = 2;
  for (const Entry &entry : std::as_const(cache_))
    count += 3 + 2 * entry.runs.size();
  out.reserve(count);
  out.append(open);
  bool first = true;
  for (const Entry &entry : std::as_const(cache_)) {
    if (!first)
      out.append(comma);
    first = false;
    out.append(entry.head);
    for (qsizetype i = 0; i < entry.runs.size(); ++i) {
      if (i)
        out.append(comma);
      entry.runs[i].appendTo(out);
    }
    out.append(entry.tail);
  }
  out.append(close);
  collectQuiet();
  return out;
}

void JabberHistoryEncoder::collectQuiet() {
  for (Entry &entry : cache_) {
    for (DeflatableBytes &run : entry.runs)
      if (std::optional<QByteArray> bytes = run.handOut())
        quietRuns_.append(*bytes);
  }
}

namespace {

// What tells a message from the one encoded before at its place: a hash of every member the
// JSON holds. Only the messages from where the caller says they may differ are hashed again.
size_t storedMessageFingerprint(const JabberStoredMessage &message) {
  constexpr size_t noRemoteID = 0x9e3779b97f4a7c15;
  return qHashMulti(0, message.id, message.text,
                    message.remoteID ? qHash(*message.remoteID) : noRemoteID,
                    message.date.toMSecsSinceEpoch(), message.outgoing, int(message.delivery));
}

} // namespace

void JabberHistoryEncoder::append(Entry &entry, const QByteArray &json) {
  if (entry.runs.isEmpty() || entry.runs.constLast().size() >= runBytes_) {
    // A full run changes only when one of its messages does: it keeps no room to grow.
    if (!entry.runs.isEmpty()) {
      DeflatableBytes &full = entry.runs.last();
      if (full.plain().capacity() > full.plain().size())
        full.edit().squeeze();
    }
    entry.runs.append(DeflatableBytes(json));
  } else {
    QByteArray &run = entry.runs.last().edit();
    run += ',';
    run += json;
  }
  entry.places.append(Place{qint32(entry.runs.size() - 1), qint32(entry.runs.constLast().size())});
}

void JabberHistoryEncoder::adoptDeflated(const QByteArrayList &runs,
                                         const QList<DataPieces::Deflated> &deflated) {
  const DeflatedBatch batch(runs, deflated);
  for (Entry &entry : cache_)
    for (DeflatableBytes &run : entry.runs)
      run.adopt(batch);
}

bool JabberHistoryEncoder::update(const QString &key, const JabberConversation &conversation,
                                  qsizetype firstChanged, Entry &entry, QString *error,
                                  qsizetype count) {
  const auto frame = conversationFrame(conversation, error);
  if (!frame)
    return false;
  // Messages change only by being appended or by a new delivery state, so they are matched
  // with the ones encoded before by position. Until every message encodes, the entry keeps
  // what it held: a failed update leaves it (and is then dropped by the caller).
  const QList<JabberStoredMessage> &messages = conversation.messages;
  const qsizetype size = count < 0 ? messages.size() : std::min(count, messages.size());
  const qsizetype kept = std::min(entry.fingerprints.size(), size);
  QList<std::tuple<qsizetype, QByteArray, size_t>> rewritten;
  for (qsizetype i = std::clamp<qsizetype>(firstChanged, 0, kept); i < kept; ++i) {
    const size_t fingerprint = storedMessageFingerprint(messages[i]);
    if (fingerprint == entry.fingerprints[i])
      continue;
    std::optional<QByteArray> encoded = messageJson(messages[i], error);
    if (!encoded)
      return false;
    rewritten.append({i, std::move(*encoded), fingerprint});
  }
  QList<QByteArray> appended;
  appended.reserve(size - kept);
  for (qsizetype i = kept; i < size; ++i) {
    std::optional<QByteArray> encoded = messageJson(messages[i], error);
    if (!encoded)
      return false;
    appended.append(std::move(*encoded));
  }

  if (kept < entry.fingerprints.size()) {
    entry.fingerprints.resize(kept);
    entry.places.resize(kept);
    if (kept == 0) {
      entry.runs.clear();
    } else {
      const Place last = entry.places.constLast();
      entry.runs.resize(last.run + 1);
      entry.runs[last.run].edit().truncate(last.end);
    }
  }
  for (auto &[position, json, fingerprint] : rewritten) {
    const Place place = entry.places[position];
    const bool runStart = position == 0 || entry.places[position - 1].run != place.run;
    const qsizetype start = runStart ? 0 : entry.places[position - 1].end + 1;
    const qsizetype delta = json.size() - (place.end - start);
    entry.runs[place.run].edit().replace(start, place.end - start, json);
    for (qsizetype i = position; i < entry.places.size() && entry.places[i].run == place.run; ++i)
      entry.places[i].end += qint32(delta);
    entry.fingerprints[position] = fingerprint;
  }
  // A conversation encoded afresh (every one, after a load) holds no room to grow.
  if (entry.fingerprints.isEmpty()) {
    entry.fingerprints.reserve(messages.size());
    entry.places.reserve(messages.size());
  }
  for (qsizetype i = kept; i < size; ++i) {
    append(entry, appended[i - kept]);
    entry.fingerprints.append(storedMessageFingerprint(messages[i]));
  }
  if (!appended.isEmpty())
    entry.runs.last().edit().squeeze(); // the open run grows again when a message comes
  entry.head = memberName(key) + frame->first;
  entry.tail = frame->second;
  return true;
}
