#include "irc/IRCHistoryEncoder.h"

#include "core/CompactJson.h"
#include "core/HistoryDates.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Value strings that share their data are equal without comparing the characters; the
// conversations handed in are copies of the ones last encoded, so most of them do.
bool same(const QString &a, const QString &b) {
  return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

bool sameMessage(const IRCStoredMessage &a, const IRCStoredMessage &b) {
  return a.id == b.id && a.text == b.text && same(a.nickname, b.nickname) && a.date == b.date &&
         a.outgoing == b.outgoing && a.delivery == b.delivery;
}

bool sameHead(const IRCConversation &a, const IRCConversation &b) {
  return same(a.channel, b.channel) && same(a.draft, b.draft) && a.unread == b.unread &&
         a.muted == b.muted && a.archived == b.archived && a.pinned == b.pinned &&
         a.markedUnread == b.markedUnread && a.activity == b.activity;
}

} // namespace

namespace IRCHistoryJson {

std::optional<double> secondsFromDate(const QDateTime &date) {
  return HistoryDates::secondsSince2001(date);
}

QJsonObject messageObject(const IRCStoredMessage &message, double date) {
  return QJsonObject{
      {QStringLiteral("id"), message.id.toString()},
      {QStringLiteral("nickname"), message.nickname},
      {QStringLiteral("text"), message.text.toString()},
      {QStringLiteral("date"), date},
      {QStringLiteral("outgoing"), message.outgoing},
      {QStringLiteral("delivery"), deliveryStateToJson(message.delivery)},
  };
}

QJsonObject conversationObject(const IRCConversation &conversation, double activity) {
  return QJsonObject{
      {QStringLiteral("channel"), conversation.channel},
      {QStringLiteral("draft"), conversation.draft},
      {QStringLiteral("unread"), conversation.unread},
      {QStringLiteral("muted"), conversation.muted},
      {QStringLiteral("archived"), conversation.archived},
      {QStringLiteral("pinned"), conversation.pinned},
      {QStringLiteral("markedUnread"), conversation.markedUnread},
      {QStringLiteral("activity"), activity},
  };
}

bool checkConversation(const IRCConversation &conversation, QString *error) {
  if (!secondsFromDate(conversation.activity)) {
    if (error)
      *error = QStringLiteral("the conversation %1 has no valid time.").arg(conversation.channel);
    return false;
  }
  if (conversation.unread < -largestCount || conversation.unread > largestCount) {
    if (error)
      *error = QStringLiteral("the conversation %1 has no valid unread count.")
                   .arg(conversation.channel);
    return false;
  }
  return true;
}

bool checkMessage(const IRCConversation &conversation, const IRCStoredMessage &message,
                  QString *error) {
  if (secondsFromDate(message.date))
    return true;
  if (error)
    *error = QStringLiteral("a message in %1 has no valid time.").arg(conversation.channel);
  return false;
}

} // namespace IRCHistoryJson

IRCHistoryEncoder::Conversation &IRCHistoryEncoder::entry(const QString &key) {
  auto found = cache_.find(key);
  if (found == cache_.end()) {
    // Entries may move when one is added: the places of the last walk are gone.
    found = cache_.insert(key, Conversation());
    forgetPlaces();
  }
  return *found;
}

void IRCHistoryEncoder::prepare(const IRCConversations &conversations, const QSet<QString> &keys) {
  for (const QString &key : keys) {
    if (behindKeys_.contains(key))
      continue; // the slices encode it
    const auto conversation = conversations.constFind(key);
    if (conversation == conversations.cend())
      continue;
    const auto found = cache_.constFind(key);
    const qsizetype encoded = found == cache_.cend() ? 0 : found->ends.size();
    const qsizetype waiting = conversation->messages.size() - encoded;
    // Looking a large conversation over costs what it holds: it waits for a batch, and is then
    // left to the slices, so that the channels of a burst, which reach their batches together,
    // are not all looked over in one turn.
    if (conversation->messages.size() > smallConversation) {
      if (waiting >= preparedBatch)
        encodeLater({key});
      continue;
    }
    QString error;
    if (!update(key, *conversation, entry(key), &error)) {
      cache_.remove(key);
      forgetPlaces();
    }
  }
}

