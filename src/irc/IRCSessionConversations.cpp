// The session's conversations: finding them by chat id, recording messages, members of the
// channels, the user's own text, drafts, flags, deletion, and publishing them as chats.
#include "irc/IRCNames.h"
#include "irc/IRCSession.h"
#include "platform/Preferences.h"

#include <QLocale>
#include <QTextBoundaryFinder>
#include <QUuid>
#include <algorithm>

namespace {

// The first `count` characters as a reader sees them (grapheme clusters), upper-cased.
QString initials(const QString &text, int count) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype end = 0;
  for (int i = 0; i < count && end >= 0 && end < text.size(); ++i)
    end = finder.toNextBoundary();
  if (end < 0)
    end = text.size();
  return text.left(end).toUpper();
}

QString newMessageID() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

QString IRCSession::chatID(const QString &conversationKey) const {
  return QLatin1String(ChatIds::ircPrefix) + accountKey_ + u':' + IRCNames::folded(conversationKey);
}

std::optional<QString> IRCSession::key(const std::optional<QString> &chatID) const {
  if (!chatID)
    return std::nullopt;
  for (auto it = conversations_.cbegin(); it != conversations_.cend(); ++it)
    if (this->chatID(it.key()) == *chatID)
      return it.key();
  return std::nullopt;
}

std::optional<QString> IRCSession::channel(const QString &chatID) const {
  const std::optional<QString> found = key(chatID);
  if (!found)
    return std::nullopt;
  return conversations_.value(*found).channel;
}

bool IRCSession::isJoined(const QString &channel) const {
  const QString folded = IRCNames::folded(channel);
  if (joined_.contains(folded))
    return true;
  for (auto it = redirects_.cbegin(); it != redirects_.cend(); ++it) {
    if (!joined_.contains(it.key()))
      continue;
    for (const QString &origin : it.value())
      if (IRCNames::folded(origin) == folded)
        return true;
  }
  return false;
}

void IRCSession::ensureConversation(const QString &name) {
  const QString key = IRCNames::folded(name);
  if (!conversations_.contains(key))
    conversations_.insert(
        key,
        Conversation{name, {}, {}, 0, false, false, false, false, QDateTime::currentDateTimeUtc()});
  publish();
}

QString IRCSession::append(const QString &text, const QString &nickname, const QString &channel,
                           bool outgoing, MessageDeliveryState delivery) {
  const QString key = IRCNames::folded(channel);
  auto it = conversations_.find(key);
  const QDateTime now = QDateTime::currentDateTimeUtc();
  if (it == conversations_.end())
    it = conversations_.insert(key,
                               Conversation{channel, {}, {}, 0, false, false, false, false, now});
  const QString id = newMessageID();
  it->messages.append(StoredMessage{id, nickname, text, now, outgoing, delivery});
  it->activity = now;
  if (!outgoing && activeChatID_ != chatID(key))
    it->unread += 1;
  publish();
  return id;
}

std::optional<qsizetype> IRCSession::roomIndex(const QString &channel) const {
  const QString folded = IRCNames::folded(channel);
  for (qsizetype i = 0; i < rooms_.size(); ++i)
    if (IRCNames::folded(rooms_[i].name) == folded)
      return i;
  return std::nullopt;
}

void IRCSession::addMember(const QString &entry, const QString &channel) {
  const std::optional<IRCMember> member = memberPrefixes_.member(entry);
  if (!member)
    return;
  std::optional<qsizetype> index = roomIndex(channel);
  if (!index) {
    rooms_.append(IRCRoom{channel, {}, std::nullopt, {}});
    IRCRoom::sort(rooms_);
    index = roomIndex(channel);
  }
  QList<IRCMember> &members = rooms_[*index].members;
  const QString folded = IRCNames::folded(member->nickname);
  const auto existing = std::find_if(members.begin(), members.end(), [&](const IRCMember &m) {
    return IRCNames::folded(m.nickname) == folded;
  });
  if (existing != members.end())
    *existing = *member;
  else
    members.append(*member);
  IRCMember::sort(members);
  emit roomsChanged();
}

void IRCSession::removeMember(const QString &nickname, const QString &channel) {
  const std::optional<qsizetype> index = roomIndex(channel);
  if (!index)
    return;
  const QString folded = IRCNames::folded(nickname);
  rooms_[*index].members.removeIf(
      [&](const IRCMember &member) { return IRCNames::folded(member.nickname) == folded; });
  emit roomsChanged();
}

