// The session's conversations: finding them by chat id, recording messages, members of the
// channels, the user's own text, drafts, flags, deletion, and publishing them as chats.
#include "irc/IRCNames.h"
#include "irc/IRCSession.h"

#include "irc/IRCLog.h"
#include "platform/Preferences.h"

#include <QUuid>
#include <algorithm>

namespace {

// A new UUID in upper case, as stored message ids are spelled.
QString newMessageID() {
  QByteArray text = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
  for (char &c : text)
    if (c >= 'a' && c <= 'f')
      c = char(c - 'a' + 'A');
  return QString::fromLatin1(text);
}

} // namespace

// The key as it is: it was folded when the conversation was made, by the rule of that time, and
// folding it again by another rule could give two conversations one id.
QString IRCSession::chatID(const QString &conversationKey) const {
  const auto known = chatIDs_.constFind(conversationKey);
  if (known != chatIDs_.cend())
    return *known;
  const QString id = QLatin1String(ChatIds::ircPrefix) + accountKey_ + u':' + conversationKey;
  // Keys come and go with conversations, and unknown ones are asked for too: keep it bounded.
  if (chatIDs_.size() > 4 * conversations_.size() + 64)
    chatIDs_.clear();
  chatIDs_.insert(conversationKey, id);
  return id;
}

std::optional<QString> IRCSession::key(const std::optional<QString> &chatID) const {
  if (!chatID)
    return std::nullopt;
  // Every chat id of this account starts the same way and ends in its conversation's key.
  const QString start = QLatin1String(ChatIds::ircPrefix) + accountKey_ + u':';
  if (!chatID->startsWith(start))
    return std::nullopt;
  const QString key = chatID->mid(start.size());
  if (!conversations_.contains(key))
    return std::nullopt;
  return key;
}

std::optional<QString> IRCSession::channel(const QString &chatID) const {
  const std::optional<QString> found = key(chatID);
  if (!found)
    return std::nullopt;
  return conversations_.value(*found).channel;
}

bool IRCSession::isJoined(const QString &channel) const {
  return channels_.countsAsJoined(channel);
}

IRCSession::Conversation &IRCSession::editConversation(const QString &key,
                                                       std::optional<qsizetype> firstMessage) {
  chats_.markChanged(key);
  Conversation &conversation = conversations_[key];
  noteChangedMessages(unencoded_, key, firstMessage.value_or(conversation.messages.size()));
  return conversation;
}

std::optional<QString> IRCSession::conversationKey(const QString &name) const {
  const QString key = channels_.folded(name);
  if (channels_.caseMapping() == IRCNames::CaseMapping::rfc1459)
    return conversations_.contains(key) ? std::optional(key) : std::nullopt;
  // Under another rule a conversation stored under the RFC 1459 form belongs to the name its
  // own spelling gives, so "{m}" may be held by a stored "[m]"; the other name then has a key
  // of its own.
  for (const QString &candidate : {key, IRCNames::folded(name), separateKey(key)}) {
    const auto found = conversations_.constFind(candidate);
    if (found != conversations_.cend() && channels_.folded(found->channel) == key)
      return candidate;
  }
  return std::nullopt;
}

QString IRCSession::separateKey(const QString &folded) const {
  return folded + u' ' + QLatin1String(IRCNames::caseMappingName(channels_.caseMapping()));
}

QString IRCSession::ensureConversationKey(const QString &name) {
  if (const std::optional<QString> known = conversationKey(name))
    return *known;
  QString key = channels_.folded(name);
  if (conversations_.contains(key))
    key = separateKey(key);
  // Never over a stored conversation; only an edited history could hold one here.
  if (conversations_.contains(key))
    return key;
  conversations_.insert(
      key,
      Conversation{name, {}, {}, 0, false, false, false, false, QDateTime::currentDateTimeUtc()});
  return key;
}

QString IRCSession::ensureConversation(const QString &name) {
  std::optional<QString> key = conversationKey(name);
  if (!key) {
    key = ensureConversationKey(name);
    chats_.markChanged(*key);
  }
  chats_.markShown(*key);
  scheduleTurnEnd();
  return *key;
}

QString IRCSession::append(const QString &text, const QString &nickname, const QString &channel,
                           bool outgoing, MessageDeliveryState delivery) {
  const QString key = ensureConversationKey(channel);
  Conversation &conversation = editConversation(key);
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const QString id = newMessageID();
  conversation.messages.append(StoredMessage{id, nickname, text, now, outgoing, delivery});
  conversation.activity = now;
  if (!outgoing && activeChatID_ != chatID(key))
    conversation.unread += 1;
  publish();
  return id;
}