void IRCHistoryEncoder::encodeLater(const QList<QString> &keys) {
  for (const QString &key : keys)
    if (!behindKeys_.contains(key)) {
      behindKeys_.insert(key);
      behind_.append(key);
    }
}

bool IRCHistoryEncoder::prepareSlice(const IRCConversations &conversations, qsizetype messages) {
  qsizetype left = messages;
  // A conversation's first change after a save copies its whole JSON, which the save still
  // shares; on a machine where fresh memory is slow to fault in, a few such copies outweigh the
  // messages. The slice also ends once its time is spent, whatever it encoded.
  QElapsedTimer spent;
  spent.start();
  while (!behind_.isEmpty() && left > 0 && spent.elapsed() < sliceMilliseconds) {
    const QString key = behind_.constFirst();
    const auto conversation = conversations.constFind(key);
    bool done = conversation == conversations.cend();
    if (!done) {
      Conversation &cached = entry(key);
      const qsizetype encoded = cached.encoded ? cached.ends.size() : 0;
      const qsizetype count = std::min(conversation->messages.size(), encoded + left);
      QString error;
      if (update(key, *conversation, cached, &error, count)) {
        left -= std::max<qsizetype>(count - encoded, 1);
        done = count == conversation->messages.size();
      } else {
        // Left for encode() to report.
        cache_.remove(key);
        forgetPlaces();
        done = true;
      }
    }
    behind_.removeFirst();
    if (done)
      behindKeys_.remove(key);
    else
      behind_.append(key); // the others' turn first: one that keeps growing starves none
  }
  return !behind_.isEmpty();
}

std::optional<DataPieces> IRCHistoryEncoder::encode(const IRCConversations &conversations,
                                                    QString *error) {
  // Walked in the hash's order, as the one-shot encoder does, so that the first conversation
  // found unstorable is the same one in both.
  bool keysChanged = false;
  bool walkChanged = walk_.size() != conversations.size();
  qsizetype index = 0;
  for (auto it = conversations.cbegin(); it != conversations.cend(); ++it, ++index) {
    Conversation *cached = nullptr;
    if (!keysChanged && index < walk_.size() && same(walk_[index].key, it.key())) {
      cached = walk_[index].entry;
    } else {
      walkChanged = true;
      auto found = cache_.find(it.key());
      if (found == cache_.end()) {
        found = cache_.insert(it.key(), Conversation());
        keysChanged = true;
      }
      cached = &*found;
    }
    if (!update(it.key(), it.value(), *cached, error)) {
      cache_.remove(it.key());
      forgetPlaces();
      return std::nullopt;
    }
  }
  if (cache_.size() != conversations.size()) {
    for (auto it = cache_.begin(); it != cache_.end();)
      it = conversations.contains(it.key()) ? std::next(it) : cache_.erase(it);
    keysChanged = true;
  }
  if (keysChanged)
    forgetPlaces();
  if (keysChanged || walkChanged) {
    walk_.clear();
    walk_.reserve(conversations.size());
    for (auto it = conversations.cbegin(); it != conversations.cend(); ++it)
      walk_.append({it.key(), &*cache_.find(it.key())});
  }
  // Every conversation is in the cache now: the same count means the same keys.
  if (keysChanged || order_.size() != conversations.size()) {
    orderKeys(conversations);
    written_.clear();
  }
  if (written_.isEmpty() && !order_.isEmpty()) {
    written_.reserve(order_.size());
    for (const QString &key : std::as_const(order_))
      written_.append(&*cache_.constFind(key));
  }

  // Shared by every list this returns.
  static const QByteArray open("{"), comma(","), close("}");
  DataPieces out;
  out.reserve(2 * written_.size() + 1);
  out.append(open);
  for (qsizetype i = 0; i < written_.size(); ++i) {
    if (i)
      out.append(comma);
    const Conversation &written = *written_[i];
    written.member.appendTo(out);
  }
  out.append(close);
  collectQuiet();
  return out;
}