bool IRCSession::sendText(const QString &text, const QString &chatID) {
  setChatError(std::nullopt);
  const std::optional<QString> key = this->key(chatID);
  const auto found = key ? conversations_.constFind(*key) : conversations_.cend();
  if (found == conversations_.cend() || found->channel == serverConversation_ ||
      state_.kind != State::Kind::online ||
      (IRCNames::validChannel(found->channel) && !joined_.contains(*key))) {
    setChatError(QString::fromLatin1(notJoinedText));
    return false;
  }
  const QString target = found->channel;
  const QString command = QStringLiteral("PRIVMSG ") + target + QStringLiteral(" :") + text;
  if (text.isEmpty() || !IRCNames::safe(text) || command.toUtf8().size() + 2 > maximumLineBytes) {
    setChatError(QString::fromLatin1(tooLongText));
    return false;
  }

  const QString recordKey = IRCNames::folded(target);
  auto it = conversations_.find(recordKey);
  const QDateTime now = QDateTime::currentDateTimeUtc();
  if (it == conversations_.end())
    it = conversations_.insert(recordKey,
                               Conversation{target, {}, {}, 0, false, false, false, false, now});
  const QString id = newMessageID();
  it->messages.append(StoredMessage{id, nickname_, text, now, true, MessageDeliveryState::sending});
  it->activity = now;
  publish();

  QPointer<IRCSession> self(this);
  send(command,
       [self, accountKey = accountKey_, key = *key, id](const std::optional<QString> &error) {
         if (self)
           self->completeSend(accountKey, key, id, error);
       });
  return true;
}

void IRCSession::completeSend(const QString &accountKey, const QString &key,
                              const QString &messageID, const std::optional<QString> &error) {
  if (accountKey != accountKey_)
    return;
  const auto it = conversations_.find(key);
  if (it == conversations_.end())
    return;
  const auto message = std::find_if(it->messages.begin(), it->messages.end(),
                                    [&](const StoredMessage &m) { return m.id == messageID; });
  if (message == it->messages.end())
    return;
  message->delivery = error ? MessageDeliveryState::failed : MessageDeliveryState::sent;
  if (error)
    setChatError(QStringLiteral("IRC message was not sent: ") + *error +
                 QStringLiteral(". Copy the message to retry."));
  publish();
}

void IRCSession::saveDraft(const QString &text, const QString &chatID) {
  const std::optional<QString> key = this->key(chatID);
  if (!key)
    return;
  conversations_[*key].draft = text;
  publish();
}

void IRCSession::setChatFlag(const QString &flag, bool value, const QString &chatID) {
  const std::optional<QString> key = this->key(chatID);
  if (!key)
    return;
  Conversation &conversation = conversations_[*key];
  if (flag == QLatin1String("muted")) {
    conversation.muted = value;
  } else if (flag == QLatin1String("archived")) {
    conversation.archived = value;
  } else if (flag == QLatin1String("pinned")) {
    conversation.pinned = value;
  } else if (flag == QLatin1String("unread")) {
    conversation.markedUnread = value;
    if (!value)
      conversation.unread = 0;
  } else {
    return;
  }
  publish();
}

QStringList IRCSession::autoJoinChannels(const QString &chatID) const {
  const std::optional<QString> key = this->key(chatID);
  if (!key)
    return {};
  const QString channel = conversations_.value(*key).channel;
  if (!IRCNames::validChannel(channel))
    return {};
  return QStringList{channel} + redirects_.value(*key);
}

void IRCSession::deleteChat(const QString &chatID) {
  const std::optional<QString> key = this->key(chatID);
  if (!key)
    return;
  const QString channel = conversations_.value(*key).channel;
  if (IRCNames::validChannel(channel)) {
    suppressed_.insert(*key);
    history().saveLeft(suppressed_);
  }
  part(channel);
  conversations_.remove(*key);
  if (activeChatID_ == chatID)
    activeChatID_.reset();
  if (newlyOpenedChatID_ == chatID)
    setNewlyOpenedChatID(std::nullopt);
  publish();
}

void IRCSession::clearUnreadMarks(const QString &conversationKey) {
  const auto it = conversations_.find(conversationKey);
  if (it == conversations_.end())
    return;
  it->unread = 0;
  it->markedUnread = false;
}

// Publishing

