/*
 * Holds the state the views show and announces each change by signal. Chats pushed in pass through
 * listed, which settles their draft and messages against what is already held, then enter chats_,
 * after which chatsChanged goes out and the selection is checked. Messages come separately and
 * replace the tail of a chat that is already listed. The composer text, the selection and the
 * error sentence are tied together by refusal_, whose edited flag must be set before anyone can
 * offer the old sentence again.
 */
#include "core/ChatViewModel.h"

#include <QCoreApplication>

ChatViewModel::ChatViewModel(std::shared_ptr<TelegramService> service, Preferences &preferences,
                             int draftSaveDelay, QObject *parent)
    : QObject(parent), service_(std::move(service)), preferences_(preferences),
      draftSaveTimer_(new QTimer(this)) {
  Q_ASSERT(service_);
  // Only the starting value is taken from the service here; later changes have to come through
  // setCanSendMessages.
  canSendMessages_ = service_->canSendMessages();
  draftSaveTimer_->setSingleShot(true);
  // Qt's default coarse timer may be off by about 5 percent, some 27 ms on a delay of 550.
  draftSaveTimer_->setTimerType(Qt::PreciseTimer);
  draftSaveTimer_->setInterval(draftSaveDelay);
  connect(draftSaveTimer_, &QTimer::timeout, this, &ChatViewModel::saveDraftNow);
  // A draft typed just before quitting reaches its session, which saves it as the app ends.
  if (QCoreApplication *application = QCoreApplication::instance())
    connect(application, &QCoreApplication::aboutToQuit, this, [this] {
      // An idle timer means no draft is waiting. A running one is stopped before the save, so that
      // its timeout cannot save a second time.
      if (!draftSaveTimer_->isActive())
        return;
      draftSaveTimer_->stop();
      saveDraftNow();
    });
}

ChatViewModel::~ChatViewModel() = default;

qsizetype ChatViewModel::messageCapFor(const QString &chatID) {
  return ChatIds::isIRC(chatID) ? ircMessageCap : messageCap;
}

QString ChatViewModel::textOnlyChatError() {
  return QStringLiteral(
      "This chat supports text and emoji. Remove queued attachments before sending.");
}

// Setters: store, then notify, on every assignment.

void ChatViewModel::setSelectedChatID(const std::optional<QString> &id) {
  selectedChatID_ = id;
  // The refused text is left behind with its chat: its sentence, which the session may tell
  // again as a chat of that session opens (it keeps its last sentence), is no longer true here.
  if (refusal_)
    refusal_->edited = true;
  // Emitted last, so a slot that passes the old sentence to setMessagingError already finds the
  // refusal marked as edited.
  emit selectedChatIDChanged();
}

void ChatViewModel::setSearchText(const QString &text) {
  searchText_ = text;
  emit searchTextChanged();
}

void ChatViewModel::setComposerText(const QString &text) {
  composerText_ = text;
  emit composerTextChanged();
  // Setting the refused text again is no edit. Once the text has differed, typing it back does not
  // revive the sentence.
  if (refusal_ && !refusal_->edited && composerText_ != refusal_->text) {
    refusal_->edited = true;
    // A different error that has since taken the sentence's place stays. Clearing passes the
    // filter in setMessagingError, since no error never equals the sentence.
    if (messagingError_ == refusal_->sentence)
      setMessagingError(std::nullopt);
  }
}

void ChatViewModel::setPendingAttachments(const QList<ComposerAttachment> &attachments) {
  pendingAttachments_ = attachments;
  emit pendingAttachmentsChanged();
}

void ChatViewModel::setRecentStickers(const QList<StickerChoice> &stickers) {
  recentStickers_ = stickers;
  emit recentStickersChanged();
}

void ChatViewModel::setRecentStickersLoaded(bool loaded) {
  recentStickersLoaded_ = loaded;
  emit recentStickersLoadedChanged();
}

