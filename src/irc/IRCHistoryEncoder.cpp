#include "irc/IRCHistoryEncoder.h"

#include "core/HistoryDates.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Where the messages go inside a conversation object written with an empty "messages" array.
// A quote inside a JSON string is always escaped, so this text can only be the member itself.
constexpr QByteArrayView emptyMessagesMember = "\"messages\":[]";

QByteArray compact(const QJsonObject &object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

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

void IRCHistoryEncoder::prepare(const IRCConversations &conversations, const QSet<QString> &keys) {
  for (const QString &key : keys) {
    const auto conversation = conversations.constFind(key);
    if (conversation == conversations.cend())
      continue;
    auto found = cache_.find(key);
    // Looking a large conversation over costs what it holds: it waits for a batch.
    const qsizetype encoded = found == cache_.end() ? 0 : found->value.messages.size();
    if (conversation->messages.size() > smallConversation &&
        conversation->messages.size() - encoded < preparedBatch)
      continue;
    if (found == cache_.end()) {
      // Entries may move when one is added: the places of the last walk are gone.
      found = cache_.insert(key, Conversation());
      forgetPlaces();
    }
    QString error;
    if (!update(key, *conversation, *found, &error)) {
      cache_.erase(found);
      forgetPlaces();
    }
  }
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

bool IRCHistoryEncoder::update(const QString &key, const IRCConversation &conversation,
                               Conversation &cached, QString *error) {
  const bool headChanged = !cached.encoded || !sameHead(cached.value, conversation);
  const bool messagesShared =
      cached.encoded && cached.value.messages.isSharedWith(conversation.messages);
  if (!headChanged && messagesShared)
    return true;

  const QByteArray &old = cached.member.edit();
  const qsizetype oldStart = cached.messagesStart;
  const qsizetype oldEnd = cached.ends.isEmpty() ? oldStart : cached.ends.constLast();
  // The member up to where its messages go, and after them.
  QByteArray head;
  QByteArrayView tail;
  QByteArray freshTail;
  if (headChanged) {
    if (!IRCHistoryJson::checkConversation(conversation, error))
      return false;
    // Written once with an empty array and cut where the messages go.
    QJsonObject object = IRCHistoryJson::conversationObject(
        conversation, *IRCHistoryJson::secondsFromDate(conversation.activity));
    object.insert(QStringLiteral("messages"), QJsonArray());
    const QByteArray bytes = compact(object);
    const qsizetype split = bytes.indexOf(emptyMessagesMember) + emptyMessagesMember.size() - 1;
    const QByteArray name = compact(QJsonObject{{key, 0}});
    // {"key":0} -> "key":
    head = name.mid(1, name.size() - 3) + bytes.left(split);
    freshTail = bytes.mid(split);
    tail = freshTail;
  } else {
    head = old.left(oldStart);
    tail = QByteArrayView(old).sliced(oldEnd);
  }
  const auto messageJson = [&cached, &old](qsizetype index) {
    const qsizetype start = index == 0 ? cached.messagesStart : cached.ends[index - 1] + 1;
    return QByteArrayView(old).sliced(start, cached.ends[index] - start);
  };

  const QList<IRCStoredMessage> &before = cached.value.messages;
  QByteArray member;
  member.reserve(head.size() + (oldEnd - oldStart) + tail.size());
  member += head;
  const qsizetype start = member.size();
  QList<qsizetype> ends;
  ends.reserve(conversation.messages.size());
  const auto add = [&](QByteArrayView json) {
    if (member.size() != start)
      member += ',';
    member += json;
    ends.append(member.size());
  };
  const auto encodeMessage = [&](const IRCStoredMessage &message) {
    if (!IRCHistoryJson::checkMessage(conversation, message, error))
      return false;
    add(compact(
        IRCHistoryJson::messageObject(message, *IRCHistoryJson::secondsFromDate(message.date))));
    return true;
  };
  // Messages added at the end, the usual change, are encoded alone; the ones before are copied
  // in one piece.
  const bool appended =
      !messagesShared && cached.encoded && conversation.messages.size() >= before.size() &&
      std::equal(before.cbegin(), before.cend(), conversation.messages.cbegin(), sameMessage);
  if (messagesShared || appended) {
    member += QByteArrayView(old).sliced(oldStart, oldEnd - oldStart);
    for (const qsizetype end : std::as_const(cached.ends))
      ends.append(end - oldStart + start);
    for (qsizetype i = before.size(); i < conversation.messages.size(); ++i)
      if (!encodeMessage(conversation.messages[i]))
        return false;
  } else {
    // Messages are matched by position (the usual change is one appended or one updated); a
    // list shifted by an insertion or a removal is matched by id instead.
    std::optional<QMultiHash<CompactText, qsizetype>> byId;
    for (qsizetype i = 0; i < conversation.messages.size(); ++i) {
      const IRCStoredMessage &message = conversation.messages[i];
      std::optional<qsizetype> reuse;
      if (i < before.size() && sameMessage(before[i], message)) {
        reuse = i;
      } else if (!before.isEmpty()) {
        if (!byId) {
          byId.emplace();
          for (qsizetype j = 0; j < before.size(); ++j)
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
      if (reuse)
        add(messageJson(*reuse));
      else if (!encodeMessage(message))
        return false;
    }
  }
  member += tail;
  member.squeeze(); // kept until the conversation changes: no room to grow
  cached.member = DeflatableBytes(std::move(member));
  cached.messagesStart = start;
  cached.ends = std::move(ends);
  cached.value = conversation;
  cached.encoded = true;
  cached.changedIn = saves_ + 1;
  return true;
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
