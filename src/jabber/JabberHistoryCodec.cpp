#include "jabber/JabberHistoryCodec.h"

#include "core/HistoryDates.h"
#include "core/ParsedHistoryJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <tuple>

namespace {

// The largest whole number a JSON number (a double) carries exactly.
constexpr double jabberHistoryLargestCount = 9007199254740992.0;

// Reads the members of one object of the history; the first member that is missing or of
// another type is remembered and fails the whole history.
class JabberHistoryReader {
public:
  JabberHistoryReader(const QJsonObject &object, QString *failure)
      : object_(object), failure_(failure) {}

  QString text(const char *name) {
    const QJsonValue value = object_.value(QLatin1String(name));
    return value.isString() ? value.toString() : (fail(name), QString());
  }
  bool flag(const char *name) {
    const QJsonValue value = object_.value(QLatin1String(name));
    return value.isBool() ? value.toBool() : (fail(name), false);
  }
  qint64 count(const char *name) {
    const QJsonValue value = object_.value(QLatin1String(name));
    const double number = value.toDouble();
    if (!value.isDouble() || number != std::floor(number) ||
        std::fabs(number) > jabberHistoryLargestCount)
      return fail(name), 0;
    return qint64(number);
  }
  QDateTime date(const char *name) {
    const QJsonValue value = object_.value(QLatin1String(name));
    const std::optional<QDateTime> date =
        value.isDouble() ? HistoryDates::dateFromSecondsSince2001(value.toDouble()) : std::nullopt;
    return date ? *date : (fail(name), QDateTime());
  }
  QJsonArray list(const char *name) {
    const QJsonValue value = object_.value(QLatin1String(name));
    return value.isArray() ? value.toArray() : (fail(name), QJsonArray());
  }
  MessageDeliveryState delivery(const char *name) {
    const auto state = deliveryStateFromJson(object_.value(QLatin1String(name)));
    return state ? *state : (fail(name), MessageDeliveryState::none);
  }
  // Absent and null both mean no value; anything but a string is damage.
  std::optional<QString> optionalText(const char *name) {
    const QJsonValue value = object_.value(QLatin1String(name));
    if (value.isUndefined() || value.isNull())
      return std::nullopt;
    if (!value.isString())
      return fail(name), std::nullopt;
    return value.toString();
  }
  bool ok() const { return ok_; }

private:
  void fail(const char *name) {
    if (ok_ && failure_)
      *failure_ = QStringLiteral("\"%1\" is missing or has the wrong type.").arg(name);
    ok_ = false;
  }