void IRCHistoryEncoder::collectQuiet() {
  ++saves_;
  for (Conversation &cached : cache_) {
    if (saves_ > 1 && cached.changedIn == saves_)
      continue;
    if (std::optional<QByteArray> bytes = cached.member.handOut())
      quietMembers_.append(*bytes);
  }
}

void IRCHistoryEncoder::adoptDeflated(const QByteArrayList &members,
                                      const QList<DataPieces::Deflated> &deflated) {
  const DeflatedBatch batch(members, deflated);
  for (Conversation &cached : cache_)
    cached.member.adopt(batch);
}

void IRCHistoryEncoder::appendMessage(QByteArray &out, const IRCStoredMessage &message,
                                      double date) {
  // The members in the order QJsonObject writes them.
  CompactJson::ObjectWriter(out)
      .member(QLatin1StringView("date"), date)
      .member(QLatin1StringView("delivery"), deliveryStateText(message.delivery))
      .member(QLatin1StringView("id"), message.id)
      .member(QLatin1StringView("nickname"), message.nickname)
      .member(QLatin1StringView("outgoing"), message.outgoing)
      .member(QLatin1StringView("text"), message.text)
      .close();
}

bool IRCHistoryEncoder::update(const QString &key, const IRCConversation &conversation,
                               Conversation &cached, QString *error, qsizetype count) {
  const qsizetype total = conversation.messages.size();
  count = count < 0 ? total : std::min(count, total);
  const bool headChanged = !cached.encoded || !sameHead(cached.value, conversation);
  const qsizetype encoded = cached.encoded ? cached.ends.size() : 0;
  const bool messagesShared =
      cached.encoded && cached.value.messages.isSharedWith(conversation.messages);
  if (!headChanged && messagesShared && encoded == count)
    return true;

  // The member up to where its messages go, and after them, when the head changed.
  QByteArray head;
  QByteArray tail;
  if (headChanged) {
    if (!IRCHistoryJson::checkConversation(conversation, error))
      return false;
    // The members in the order QJsonObject writes them, cut where the messages go.
    CompactJson::appendString(head, key);
    head += ':';
    CompactJson::ObjectWriter(head)
        .member(QLatin1StringView("activity"),
                *IRCHistoryJson::secondsFromDate(conversation.activity))
        .member(QLatin1StringView("archived"), conversation.archived)
        .member(QLatin1StringView("channel"), conversation.channel)
        .member(QLatin1StringView("draft"), conversation.draft)
        .member(QLatin1StringView("markedUnread"), conversation.markedUnread)
        .open(QLatin1StringView("messages")) += '[';
    tail += ']';
    CompactJson::ObjectWriter::continued(tail)
        .member(QLatin1StringView("muted"), conversation.muted)
        .member(QLatin1StringView("pinned"), conversation.pinned)
        .member(QLatin1StringView("unread"), conversation.unread)
        .close();
  }

  // Messages added at the end, the usual change, are encoded alone into the member as it is;
  // the ones before stay where they are.
  const QList<IRCStoredMessage> &before = cached.value.messages;
  const bool appended = cached.encoded && count >= encoded &&
                        (messagesShared || std::equal(before.cbegin(), before.cbegin() + encoded,
                                                      conversation.messages.cbegin(), sameMessage));
  if (appended) {
    for (qsizetype i = encoded; i < count; ++i)
      if (!IRCHistoryJson::checkMessage(conversation, conversation.messages[i], error))
        return false;
    QByteArray &bytes = cached.member.edit();
    const qsizetype start = cached.messagesStart;
    const qsizetype messagesEnd = start + (encoded ? cached.ends.constLast() : 0);
    if (!headChanged)
      tail = bytes.sliced(messagesEnd);
    bytes.truncate(messagesEnd);
    for (qsizetype i = encoded; i < count; ++i) {
      const IRCStoredMessage &message = conversation.messages[i];
      if (bytes.size() != start)
        bytes += ',';
      appendMessage(bytes, message, *IRCHistoryJson::secondsFromDate(message.date));
      cached.ends.append(bytes.size() - start);
    }
    encodedMessages_ += count - encoded;
    bytes += tail;
    if (headChanged) {
      bytes.replace(0, start, head);
      cached.messagesStart = head.size();
    }
  } else {
    if (!headChanged) {
      const QByteArray &old = cached.member.edit();
      const qsizetype messagesEnd = cached.messagesStart + (encoded ? cached.ends.constLast() : 0);
      head = old.left(cached.messagesStart);
      tail = old.sliced(messagesEnd);
    }
    for (qsizetype i = 0; i < count; ++i)
      if (!IRCHistoryJson::checkMessage(conversation, conversation.messages[i], error))
        return false;
    rewrite(conversation, count, cached, head, tail);
  }
  cached.value = conversation;
  cached.encoded = true;
  cached.changedIn = saves_ + 1;
  return true;
}

