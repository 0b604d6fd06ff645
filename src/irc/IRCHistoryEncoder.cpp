#include "irc/IRCHistoryEncoder.h"

#include "core/CompactJson.h"
#include "core/HistoryDates.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Value strings that share their data are equal without comparing the characters; the
// conversations handed in hold the very strings last encoded, so most of them do.
bool same(const QString &a, const QString &b) {
  return a.size() == b.size() && (a.constData() == b.constData() || a == b);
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
  return cache_.try_emplace(key).first->second;
}

IRCHistoryEncoder::Node &IRCHistoryEncoder::walkTo(const QString &key, qsizetype &next) {
  for (qsizetype at = next; at < std::min(next + 2, walk_.size()); ++at)
    if (same(walk_[at]->first, key)) {
      next = at + 1;
      return *walk_[at];
    }
  ++lastUnwalked_;
  return *cache_.try_emplace(key).first;
}

void IRCHistoryEncoder::drop(const QString &key) {
  const auto found = cache_.find(key);
  if (found == cache_.end())
    return;
  if (found->second.ordered)
    order_.remove(key);
  walk_.clear();
  walking_.clear();
  walkingSize_ = -1;
  cache_.erase(found);
}

void IRCHistoryEncoder::orderLater(const QString &key, Conversation &cached) {
  if (cached.ordered)
    return;
  cached.ordered = true;
  order_.addLater({{key, &cached}});
  ++unwalked_;
}

void IRCHistoryEncoder::changed(const QString &key, qsizetype firstMessage) {
  const auto found = cache_.find(key);
  if (found != cache_.end())
    found->second.firstChanged =
        std::min(found->second.firstChanged, std::max<qsizetype>(firstMessage, 0));
}

void IRCHistoryEncoder::forget() {
  cache_.clear();
  walk_.clear();
  walking_.clear();
  walkingSize_ = -1;
  unwalked_ = 0;
  handOutLater_.clear();
  order_.clear();
  changing_.clear();
  changedLast_.clear();
}

qsizetype IRCHistoryEncoder::keptMessages(const Conversation &cached,
                                          const IRCConversation &conversation) {
  if (!cached.encoded)
    return 0;
  const qsizetype encoded = cached.ends.size();
  const qsizetype size = conversation.messages.size();
  // Fewer messages than were encoded, and no word of where they changed: anew.
  if (size < encoded && cached.firstChanged > size)
    return 0;
  return std::min({encoded, cached.firstChanged, size});
}

void IRCHistoryEncoder::prepare(const IRCConversations &conversations,
                                const ChangedMessages &changes) {
  for (auto change = changes.cbegin(); change != changes.cend(); ++change) {
    const QString &key = change.key();
    const auto conversation = conversations.constFind(key);
    if (conversation == conversations.cend())
      continue;
    changed(key, change.value());
    if (behindKeys_.contains(key))
      continue; // the slices encode it
    const auto found = cache_.find(key);
    const qsizetype kept = found == cache_.end() ? 0 : keptMessages(found->second, *conversation);
    const qsizetype waiting = conversation->messages.size() - kept;
    if (conversation->messages.size() > smallConversation) {
      if (waiting >= preparedBatch)
        encodeLater({key});
      continue;
    }
    QString error;
    Conversation &cached = entry(key);
    if (update(key, *conversation, cached, &error))
      orderLater(key, cached);
    else
      drop(key);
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
      const qsizetype kept = keptMessages(cached, *conversation);
      const qsizetype count = std::min(conversation->messages.size(), kept + left);
      QString error;
      if (update(key, *conversation, cached, &error, count)) {
        orderLater(key, cached);
        left -= std::max<qsizetype>(count - kept, 1);
        done = count == conversation->messages.size();
      } else {
        // Left for encode() to report.
        drop(key);
        done = true;
      }
    }
    behind_.removeFirst();
    if (done)
      behindKeys_.remove(key);
    else
      behind_.append(key); // the others' turn first: one that keeps growing starves none
  }
  // The rest of a save's work for many conversations, once the messages are encoded: one part
  // per slice, the order first, since the walk and the hand-out follow it.
  if (behind_.isEmpty()) {
    if (order_.placing())
      order_.placeSome(sliceConversations);
    else if (unwalked_ > largestUnwalked)
      walkSlice(conversations);
    else if (!handOutLater_.isEmpty())
      handOutSlice();
  }
  return behind();
}

void IRCHistoryEncoder::walkSlice(const IRCConversations &conversations) {
  // The walk follows the hash's order, which a conversation coming or going may change: a walk
  // of another size begins anew. One that differs otherwise costs the save a lookup where it
  // differs.
  if (walkingSize_ != conversations.size()) {
    walking_.clear();
    walking_.reserve(conversations.size());
    walkingAt_ = 0;
    walkingSize_ = conversations.size();
  }
  auto it = std::next(conversations.cbegin(), walkingAt_);
  for (qsizetype n = 0; n < sliceConversations && it != conversations.cend(); ++n, ++it) {
    ++walkingAt_;
    const auto found = cache_.find(it.key());
    if (found != cache_.end())
      walking_.append(&*found);
  }
  if (it != conversations.cend())
    return;
  walk_ = std::exchange(walking_, {});
  walkingSize_ = -1;
  unwalked_ = 0;
}

void IRCHistoryEncoder::handOutSlice() {
  for (qsizetype n = 0; n < sliceConversations && !handOutLater_.isEmpty(); ++n) {
    const auto found = cache_.find(handOutLater_.takeLast());
    // One changed since the first save is handed out by the save after the one that changed it.
    if (found != cache_.end() && found->second.changedIn <= 1)
      handOut(found->second);
  }
}