void IRCSession::publish() {
  QList<Chat> chats;
  chats.reserve(conversations_.size());
  for (auto it = conversations_.cbegin(); it != conversations_.cend(); ++it)
    chats.append(makeChat(it.key(), it.value()));
  std::stable_sort(chats.begin(), chats.end(), [](const Chat &a, const Chat &b) {
    return a.lastActivityTimestamp > b.lastActivityTimestamp;
  });
  setChats(chats);

  if (details_ && historyWritable_) {
    if (const std::optional<QString> error = history().save(conversations_))
      setChatError(QLatin1String(IRCHistoryStore::saveFailedPrefix) + *error);
  }
}

Chat IRCSession::makeChat(const QString &key, const Conversation &conversation) const {
  static const QColor standardBlue(0, 122, 255);
  const QLocale locale;
  const auto timeText = [&](const QDateTime &date) {
    return locale.toString(date.toLocalTime().time(), QLocale::ShortFormat);
  };
  const bool isChannel = IRCNames::validChannel(conversation.channel);
  const bool isServer = conversation.channel == serverConversation_;
  const bool isJoinedChannel = isChannel && joined_.contains(key);

  QString status;
  if (isChannel)
    status = isJoinedChannel ? QStringLiteral("Joined") : QStringLiteral("Not joined");
  else
    status = state_.kind == State::Kind::online ? QStringLiteral("Connected")
                                                : QStringLiteral("Disconnected");

  Chat chat;
  chat.id = chatID(key);
  chat.lastActivityTimestamp = double(conversation.activity.toMSecsSinceEpoch()) / 1000.0;
  chat.canDeleteForSelf = false;
  chat.title = isServer ? QStringLiteral("IRC Server Notices") : conversation.channel;
  chat.subtitle = QStringLiteral("IRC · ") + status + QStringLiteral(" · ") +
                  (details_ ? details_->server : QString());
  if (isJoinedChannel) {
    if (const std::optional<qsizetype> index = roomIndex(conversation.channel)) {
      const qsizetype members = rooms_[*index].members.size();
      if (members > 0)
        chat.subtitle += QStringLiteral(" · ") + QString::number(members) +
                         (members == 1 ? QStringLiteral(" member") : QStringLiteral(" members"));
    }
  }
  if (conversation.messages.isEmpty()) {
    chat.preview = QStringLiteral("Waiting for new messages");
  } else {
    chat.preview = conversation.messages.constLast().text;
    chat.timestamp = timeText(conversation.messages.constLast().date);
  }
  chat.unreadCount = conversation.unread;
  chat.isMuted = conversation.muted;
  chat.isArchived = conversation.archived;
  chat.isPinned = conversation.pinned;
  chat.isMarkedUnread = conversation.markedUnread;
  chat.draftText = conversation.draft;
  chat.avatarText = isChannel ? QStringLiteral("#") : initials(conversation.channel, 2);
  if (isChannel)
    chat.avatarSymbol = QStringLiteral("number");
  else if (isServer)
    chat.avatarSymbol = QStringLiteral("antenna.radiowaves.left.and.right");
  chat.isReadOnly = isServer;
  if (const auto topic = topics_.constFind(key); topic != topics_.cend())
    chat.conversationTopic = *topic;
  if (isChannel)
    chat.emptyConversationText =
        isJoinedChannel
            ? QStringLiteral("Waiting for new messages in ") + conversation.channel +
                  QStringLiteral(". IRC shows live conversation after you join; earlier "
                                 "messages are not downloaded.")
            : QStringLiteral("This channel is not joined. Reconnect using Options → IRC.");

  const qsizetype first = std::max<qsizetype>(0, conversation.messages.size() - 30);
  chat.messages.reserve(conversation.messages.size() - first);
  for (qsizetype i = first; i < conversation.messages.size(); ++i) {
    const StoredMessage &stored = conversation.messages[i];
    Message message;
    message.id = stored.id;
    // Only the standard 36-character text spells a UUID; QUuid alone would also take braces
    // or read the first 36 characters of a longer text.
    QUuid senderID = stored.id.size() == 36 ? QUuid::fromString(stored.id) : QUuid();
    if (senderID.isNull())
      senderID = QUuid::createUuid();
    message.sender =
        User{senderID, stored.nickname, initials(stored.nickname, 2), standardBlue, std::nullopt};
    message.text = stored.text;
    message.timestamp = timeText(stored.date);
    message.isOutgoing = stored.outgoing;
    message.deliveryState = stored.delivery;
    chat.messages.append(message);
  }
  return chat;
}