void IRCHistoryEncoder::rewrite(const IRCConversation &conversation, qsizetype count,
                                Conversation &cached, const QByteArray &head, QByteArrayView tail) {
  const QByteArray &old = cached.member.edit();
  const QList<IRCStoredMessage> &before = cached.value.messages;
  const qsizetype encoded = cached.encoded ? cached.ends.size() : 0;
  const auto messageJson = [&cached, &old](qsizetype index) {
    const qsizetype start = cached.messagesStart + (index == 0 ? 0 : cached.ends[index - 1] + 1);
    return QByteArrayView(old).sliced(start, cached.messagesStart + cached.ends[index] - start);
  };
  QByteArray member;
  member.reserve(head.size() + old.size() + tail.size());
  member += head;
  const qsizetype start = member.size();
  QList<qsizetype> ends;
  ends.reserve(count);
  // Messages are matched by position (the usual change is one appended or one updated); a
  // list shifted by an insertion or a removal is matched by id instead.
  std::optional<QMultiHash<CompactText, qsizetype>> byId;
  for (qsizetype i = 0; i < count; ++i) {
    const IRCStoredMessage &message = conversation.messages[i];
    std::optional<qsizetype> reuse;
    if (i < encoded && sameMessage(before[i], message)) {
      reuse = i;
    } else if (encoded > 0) {
      if (!byId) {
        byId.emplace();
        for (qsizetype j = 0; j < encoded; ++j)
          byId->insert(before[j].id, j);
      }
      for (auto found = byId->constFind(message.id);
           found != byId->cend() && found.key() == message.id; ++found) {
        if (sameMessage(before[*found], message)) {
          reuse = *found;
          break;
        }
      }
    }
    if (member.size() != start)
      member += ',';
    if (reuse) {
      member += messageJson(*reuse);
    } else {
      appendMessage(member, message, *IRCHistoryJson::secondsFromDate(message.date));
      ++encodedMessages_;
    }
    ends.append(member.size() - start);
  }
  member += tail;
  cached.member = DeflatableBytes(std::move(member));
  cached.messagesStart = start;
  cached.ends = std::move(ends);
}

void IRCHistoryEncoder::forgetPlaces() {
  walk_.clear();
  written_.clear();
}

void IRCHistoryEncoder::orderKeys(const IRCConversations &conversations) {
  // QJsonObject decides the order of its members; ask it rather than copy its rule. Keys given
  // to it already sorted the way it mostly sorts them are appended rather than inserted, so
  // asking costs no more than sorting.
  QStringList sorted = conversations.keys();
  std::sort(sorted.begin(), sorted.end());
  QJsonObject keys;
  for (const QString &key : std::as_const(sorted))
    keys.insert(key, QJsonValue());
  order_ = keys.keys();
}