  const QJsonObject &object_;
  QString *failure_;
  bool ok_ = true;
};

std::optional<JabberStoredMessage> readStoredMessage(const QJsonValue &value, QString *failure) {
  if (!value.isObject()) {
    *failure = QStringLiteral("a message is not an object.");
    return std::nullopt;
  }
  const QJsonObject object = value.toObject();
  JabberHistoryReader reader(object, failure);
  JabberStoredMessage message;
  message.id = reader.text("id");
  message.remoteID = reader.optionalText("remoteID");
  message.text = reader.text("text");
  message.date = reader.date("date");
  message.outgoing = reader.flag("outgoing");
  message.delivery = reader.delivery("delivery");
  return reader.ok() ? std::optional(message) : std::nullopt;
}

std::optional<JabberConversation> readConversation(const QJsonValue &value, QString *failure) {
  if (!value.isObject()) {
    *failure = QStringLiteral("it is not an object.");
    return std::nullopt;
  }
  const QJsonObject object = value.toObject();
  JabberHistoryReader reader(object, failure);
  JabberConversation conversation;
  conversation.jid = reader.text("jid");
  const QJsonArray messages = reader.list("messages");
  conversation.lastActivity = reader.date("lastActivity");
  conversation.unreadCount = reader.count("unreadCount");
  conversation.draft = reader.text("draft");
  conversation.muted = reader.flag("muted");
  conversation.archived = reader.flag("archived");
  conversation.pinned = reader.flag("pinned");
  conversation.markedUnread = reader.flag("markedUnread");
  if (!reader.ok())
    return std::nullopt;
  conversation.messages.reserve(messages.size());
  for (const QJsonValue &item : messages) {
    std::optional<JabberStoredMessage> message = readStoredMessage(item, failure);
    if (!message)
      return std::nullopt;
    conversation.messages.append(std::move(*message));
  }
  return conversation;
}

QByteArray compactJson(const QJsonObject &object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<QByteArray> messageJson(const JabberStoredMessage &message, QString *error) {
  const std::optional<double> date = HistoryDates::secondsSince2001(message.date);
  if (!date) {
    if (error)
      *error = QStringLiteral("a message has no valid date.");
    return std::nullopt;
  }
  QJsonObject object{
      {QStringLiteral("id"), message.id},
      {QStringLiteral("text"), message.text.toString()},
      {QStringLiteral("date"), *date},
      {QStringLiteral("outgoing"), message.outgoing},
      {QStringLiteral("delivery"), deliveryStateToJson(message.delivery)},
  };
  if (message.remoteID)
    object.insert(QStringLiteral("remoteID"), *message.remoteID);
  return compactJson(object);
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
  const QByteArray bytes = compactJson(QJsonObject{
      {QStringLiteral("jid"), conversation.jid},
      {QStringLiteral("messages"), QJsonArray()},
      {QStringLiteral("lastActivity"), *activity},
      {QStringLiteral("unreadCount"), conversation.unreadCount},
      {QStringLiteral("draft"), conversation.draft},
      {QStringLiteral("muted"), conversation.muted},
      {QStringLiteral("archived"), conversation.archived},
      {QStringLiteral("pinned"), conversation.pinned},
      {QStringLiteral("markedUnread"), conversation.markedUnread},
  });
  // A quote inside a JSON string is always escaped, so this can only be the member itself.
  constexpr QByteArrayView emptyMessages = "\"messages\":[]";
  const qsizetype split = bytes.indexOf(emptyMessages) + emptyMessages.size() - 1;
  return std::pair(bytes.left(split), bytes.mid(split));
}

// "\"key\":" with the key escaped as JSON escapes it.
QByteArray memberName(const QString &key) {
  const QByteArray array = QJsonDocument(QJsonArray{key}).toJson(QJsonDocument::Compact);
  return array.mid(1, array.size() - 2) + ':';
}

} // namespace

namespace JabberHistoryCodec {

std::optional<JabberConversationTable> decode(const QByteArray &bytes, QString *error) {
  QJsonParseError parseError;
  const ParsedHistoryJson parsed(bytes, &parseError);
  const QJsonDocument &document = parsed.document();
  QString failure;
  if (document.isNull())
    failure = parseError.errorString();
  else if (!document.isObject())
    failure = QStringLiteral("the history is not a JSON object.");
  JabberConversationTable table;
  if (failure.isEmpty()) {
    const QJsonObject object = document.object();
    table.reserve(object.size());
    for (auto it = object.constBegin(); it != object.constEnd() && failure.isEmpty(); ++it) {
      if (std::optional<JabberConversation> conversation = readConversation(it.value(), &failure))
        table.insert(it.key(), std::move(*conversation));
      else
        failure = QStringLiteral("The conversation %1: %2").arg(it.key(), failure);
    }
  }
  if (failure.isEmpty())
    return table;
  if (error)
    *error = QStringLiteral("The stored Jabber history is damaged: ") + failure;
  return std::nullopt;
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

void JabberHistoryEncoder::prepare(const JabberConversationTable &table,
                                   QHash<QString, qsizetype> &changed) {
  for (auto it = changed.begin(); it != changed.end();) {
    const auto conversation = table.constFind(it.key());
    if (conversation == table.cend()) {
      ++it;
      continue;
    }
    QString error;
    if (!update(it.key(), *conversation, *it, cache_[it.key()], &error)) {
      cache_.remove(it.key());
      ++it;
      continue;
    }
    it = changed.erase(it);
  }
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
                                  qsizetype firstChanged, Entry &entry, QString *error) {
  const auto frame = conversationFrame(conversation, error);
  if (!frame)
    return false;
  // Messages change only by being appended or by a new delivery state, so they are matched
  // with the ones encoded before by position. Until every message encodes, the entry keeps
  // what it held: a failed update leaves it (and is then dropped by the caller).
  const QList<JabberStoredMessage> &messages = conversation.messages;
  const qsizetype kept = std::min(entry.fingerprints.size(), messages.size());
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
  appended.reserve(messages.size() - kept);
  for (qsizetype i = kept; i < messages.size(); ++i) {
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
  for (qsizetype i = kept; i < messages.size(); ++i) {
    append(entry, appended[i - kept]);
    entry.fingerprints.append(storedMessageFingerprint(messages[i]));
  }
  if (!appended.isEmpty())
    entry.runs.last().edit().squeeze(); // the open run grows again when a message comes
  entry.head = memberName(key) + frame->first;
  entry.tail = frame->second;
  return true;
}