bool IRCSession::sendText(const QString &typed, const QString &chatID) {
  setChatError(std::nullopt);
  // Neither sent as a message, where "/msg NickServ IDENTIFY ..." would show a password to
  // the channel, nor run.
  if (typed.size() > 1 && typed.front() == commandMark && typed.at(1).isLetter()) {
    setChatError(QString::fromLatin1(commandsUnsupportedText));
    return false;
  }
  // The doubled mark escapes it: the people in the chat read the line from its second mark on,
  // and so does the transcript.
  const bool escaped =
      typed.size() > 1 && typed.front() == commandMark && typed.at(1) == commandMark;
  const QString text = escaped ? typed.mid(1) : typed;
  const std::optional<QString> key = this->key(chatID);
  const auto found = key ? conversations_.constFind(*key) : conversations_.cend();
  if (found == conversations_.cend() || found->channel == serverConversation_ ||
      state_.kind != State::Kind::online ||
      (IRCNames::validChannel(found->channel) && !channels_.isIn(found->channel))) {
    setChatError(QString::fromLatin1(notJoinedText));
    return false;
  }
  const QString target = found->channel;
  const QString command = QStringLiteral("PRIVMSG ") + target + QStringLiteral(" :") + text;
  if (text.isEmpty() || !IRCNames::safe(text) || command.toUtf8().size() + 2 > maximumLineBytes) {
    setChatError(QString::fromLatin1(tooLongText));
    return false;
  }

  Conversation &conversation = editConversation(*key);
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const QString id = newMessageID();
  const qsizetype index = conversation.messages.size();
  conversation.messages.append(
      StoredMessage{id, nickname_, text, now, true, MessageDeliveryState::sending});
  conversation.activity = now;
  publish();

  QPointer<IRCSession> self(this);
  send(
      command,
      [self, accountKey = accountKey_, key = *key, id, index](const std::optional<QString> &error) {
        if (self)
          self->completeSend(accountKey, key, id, index, error);
      },
      channels_.folded(target));
  return true;
}

void IRCSession::completeSend(const QString &accountKey, const QString &key,
                              const QString &messageID, qsizetype index,
                              const std::optional<QString> &error) {
  if (accountKey != accountKey_)
    return;
  const auto it = conversations_.constFind(key);
  if (it == conversations_.cend())
    return;
  // Where it was stored, unless the conversation changed before it (then from the newest back:
  // the message is a recent one).
  const QList<StoredMessage> &messages = it->messages;
  if (index >= messages.size() || messages[index].id != messageID) {
    const auto found = std::find_if(messages.crbegin(), messages.crend(),
                                    [&](const StoredMessage &m) { return m.id == messageID; });
    if (found == messages.crend())
      return;
    index = messages.crend() - found - 1;
  }
  editConversation(key, index).messages[index].delivery =
      error ? MessageDeliveryState::failed : MessageDeliveryState::sent;
  if (error)
    setChatError(QStringLiteral("IRC message was not sent: ") + *error +
                 QStringLiteral(". Copy the message to retry."));
  publish();
}

void IRCSession::saveDraft(const QString &text, const QString &chatID) {
  const std::optional<QString> key = this->key(chatID);
  if (!key)
    return;
  editConversation(*key).draft = text;
  publish();
}

void IRCSession::setChatFlag(const QString &flag, bool value, const QString &chatID) {
  const std::optional<QString> key = this->key(chatID);
  if (!key)
    return;
  Conversation &conversation = conversations_[*key];
  chats_.markChanged(*key);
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
  return QStringList{channel} + channels_.redirects().value(*key);
}

void IRCSession::deleteChat(const QString &chatID) {
  const std::optional<QString> key = this->key(chatID);
  if (!key)
    return;
  const QString channel = conversations_.value(*key).channel;
  if (IRCNames::validChannel(channel)) {
    channels_.suppress(channel);
    history().saveLeft(channels_.suppressed());
  }
  part(channel);
  conversations_.remove(*key);
  chats_.remove(*key);
  if (activeChatID_ == chatID)
    activeChatID_.reset();
  if (newlyOpenedChatID_ == chatID)
    setNewlyOpenedChatID(std::nullopt);
  publish();
  // A deleted conversation must not outlive a crash in the stored history; its chat leaves the
  // list at once.
  endTurn();
  saveHistory();
}