void ChatViewModel::setContactResults(const QList<ContactChoice> &results) {
  contactResults_ = results;
  emit contactResultsChanged();
}

void ChatViewModel::setContacts(const QList<ContactChoice> &contacts) {
  contacts_ = contacts;
  emit contactsChanged();
}

void ChatViewModel::setReplyToMessage(const std::optional<Message> &message) {
  replyToMessage_ = message;
  emit replyToMessageChanged();
}

void ChatViewModel::setEditingMessage(const std::optional<Message> &message) {
  editingMessage_ = message;
  emit editingMessageChanged();
}

void ChatViewModel::setCanSendMessages(bool canSend) {
  canSendMessages_ = canSend;
  emit canSendMessagesChanged();
}

void ChatViewModel::setUnreadDividers(const UnreadDividers &dividers) {
  unreadDividers_ = dividers;
  emit unreadDividersChanged();
}

void ChatViewModel::setMessagingError(const std::optional<QString> &error) {
  // The stale sentence is dropped without a signal, and whatever error is current remains.
  if (refusal_ && refusal_->edited && error == refusal_->sentence)
    return;
  messagingError_ = error;
  emit messagingErrorChanged();
}

// Derived values.

qsizetype ChatViewModel::indexOfChat(const QString &chatID) const {
  return chats_.position(chatID);
}

// Gives a copy, so later changes to the list do not reach the caller. There is none either when
// the selected id is not in the list, as can happen while chatsChanged is being delivered.
std::optional<Chat> ChatViewModel::selectedChat() const {
  if (!selectedChatID_)
    return std::nullopt;
  const Chat *selected = chats_.find(*selectedChatID_);
  if (!selected)
    return std::nullopt;
  return *selected;
}

QList<Chat> ChatViewModel::filteredChats() const {
  if (searchText_.isEmpty())
    return chats();
  QList<Chat> result;
  for (const Chat &chat : chats())
    if (chat.title.contains(searchText_, Qt::CaseInsensitive) ||
        chat.preview.contains(searchText_, Qt::CaseInsensitive))
      result.append(chat);
  return result;
}

std::optional<QString> ChatViewModel::unreadDividerMessageID(const QString &chatID) const {
  const auto it = unreadDividers_.constFind(chatID);
  if (it == unreadDividers_.constEnd())
    return std::nullopt;
  return *it;
}

// Chats and messages.

namespace {

// The newest messages stand at the end: of 20 with a cap of 15, the first 5 are dropped.
QList<Message> newestMessages(const QList<Message> &messages, qsizetype cap) {
  if (messages.size() <= cap)
    return messages;
  return messages.mid(messages.size() - cap);
}

} // namespace

// Must run before the list takes the new chats, because it looks up the held messages in the old
// one. An empty message list means "not supplied" here, so only setMessages can empty a chat that
// stays listed.
Chat ChatViewModel::listed(Chat chat) {
  chat.draftText = unconfirmedDrafts_.reconciled(chat.id, chat.draftText);
  if (chat.messages.isEmpty())
    if (const Chat *held = chats_.find(chat.id))
      chat.messages = held->messages;
  chat.messages = newestMessages(chat.messages, messageCapFor(chat.id));
  return chat;
}

void ChatViewModel::replaceChats(const QList<Chat> &chats) {
  // Telegram chats arrive without their messages (those come through setMessages), so a chat
  // handed over empty keeps what it had. A repeated id resolves to its first occurrence.
  QList<Chat> replaced;
  QStringList ids;
  replaced.reserve(chats.size());
  ids.reserve(chats.size());
  for (const Chat &chat : chats) {
    replaced.append(listed(chat));
    ids.append(chat.id);
  }
  // Chats and ids run in parallel: the id at a position belongs to the chat at that position.
  chats_.assign(std::move(replaced), std::move(ids));
  emit chatsChanged();
  keepSelection();
}