std::optional<DataPieces> IRCHistoryEncoder::encode(const IRCConversations &conversations,
                                                    QString *error) {
  // Walked in the hash's order, as the one-shot encoder does, so that the first conversation
  // found unstorable is the same one in both.
  QList<Node *> walk;
  walk.reserve(conversations.size());
  QList<Node *> unordered; // not in the order yet
  qsizetype next = 0;
  lastUnwalked_ = 0;
  for (auto it = conversations.cbegin(); it != conversations.cend(); ++it) {
    Node &node = walkTo(it.key(), next);
    if (!update(it.key(), it.value(), node.second, error)) {
      drop(it.key());
      return std::nullopt;
    }
    walk.append(&node);
    if (!node.second.ordered)
      unordered.append(&node);
  }
  walk_ = std::move(walk);
  walking_.clear();
  walkingSize_ = -1;
  unwalked_ = 0;
  // Every conversation has its entry now: more entries are of conversations gone.
  if (cache_.size() != size_t(conversations.size())) {
    for (auto it = cache_.begin(); it != cache_.end();) {
      if (conversations.contains(it->first)) {
        ++it;
        continue;
      }
      if (it->second.ordered)
        order_.remove(it->first);
      it = cache_.erase(it);
    }
  }
  if (!unordered.isEmpty()) {
    QList<Order::Entry> added;
    added.reserve(unordered.size());
    for (Node *node : std::as_const(unordered)) {
      node->second.ordered = true;
      added.append({node->first, &node->second});
    }
    order_.add(std::move(added));
  } else {
    order_.finish();
  }

  // Shared by every list this returns.
  static const QByteArray open("{"), comma(","), close("}");
  const QList<const Conversation *> &written = order_.values();
  DataPieces out;
  out.reserve(2 * written.size() + 1);
  out.append(open);
  for (qsizetype i = 0; i < written.size(); ++i) {
    if (i)
      out.append(comma);
    written[i]->member.appendTo(out);
  }
  out.append(close);
  collectQuiet();
  return out;
}

void IRCHistoryEncoder::collectQuiet() {
  ++saves_;
  const QList<QString> changedBefore = std::exchange(changedLast_, std::exchange(changing_, {}));
  const auto quiet = [this](Conversation &cached) {
    if (saves_ == 1 || cached.changedIn != saves_)
      handOut(cached);
  };
  // After the first save every conversation is quiet: the slices hand many out, so that this
  // save does not go through them all.
  if (saves_ == 1 && qsizetype(cache_.size()) > sliceConversations) {
    handOutLater_.reserve(walk_.size());
    for (const Node *node : std::as_const(walk_))
      handOutLater_.append(node->first);
    return;
  }
  // The others were handed out by an earlier save, or are held deflated. Finding each of many
  // costs more than going through them all.
  if (saves_ == 1 || changedBefore.size() > qsizetype(cache_.size()) / foundOneByOne) {
    for (auto &[key, cached] : cache_)
      quiet(cached);
    return;
  }
  for (const QString &key : changedBefore) {
    const auto found = cache_.find(key);
    if (found != cache_.end())
      quiet(found->second);
  }
}

void IRCHistoryEncoder::handOut(Conversation &cached) {
  if (std::optional<QByteArray> bytes = cached.member.handOut())
    quietMembers_.append(*bytes);
}

void IRCHistoryEncoder::adoptDeflated(const QByteArrayList &members,
                                      const QList<DataPieces::Deflated> &deflated) {
  const DeflatedBatch batch(members, deflated);
  for (auto &[key, cached] : cache_)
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
  const bool headChanged = !cached.encoded || !sameHead(cached.head, conversation);
  const qsizetype encoded = cached.encoded ? cached.ends.size() : 0;
  // The messages from `kept` up to `count` are encoded (again); the ones before stay where they
  // are. The usual change is messages added at the end.
  const qsizetype kept = std::min(keptMessages(cached, conversation), count);
  if (!headChanged && kept == encoded && count == encoded) {
    cached.firstChanged = std::numeric_limits<qsizetype>::max();
    return true;
  }
  if (headChanged && !IRCHistoryJson::checkConversation(conversation, error))
    return false;
  for (qsizetype i = kept; i < count; ++i)
    if (!IRCHistoryJson::checkMessage(conversation, conversation.messages[i], error))
      return false;

  // The member up to where its messages go, and after them, when the head changed.
  QByteArray head;
  QByteArray tail;
  if (headChanged) {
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

  // The member keeps its room to grow: what is written costs what it holds.
  QByteArray &bytes = cached.member.edit();
  if (cached.encoded) {
    const qsizetype start = cached.messagesStart;
    if (!headChanged)
      tail = bytes.sliced(start + (encoded ? cached.ends.constLast() : 0));
    bytes.truncate(start + (kept ? cached.ends[kept - 1] : 0));
    cached.ends.resize(kept);
    if (headChanged) {
      bytes.replace(0, start, head);
      cached.messagesStart = head.size();
    }
  } else {
    bytes = head;
    cached.messagesStart = head.size();
    cached.ends.clear();
  }
  const qsizetype start = cached.messagesStart;
  for (qsizetype i = kept; i < count; ++i) {
    const IRCStoredMessage &message = conversation.messages[i];
    if (bytes.size() != start)
      bytes += ',';
    appendMessage(bytes, message, *IRCHistoryJson::secondsFromDate(message.date));
    cached.ends.append(bytes.size() - start);
  }
  encodedMessages_ += count - kept;
  bytes += tail;
  if (headChanged) {
    cached.head = conversation;
    cached.head.messages = {};
  }
  cached.firstChanged = std::numeric_limits<qsizetype>::max();
  cached.encoded = true;
  if (cached.changedIn != saves_ + 1) {
    cached.changedIn = saves_ + 1;
    changing_.append(key);
  }
  return true;
}