void IRCSession::clearUnreadMarks(const QString &conversationKey) {
  const auto it = conversations_.find(conversationKey);
  if (it == conversations_.end())
    return;
  chats_.markChanged(conversationKey);
  it->unread = 0;
  it->markedUnread = false;
}

// Publishing

QList<Chat> IRCSession::chats() const {
  refreshChats();
  return chats_.chats();
}

void IRCSession::publish() {
  scheduleTurnEnd();
}

void IRCSession::publishAll() {
  chats_.markAll();
  scheduleTurnEnd();
}

void IRCSession::publishChannel(const QString &channel) {
  chats_.markShown(conversationKey(channel).value_or(channels_.folded(channel)));
  scheduleTurnEnd();
}

void IRCSession::publishJoinedChannels() {
  for (const QString &folded : channels_.joined())
    chats_.markShown(conversationKey(folded).value_or(folded));
  scheduleTurnEnd();
}

void IRCSession::scheduleTurnEnd() {
  refreshDue_ = true;
  chatsDue_ = true;
  savePace_.changed();
  if (turnEndPosted_)
    return;
  turnEndPosted_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (turnEndPosted_)
          endTurn();
      },
      Qt::QueuedConnection);
}

void IRCSession::endTurn() {
  turnEndPosted_ = false;
  if (chatsDue_) {
    chatsDue_ = false;
    refreshChats();
    emit chatsChanged();
  }
  // Saves are spaced out while a burst goes on, and the write-back of a history just loaded is
  // held; what each turn changed is encoded in that turn all the same, so that a save costs a
  // copy of the bytes rather than the burst's encoding.
  handOverChanges();
}

void IRCSession::handOverChanges() {
  // A conversation far behind is left to the slices.
  if (!unencoded_.isEmpty() && details_ && historyWritable_) {
    history().prepare(conversations_, unencoded_);
    if (history().encodingBehind() && !encodeSlices_.isActive())
      encodeSlices_.start();
  }
  unencoded_.clear();
}

void IRCSession::encodeSlice() {
  // The slices wait while the window makes its first screen.
  if (startWait_.holds(this, [this] { encodeSlices_.start(); }))
    return;
  if (details_ && historyWritable_ && history().prepareSlice(conversations_))
    encodeSlices_.start();
}

void IRCSession::refreshChats() const {
  if (!refreshDue_)
    return;
  refreshDue_ = false;
  chats_.update(
      conversations_,
      [this](const QString &key, const Conversation &conversation) {
        return chatContext(key, conversation);
      },
      [this](const QString &key) { return chatID(key); });
}

void IRCSession::saveHistory() {
  savePace_.saveNow();
}

qsizetype IRCSession::writeHistory() {
  if (!details_ || !historyWritable_) {
    qCDebug(ircLog) << "history not saved:" << (details_ ? "it could not be read" : "no account");
    return 0;
  }
  // The encoder keeps its bytes for a message it was not told of: a save that comes before the
  // turn ends (quitting, the session's end, a paced save) tells it what this turn changed.
  handOverChanges();
  if (const std::optional<QString> error = history().save(conversations_)) {
    qCDebug(ircLog) << "history save failed:" << *error;
    setChatError(QLatin1String(IRCHistoryStore::saveFailedPrefix) + *error);
    return 0;
  }
  qCDebug(ircLog) << "history saved:" << conversations_.size() << "conversations,"
                  << history().savedSize() << "bytes";
  // What the save leaves to the slices (handing out what it made quiet).
  if (history().encodingBehind() && !encodeSlices_.isActive())
    encodeSlices_.start();
  return history().savedSize();
}

IRCChatContext IRCSession::chatContext(const QString &key, const Conversation &conversation) const {
  IRCChatContext context;
  context.id = chatID(key);
  context.server = details_ ? details_->server : QString();
  // By the name: a stored conversation's key may be in another form than the server's.
  const QString channel = channels_.folded(conversation.channel);
  if (IRCNames::validChannel(conversation.channel)) {
    context.joined = channels_.joined().contains(channel);
    context.status = context.joined ? QStringLiteral("Joined") : QStringLiteral("Not joined");
    if (context.joined)
      context.members = channels_.memberCount(channel);
  } else {
    context.status = state_.kind == State::Kind::online ? QStringLiteral("Connected")
                                                        : QStringLiteral("Disconnected");
  }
  if (const auto topic = channels_.topics().constFind(channel); topic != channels_.topics().cend())
    context.topic = *topic;
  return context;
}