// A selection whose chat went away moves to the first chat (or to none).
void ChatViewModel::keepSelection() {
  // Having no selection also leads on to the first chat. With an empty list the selection is set
  // to none and announced even if it was none already.
  if (selectedChatID_ && chats_.find(*selectedChatID_))
    return;
  setSelectedChatID(chats().isEmpty() ? std::nullopt : std::optional<QString>(chats().first().id));
}

void ChatViewModel::updateChats(const QList<Chat> &changed, const QStringList &removed) {
  // Built first: the changes point into them while the list takes them.
  QList<Chat> built;
  built.reserve(changed.size());
  for (const Chat &chat : changed)
    built.append(listed(chat));
  QList<OrderedChatList::Change> changes;
  changes.reserve(built.size() + removed.size());
  // The pointers refer to elements of built, which must not grow or go away until apply returns. A
  // null pointer stands for a removal.
  for (const Chat &chat : std::as_const(built))
    changes.append({chat.id, &chat});
  for (const QString &id : removed)
    changes.append({id, nullptr});
  chats_.apply(changes);
  emit chatsChanged();
  keepSelection();
}

void ChatViewModel::setMessages(const QList<Message> &messages, const QString &chatID) {
  const qsizetype index = indexOfChat(chatID);
  // Messages for a chat that is not listed are dropped, not kept for later.
  if (index < 0)
    return;
  // Trimmed before the divider is sought, so the divider names a message that is kept. If 40
  // messages arrive for a chat capped at 15 and all from index 10 on are unread, it lands on index
  // 25.
  const QList<Message> kept = newestMessages(messages, messageCapFor(chatID));

  // The divider marks where the user stopped reading when the chat was first loaded; it stays
  // put while later loads mark messages read or bring newer unread ones.
  if (!unreadDividers_.contains(chatID)) {
    // Takes the first unread message in list order. If there is none, no entry is made, so a later
    // load with unread messages can still set the divider.
    for (const Message &message : kept) {
      if (message.isUnread) {
        UnreadDividers dividers = unreadDividers_;
        dividers.insert(chatID, message.id);
        setUnreadDividers(dividers);
        break;
      }
    }
  }

  // The divider has been announced by now, so a slot on unreadDividersChanged still reads the old
  // messages from chats().
  chats_.edit(chatID)->messages = kept;
  emit chatsChanged();
}

void ChatViewModel::removeDeletedChat(const Chat &chat) {
  UnreadDividers dividers = unreadDividers_;
  dividers.remove(chat.id);
  setUnreadDividers(dividers);

  // Only a chat tied to a contact takes that contact out of both the contact list and the search
  // results.
  if (chat.contactUserID) {
    const qint64 userID = *chat.contactUserID;
    const auto matches = [userID](const ContactChoice &contact) { return contact.id == userID; };
    QList<ContactChoice> contacts = contacts_;
    contacts.removeIf(matches);
    setContacts(contacts);
    QList<ContactChoice> results = contactResults_;
    results.removeIf(matches);
    setContactResults(results);
  }

  unconfirmedDrafts_.forget(chat.id);
  if (selectedChatID_ == chat.id) {
    cancelDraftSave();
    // Emptying the composer counts as an edit, so a refusal sentence shown for the text that was
    // in it goes too.
    setComposerText(QString());
    setPendingAttachments({});
    setReplyToMessage(std::nullopt);
    setEditingMessage(std::nullopt);
    std::optional<QString> next;
    // The deleted chat is still listed at this point and has to be skipped. If it was the only
    // one, the selection becomes none.
    for (const Chat &other : chats()) {
      if (other.id != chat.id) {
        next = other.id;
        break;
      }
    }
    setSelectedChatID(next);
  }

  // Removed after the selection has moved on, so by the time chatsChanged goes out the selection
  // no longer names the deleted chat.
  chats_.apply({{chat.id, nullptr}});
  emit chatsChanged();
}
