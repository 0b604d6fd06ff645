#include "telegram/TelegramSession.h"

#include "core/NotificationService.h"
#include "core/SoundManager.h"
#include "platform/AppPaths.h"
#include "telegram/TDLibDatabaseKey.h"
#include "telegram/TdlibValues.h"
#include "telegram/TelegramChatDeletion.h"
#include "telegram/TelegramChatList.h"
#include "telegram/TelegramChatPhotos.h"
#include "telegram/TelegramChatSettings.h"
#include "telegram/TelegramChatTexts.h"
#include "telegram/TelegramContacts.h"
#include "telegram/TelegramDispatcher.h"
#include "telegram/TelegramDownloads.h"
#include "telegram/TelegramHistory.h"
#include "telegram/TelegramMessageConverter.h"
#include "telegram/TelegramMessageSender.h"
#include "telegram/TelegramMessageText.h"
#include "telegram/TelegramSessionHelpers.h"
#include "telegram/TelegramSignIn.h"
#include "telegram/TelegramStickers.h"
#include "telegram/TelegramUsers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSignalBlocker>
#include <QThreadPool>
#include <algorithm>
#include <cmath>

namespace {

// Network types by the "telegramConnectionProfile" preference; every other profile is "other".
struct NetworkProfile {
  const char *profile;
  const char *networkType;
};
constexpr NetworkProfile networkProfiles[] = {
    {"wifi", "networkTypeWiFi"},
    {"low-data", "networkTypeMobile"},
};
constexpr auto otherNetworkType = "networkTypeOther";

// Whether object is TDLib's report that our client has closed.
bool isClosedState(const QJsonObject &object, int clientID) {
  const QJsonValue client = object.value(QLatin1String("@client_id"));
  if (!client.isUndefined() && client.toInt() != clientID) {
    return false;
  }
  return TdlibValues::typeOf(object) == QLatin1String("updateAuthorizationState") &&
         TdlibValues::typeOf(object.value(QLatin1String("authorization_state"))) ==
             QLatin1String("authorizationStateClosed");
}

// JSON has no NaN or infinity; Qt's writer would quietly put null in their place.
bool isExpressibleAsJson(const QJsonValue &value) {
  if (value.isDouble()) {
    return std::isfinite(value.toDouble());
  }
  if (value.isArray()) {
    const QJsonArray array = value.toArray();
    return std::all_of(array.begin(), array.end(), isExpressibleAsJson);
  }
  if (value.isObject()) {
    const QJsonObject object = value.toObject();
    return std::all_of(object.begin(), object.end(), isExpressibleAsJson);
  }
  return true;
}

} // namespace

TelegramSession::TelegramSession(RequestSender requestSender, QObject *parent) : QObject(parent) {
  state_.requestSender = std::move(requestSender);
}

TelegramSession::~TelegramSession() {
  // What TDLib reports while closing still goes through handle(), but nobody is told of
  // changes to a session that is going away.
  const QSignalBlocker quiet(this);
  shutDown();
}

void TelegramSession::setStep(const TelegramSessionStep &value) {
  step_ = value;
  emit stepChanged();
}

void TelegramSession::setErrorMessage(const std::optional<QString> &value) {
  errorMessage_ = value;
  emit errorMessageChanged();
}

void TelegramSession::setChats(const QList<Chat> &value) {
  chats_ = value;
  emit chatsChanged();
}

void TelegramSession::changeChats(const std::function<void(QList<Chat> &chats)> &change) {
  change(chats_);
  if (batching_)
    chatsChangedPending_ = true;
  else
    emit chatsChanged();
}

bool TelegramSession::deferMessagesPublication(const QString &chatID) {
  if (!batching_)
    return false;
  if (!pendingPublications_.contains(chatID))
    pendingPublications_.append(chatID);
  return true;
}

bool TelegramSession::deferChatsSort() {
  if (!batching_)
    return false;
  chatsSortPending_ = true;
  chatsChangedPending_ = true;
  return true;
}

void TelegramSession::endBatch() {
  batching_ = false;
  // The chat list is in order before anyone hears of any change of this batch.
  if (std::exchange(chatsSortPending_, false))
    TelegramChatList(*this).sortChats(chats_);
  if (std::exchange(chatsChangedPending_, false))
    emit chatsChanged();
  for (const QString &chatID : std::exchange(pendingPublications_, {}))
    publishMessages(chatID);
}

void TelegramSession::changeMessagesByChat(
    const std::function<void(MessagesByChat &messages)> &change) {
  change(messagesByChat_);
  emit messagesByChatChanged();
}

void TelegramSession::setMessagesByChat(const QHash<QString, QList<Message>> &value) {
  messagesByChat_ = value;
  emit messagesByChatChanged();
}

void TelegramSession::setRecentStickers(const QList<StickerChoice> &value) {
  recentStickers_ = value;
  emit recentStickersChanged();
}

void TelegramSession::setRecentStickersLoaded(bool value) {
  recentStickersLoaded_ = value;
  emit recentStickersLoadedChanged();
}

void TelegramSession::setStickerError(const std::optional<QString> &value) {
  stickerError_ = value;
  emit stickerErrorChanged();
}

void TelegramSession::setContactResults(const QList<ContactChoice> &value) {
  contactResults_ = value;
  emit contactResultsChanged();
}

void TelegramSession::setContacts(const QList<ContactChoice> &value) {
  contacts_ = value;
  emit contactsChanged();
}

void TelegramSession::setNewlyOpenedChatID(const std::optional<QString> &value) {
  newlyOpenedChatID_ = value;
  emit newlyOpenedChatIDChanged();
}

void TelegramSession::setCreatingConversation(bool value) {
  creatingConversation_ = value;
  emit creatingConversationChanged();
}

void TelegramSession::setConversationError(const std::optional<QString> &value) {
  conversationError_ = value;
  emit conversationErrorChanged();
}

void TelegramSession::setDeletingContactIDs(const QSet<qint64> &value) {
  deletingContactIDs_ = value;
  emit deletingContactIDsChanged();
}

void TelegramSession::setDeletingChatIDs(const QSet<QString> &value) {
  deletingChatIDs_ = value;
  emit deletingChatIDsChanged();
}

void TelegramSession::setForwardError(const std::optional<QString> &value) {
  forwardError_ = value;
  emit forwardErrorChanged();
}

void TelegramSession::start(qint64 apiID, const QString &apiHash) {
  if (step_ != Step::idle()) {
    return;
  }
  state_.apiID = apiID;
  state_.apiHash = apiHash;
  setStep(Step::starting());

  // Loading the library takes tens of milliseconds: it is opened on a worker thread and handed
  // back through the event loop, unless the session has gone or shut down by then.
  const QString folder = libraryFolder_.value_or(AppPaths::privateLibraries());
  runtimeLoad_ = std::make_shared<RuntimeLoad>(RuntimeLoad{this});
  QThreadPool::globalInstance()->start([load = runtimeLoad_, folder] {
    auto opened = std::make_shared<OpenedRuntime>();
    opened->runtime = TDLibRuntime::open(folder, opened->error);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [load, opened] {
          if (load->session)
            load->session->takeRuntime(std::move(opened->runtime), opened->error);
        },
        Qt::QueuedConnection);
  });
}

void TelegramSession::takeRuntime(std::unique_ptr<TDLibRuntime> runtime,
                                  const TDLibRuntime::RuntimeError &error) {
  runtimeLoad_.reset();
  if (!runtime) {
    setStep(Step::unavailable(error.description()));
    return;
  }
  state_.runtime = std::move(runtime);
  state_.clientID = state_.runtime->createClientID();

  // Queued, so each tick's drain waits behind the work already queued on the main thread; a
  // tick still queued when the session goes away is dropped with it.
  state_.receiveTimer = std::make_unique<QTimer>();
  state_.receiveTimer->setInterval(receiveInterval_);
  connect(state_.receiveTimer.get(), &QTimer::timeout, this, &TelegramSession::drain,
          Qt::QueuedConnection);
  state_.receiveTimer->start();

  state_.runtime->send(*state_.clientID, QLatin1String(versionRequest));
  drain();
}

void TelegramSession::send(const QString &type, const QJsonObject &fields) {
  if (state_.requestSender) {
    state_.requestSender(type, fields);
    return;
  }
  if (!state_.runtime || !state_.clientID) {
    return;
  }
  QJsonObject request = fields;
  request.insert(TdlibValues::typeKey, type);
  if (!isExpressibleAsJson(request)) {
    return;
  }
  const QByteArray json = QJsonDocument(request).toJson(QJsonDocument::Compact);
  state_.runtime->send(*state_.clientID, QString::fromUtf8(json));
}

void TelegramSession::applyConnectionPreferences(const QString &profile, bool appearOnline) {
  if (!isReady()) {
    return;
  }
  QString networkType = QLatin1String(otherNetworkType);
  for (const auto &entry : networkProfiles) {
    if (profile == QLatin1String(entry.profile)) {
      networkType = QLatin1String(entry.networkType);
    }
  }
  send(QStringLiteral("setNetworkType"),
       {{QStringLiteral("type"), QJsonObject{{QStringLiteral("@type"), networkType}}}});
  send(QStringLiteral("setOption"),
       {{QStringLiteral("name"), QStringLiteral("online")},
        {QStringLiteral("value"),
         QJsonObject{{QStringLiteral("@type"), QStringLiteral("optionValueBoolean")},
                     {QStringLiteral("value"), appearOnline}}}});
}

SoundManager &TelegramSession::sounds() const {
  return sounds_ ? *sounds_ : SoundManager::shared();
}

NotificationService &TelegramSession::notifications() const {
  return notifications_ ? *notifications_ : NotificationService::shared();
}

void TelegramSession::handle(const QJsonObject &object) {
  TelegramDispatcher(*this).handle(object);
}

void TelegramSession::drain() {
  if (!state_.runtime) {
    return;
  }
  batching_ = true;
  for (int received = 0; received < drainLimit; ++received) {
    const char *text = state_.runtime->receive(0.0);
    if (!text || !handleReceived(text))
      break;
  }
  endBatch();
}

bool TelegramSession::handleReceived(const char *text) {
  // Copied at once: TDLib reuses the buffer on the next receive. Invalid UTF-8 becomes U+FFFD;
  // a text of ASCII alone (most updates) cannot hold any and is taken as it is.
  QByteArray bytes(text);
  if (!std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return (c & 0x80) == 0; }))
    bytes = QString::fromUtf8(bytes).toUtf8();
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
  if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
    return false;
  }
  deliver(document.object());
  return true;
}

void TelegramSession::deliver(const QJsonObject &object) {
  if (receiveObserver_) {
    receiveObserver_(object);
  }
  handle(object);
}

void TelegramSession::shutDown() {
  if (runtimeLoad_)
    runtimeLoad_->session = nullptr;
  runtimeLoad_.reset();
  databaseKeyLookup_.reset();
  if (!state_.runtime) {
    return;
  }
  state_.receiveTimer.reset();
  bool closed = !state_.clientID;
  if (state_.clientID) {
    state_.runtime->send(*state_.clientID, QLatin1String(closeRequest));
    const QDeadlineTimer deadline(closeWait_);
    while (!closed && !deadline.hasExpired()) {
      // A short blocking wait: the window is closing and TDLib needs a moment to shut down.
      const double timeout = qMin<qint64>(deadline.remainingTime(), 100) / 1000.0;
      const char *text = state_.runtime->receive(timeout);
      if (!text) {
        continue;
      }
      const QJsonDocument document = QJsonDocument::fromJson(QString::fromUtf8(text).toUtf8());
      if (!document.isObject()) {
        continue;
      }
      const QJsonObject object = document.object();
      closed = isClosedState(object, *state_.clientID);
      deliver(object);
    }
  }
  auto runtime = std::move(state_.runtime);
  state_.clientID.reset();
  if (!closed) {
    // TDLib's threads may still run the library's code: never unload it under them.
    runtime->abandon();
  }
}

// ---- Session helpers ----

std::optional<qint64> TelegramSession::int64(const QJsonValue &value) {
  return TdlibValues::int64(value);
}

std::optional<QString> TelegramSession::completedPath(const QJsonObject &file) {
  return TelegramSessionHelpers::completedPath(file);
}

QString TelegramSession::initials(const QString &text) {
  return TelegramSessionHelpers::initials(text);
}

namespace {
TelegramSessionHelpers helpersOf(TelegramSession &session) {
  return TelegramSessionHelpers(
      session.state(),
      [&session](const QString &type, const QJsonObject &fields) { session.send(type, fields); });
}
} // namespace

void TelegramSession::downloadFile(qint64 fileID) {
  helpersOf(*this).downloadFile(fileID);
}

void TelegramSession::requestMissingUsers(const QList<QJsonObject> &messages) {
  helpersOf(*this).requestMissingUsers(messages);
}

// ---- end of session helpers ----

// ---- Message conversion ----

namespace {
TelegramMessageMedia mediaOf(TelegramSession &session) {
  return TelegramMessageMedia(session.state(),
                              [&session](qint64 fileID) { session.downloadFile(fileID); });
}

TelegramMessageConverter converterOf(TelegramSession &session, TelegramMessageMedia &media) {
  return TelegramMessageConverter(session.state(), media,
                                  [&session]() -> const QList<Chat> & { return session.chats(); });
}
} // namespace

std::optional<Message> TelegramSession::makeMessage(const QJsonObject &message) {
  TelegramMessageMedia media = mediaOf(*this);
  return converterOf(*this, media).makeMessage(message);
}

QString TelegramSession::messageText(const QJsonObject &content) {
  return TelegramMessageText::messageText(content);
}

std::optional<QString> TelegramSession::caption(const QJsonObject &content) {
  return TelegramMessageText::caption(content);
}

QString TelegramSession::messageTime(std::optional<qint64> secondsSince1970) {
  return TelegramMessageText::messageTime(secondsSince1970);
}

QString TelegramSession::timestampText(std::optional<qint64> secondsSince1970) {
  return TelegramMessageText::timestampText(secondsSince1970);
}

TelegramMessageMedia::Media TelegramSession::prepareMessageMedia(const QJsonObject &content,
                                                                 const QString &chatID,
                                                                 const QString &messageID) {
  return mediaOf(*this).prepareMessageMedia(content, chatID, messageID);
}

TelegramMessageMedia::Document TelegramSession::prepareMessageDocument(const QJsonObject &content,
                                                                       const QString &chatID,
                                                                       const QString &messageID) {
  return mediaOf(*this).prepareMessageDocument(content, chatID, messageID);
}

bool TelegramSession::isImageDocument(const QJsonObject &document) {
  return TelegramMessageMedia::isImageDocument(document);
}

QList<MessageReaction> TelegramSession::messageReactions(const QJsonObject &message) {
  return TelegramMessageConverter::messageReactions(message);
}

std::optional<QJsonObject> TelegramSession::replyInfo(const QJsonObject &message) {
  return TelegramMessageConverter::replyInfo(message);
}

QString TelegramSession::replyKey(const QJsonObject &message) {
  return TelegramMessageConverter::replyKey(message);
}

std::optional<QJsonObject> TelegramSession::loadedReplyTarget(const QJsonObject &message,
                                                              const QJsonObject &reply) {
  TelegramMessageMedia media = mediaOf(*this);
  return converterOf(*this, media).loadedReplyTarget(message, reply);
}

std::optional<MessageReply> TelegramSession::replyPreview(const QJsonObject &message) {
  TelegramMessageMedia media = mediaOf(*this);
  return converterOf(*this, media).replyPreview(message);
}

// ---- end of message conversion ----

// ---- Sending messages ----

void TelegramSession::sendText(const QString &text, const QString &chatID,
                               const std::optional<QString> &replyToMessageID) {
  TelegramMessageSender(*this).sendText(text, chatID, replyToMessageID);
}

void TelegramSession::editText(const QString &messageID, const QString &text,
                               const QString &chatID) {
  TelegramMessageSender(*this).editText(messageID, text, chatID);
}

void TelegramSession::deleteMessage(const QString &messageID, const QString &chatID) {
  TelegramMessageSender(*this).deleteMessage(messageID, chatID);
}

void TelegramSession::forwardMessage(const QString &messageID, const QString &sourceChatID,
                                     const QString &targetChatID) {
  TelegramMessageSender(*this).forwardMessage(messageID, sourceChatID, targetChatID);
}

void TelegramSession::sendPhoto(const QString &path, const QString &caption,
                                const QString &chatID) {
  TelegramMessageSender(*this).sendPhoto(path, caption, chatID);
}

void TelegramSession::sendDocument(const QString &path, const QString &caption,
                                   const QString &chatID) {
  TelegramMessageSender(*this).sendDocument(path, caption, chatID);
}

void TelegramSession::sendRichMedia(const QString &path, MessageMediaKind kind,
                                    const QString &caption, const QString &chatID) {
  TelegramMessageSender(*this).sendRichMedia(path, kind, caption, chatID);
}

void TelegramSession::sendSticker(const StickerChoice &sticker, const QString &chatID) {
  TelegramMessageSender(*this).sendSticker(sticker, chatID);
}

void TelegramSession::setReaction(const QString &emoji, bool chosen, const QString &messageID,
                                  const QString &chatID) {
  TelegramMessageSender(*this).setReaction(emoji, chosen, messageID, chatID);
}

// ---- end of sending messages ----

// ---- History, read state and incoming-message alerts ----

void TelegramSession::loadMessages(const QString &chatID) {
  TelegramHistory(*this).loadMessages(chatID);
}

void TelegramSession::loadOlderMessages(const QString &chatID, const QString &beforeMessageID) {
  TelegramHistory(*this).loadOlderMessages(chatID, beforeMessageID);
}

void TelegramSession::markMessagesRead(const QList<Message> &messages, const QString &chatID) {
  TelegramHistory(*this).markMessagesRead(messages, chatID);
}

void TelegramSession::storeMessages(const QList<QJsonObject> &page,
                                    const std::optional<QJsonObject> &extra) {
  TelegramHistory(*this).storeMessages(page, extra);
}

void TelegramSession::storeNewMessage(const QJsonObject &message) {
  TelegramHistory(*this).storeNewMessage(message);
}

void TelegramSession::notifyIfNeeded(const QJsonObject &message) {
  TelegramHistory(*this).notifyIfNeeded(message);
}

void TelegramSession::updateMessageContent(const QJsonObject &content, qint64 messageID,
                                           qint64 chatID) {
  TelegramHistory(*this).updateMessageContent(content, messageID, chatID);
}

void TelegramSession::updateMessageInteractionInfo(
    const std::optional<QJsonObject> &interactionInfo, qint64 messageID, qint64 chatID) {
  TelegramHistory(*this).updateMessageInteractionInfo(interactionInfo, messageID, chatID);
}

void TelegramSession::publishMessages(const QString &chatID) {
  TelegramHistory(*this).publishMessages(chatID);
}

void TelegramSession::requestReplyTargets(const QList<QJsonObject> &messages) {
  TelegramHistory(*this).requestReplyTargets(messages);
}

// ---- end of history ----

// ---- Stickers ----

void TelegramSession::loadStickers(const QString &query, const QString &source) {
  TelegramStickers(*this).loadStickers(query, source);
}

void TelegramSession::requestTrendingStickers() {
  TelegramStickers(*this).requestTrendingStickers();
}

void TelegramSession::requestStickerSets(const QList<QJsonObject> &sets) {
  TelegramStickers(*this).requestStickerSets(sets);
}

void TelegramSession::prepareStickerChoices(const QList<QJsonObject> &stickers, bool reset) {
  TelegramStickers(*this).prepareStickerChoices(stickers, reset);
}

void TelegramSession::addRecentSticker(const StickerChoice &choice) {
  TelegramStickers(*this).addRecentSticker(choice);
}

std::optional<QJsonObject> TelegramSession::stickerPreviewFile(const QJsonObject &sticker) {
  return TelegramStickers::stickerPreviewFile(sticker);
}

// ---- end of stickers ----

// ---- File downloads ----

void TelegramSession::applyDownloadedFile(const QJsonObject &file) {
  TelegramDownloads(*this).applyDownloadedFile(file);
}

void TelegramSession::handleUpdateFile(const QJsonObject &update) {
  TelegramDownloads(*this).handleUpdateFile(update);
}

void TelegramSession::downloadDocument(const Message &message, const QString &chatID,
                                       const DocumentSaver::LoadCompletion &completion) {
  TelegramDownloads(*this).downloadDocument(message, chatID, completion);
}

bool TelegramSession::resolveDocumentSave(const QJsonObject &object) {
  return TelegramDownloads(*this).resolveDocumentSave(object);
}

// ---- end of file downloads ----

// ---- Users and presence ----

void TelegramSession::storeUser(const QJsonObject &user) {
  // A stored user may be a contact: the roster follows (step 9 of storing a user).
  TelegramUsers(*this, [this](const QJsonObject &stored) {
    publishRosterContact(stored);
  }).storeUser(user);
}

std::optional<QString>
TelegramSession::prepareUserAvatar(const std::optional<QJsonObject> &profilePhoto, qint64 userID) {
  return TelegramUsers(*this).prepareUserAvatar(profilePhoto, userID);
}

void TelegramSession::refreshPresence(qint64 userID) {
  TelegramUsers(*this).refreshPresence(userID);
}

QString TelegramSession::presenceSubtitle(const QString &chatID, const QString &fallback) const {
  return TelegramUsers::presenceSubtitle(state(), chatID, fallback);
}

void TelegramSession::handleUpdateUser(const QJsonObject &update) {
  TelegramUsers(*this, [this](const QJsonObject &stored) {
    publishRosterContact(stored);
  }).handleUpdateUser(update);
}

void TelegramSession::handleUpdateUserStatus(const QJsonObject &update) {
  TelegramUsers(*this).handleUpdateUserStatus(update);
}

void TelegramSession::republishMessagesOfSoon(qint64 userID) {
  const bool queued = !usersToRepublish_.isEmpty();
  usersToRepublish_.insert(userID);
  if (queued)
    return;
  // Queued on the session itself, so the call is dropped when the session is gone.
  QMetaObject::invokeMethod(
      this,
      [this] { TelegramUsers(*this).republishMessagesOf(std::exchange(usersToRepublish_, {})); },
      Qt::QueuedConnection);
}

// ---- end of users and presence ----

// ---- Contacts and new conversations ----

void TelegramSession::refreshContacts() {
  TelegramContacts(*this).refreshContacts();
}

void TelegramSession::searchContacts(const QString &query) {
  TelegramContacts(*this).searchContacts(query);
}

void TelegramSession::openUsername(const QString &username) {
  TelegramContacts(*this).openUsername(username);
}

void TelegramSession::openPrivateChat(qint64 userID) {
  TelegramContacts(*this).openPrivateChat(userID);
}

void TelegramSession::createContact(const QString &firstName, const QString &lastName,
                                    const QString &phone, const QString &note) {
  TelegramContacts(*this).createContact(firstName, lastName, phone, note);
}

void TelegramSession::cancelConversation() {
  TelegramContacts(*this).cancelConversation();
}

std::optional<QString> TelegramSession::normalizedContactPhone(const QString &text) {
  return TelegramContacts::normalizedContactPhone(text);
}

QString TelegramSession::beginConversation() {
  return TelegramContacts(*this).beginConversation();
}

void TelegramSession::requestPrivateChat(qint64 userID, const QString &requestID,
                                         bool contactSaved) {
  TelegramContacts(*this).requestPrivateChat(userID, requestID, contactSaved);
}

void TelegramSession::publishRosterContact(const QJsonObject &user) {
  TelegramContacts(*this).publishRosterContact(user);
}

void TelegramSession::publishContactResult(const QJsonObject &user) {
  TelegramContacts(*this).publishContactResult(user);
}

void TelegramSession::handleContactUsers(const QJsonObject &users, const QJsonObject &extra) {
  TelegramContacts(*this).handleContactUsers(users, extra);
}

bool TelegramSession::isCurrentContactSearchReply(const QJsonObject &extra) const {
  return TelegramContacts::isCurrentSearchReply(state_, extra);
}

void TelegramSession::handleConversationReply(const QJsonObject &reply, const QJsonObject &extra) {
  TelegramContacts(*this).handleConversationReply(reply, extra);
}

// ---- end of contacts and new conversations ----

// ---- Chat settings actions ----

void TelegramSession::setMuted(bool muted, const QString &chatID) {
  TelegramChatSettings(*this).setMuted(muted, chatID);
}

void TelegramSession::setArchived(bool archived, const QString &chatID) {
  TelegramChatSettings(*this).setArchived(archived, chatID);
}

void TelegramSession::setPinned(bool pinned, const QString &chatID, bool archived) {
  TelegramChatSettings(*this).setPinned(pinned, chatID, archived);
}

void TelegramSession::setMarkedUnread(bool markedUnread, const QString &chatID) {
  TelegramChatSettings(*this).setMarkedUnread(markedUnread, chatID);
}

void TelegramSession::saveDraft(const QString &text, const QString &chatID) {
  TelegramChatSettings(*this).saveDraft(text, chatID);
}

void TelegramSession::setTyping(bool typing, const QString &chatID) {
  TelegramChatSettings(*this).setTyping(typing, chatID);
}

// ---- end of chat settings actions ----

// ---- Deleting chats and contacts ----

void TelegramSession::deleteChatAndContact(const QString &chatID, DeletionCompletion completion) {
  TelegramChatDeletion(*this).deleteChatAndContact(chatID, std::move(completion));
}

void TelegramSession::deleteContactAndChat(qint64 userID, DeletionCompletion completion) {
  TelegramChatDeletion(*this).deleteContactAndChat(userID, std::move(completion));
}

bool TelegramSession::handleChatDeletion(const QJsonObject &object) {
  return TelegramChatDeletion(*this).handleChatDeletion(object);
}

bool TelegramSession::handleContactDeletionLookup(
    const QJsonObject &reply, const std::function<void(const QJsonObject &chat)> &storeChat) {
  return TelegramChatDeletion(*this).handleContactDeletionLookup(reply, storeChat);
}

// ---- end of deleting chats and contacts ----

// ---- Chat list and chat state ----

void TelegramSession::loadChatList(const QString &list) {
  TelegramChatList(*this).loadChatList(list);
}

void TelegramSession::requestChats() {
  TelegramChatList(*this).requestChats();
}

void TelegramSession::refreshChatLists() {
  TelegramChatList(*this).refreshChatLists();
}

void TelegramSession::handleLoadChatsReply(const QJsonObject &reply, const QJsonObject &extra) {
  TelegramChatList(*this).handleLoadChatsReply(reply, extra);
}

void TelegramSession::addOrUpdateChat(const QJsonObject &chat) {
  TelegramChatList(*this).addOrUpdateChat(chat);
}

void TelegramSession::updateChat(const QString &chatID,
                                 const std::function<void(Chat &chat)> &change) {
  TelegramChatList(*this).updateChat(chatID, change);
}

void TelegramSession::updateChatLastMessage(qint64 chatID,
                                            const std::optional<QJsonObject> &message,
                                            const std::optional<QJsonArray> &positions) {
  TelegramChatList(*this).updateChatLastMessage(chatID, message, positions);
}

void TelegramSession::updateOrder(const QString &chatID,
                                  const std::optional<QJsonArray> &positions) {
  TelegramChatList(*this).updateOrder(chatID, positions);
}

void TelegramSession::updateArchivedState(const QString &chatID,
                                          const std::optional<QJsonArray> &positions) {
  TelegramChatList(*this).updateArchivedState(chatID, positions);
}

void TelegramSession::sortChats() {
  TelegramChatList(*this).sortChats();
}

void TelegramSession::applyNotificationSettings(const QJsonObject &settings,
                                                const QString &chatID) {
  TelegramChatList(*this).applyNotificationSettings(settings, chatID);
}

void TelegramSession::applyScopeNotificationSettings(const QString &scope,
                                                     const QJsonObject &settings) {
  TelegramChatList(*this).applyScopeNotificationSettings(scope, settings);
}

void TelegramSession::updateTypingStatus(const QString &chatID, const QJsonObject &update,
                                         const QJsonObject &action) {
  TelegramChatList(*this).updateTypingStatus(chatID, update, action);
}

std::optional<QString> TelegramSession::prepareChatAvatar(const std::optional<QJsonObject> &photo,
                                                          const QString &chatID) {
  return TelegramChatPhotos(*this).prepareChatAvatar(photo, chatID);
}

QString TelegramSession::chatSubtitle(const std::optional<QJsonObject> &type) {
  return TelegramChatTexts::chatSubtitle(type);
}

QString TelegramSession::previewText(const std::optional<QJsonObject> &message) {
  return TelegramChatTexts::previewText(message);
}

QString TelegramSession::draftText(const std::optional<QJsonObject> &draft) {
  return TelegramChatTexts::draftText(draft);
}

void TelegramSession::handleUpdateChatTitle(const QJsonObject &update) {
  TelegramChatList(*this).handleUpdateChatTitle(update);
}

void TelegramSession::handleUpdateChatReadInbox(const QJsonObject &update) {
  TelegramChatList(*this).handleUpdateChatReadInbox(update);
}

void TelegramSession::handleUpdateChatIsMarkedAsUnread(const QJsonObject &update) {
  TelegramChatList(*this).handleUpdateChatIsMarkedAsUnread(update);
}

void TelegramSession::handleUpdateChatDraftMessage(const QJsonObject &update) {
  TelegramChatList(*this).handleUpdateChatDraftMessage(update);
}

void TelegramSession::handleUpdateChatLastMessage(const QJsonObject &update) {
  TelegramChatList(*this).handleUpdateChatLastMessage(update);
}

void TelegramSession::handleUpdateChatPosition(const QJsonObject &update) {
  TelegramChatList(*this).handleUpdateChatPosition(update);
}

void TelegramSession::handleUpdateChatNotificationSettings(const QJsonObject &update) {
  TelegramChatList(*this).handleUpdateChatNotificationSettings(update);
}

void TelegramSession::handleUpdateChatAction(const QJsonObject &update) {
  TelegramChatList(*this).handleUpdateChatAction(update);
}

void TelegramSession::handleUpdateScopeNotificationSettings(const QJsonObject &update) {
  TelegramChatList(*this).handleUpdateScopeNotificationSettings(update);
}

void TelegramSession::handleScopeNotificationSettingsReply(const QJsonObject &settings,
                                                           const QJsonObject &extra) {
  TelegramChatList(*this).handleScopeNotificationSettingsReply(settings, extra);
}

// ---- end of chat list and chat state ----

// ---- Sign-in ----

void TelegramSession::submitPhoneNumber(const QString &phoneNumber) {
  TelegramSignIn(*this).submitPhoneNumber(phoneNumber);
}

void TelegramSession::submitVerificationCode(const QString &code) {
  TelegramSignIn(*this).submitVerificationCode(code);
}

void TelegramSession::submitPassword(const QString &password) {
  TelegramSignIn(*this).submitPassword(password);
}

void TelegramSession::signInAgain() {
  TelegramSignIn(*this).signInAgain();
}

void TelegramSession::requestDatabaseKey(bool databaseExists, DatabaseKeyUse useKey) {
  databaseKeyLookup_.reset();
  if (state_.databaseKey) {
    useKey(*state_.databaseKey);
    return;
  }
  if (state_.databaseKeySource) {
    acceptDatabaseKey(state_.databaseKeySource(), useKey);
    return;
  }
  databaseKeyLookup_ = std::make_unique<TDLibDatabaseKey>(
      state_.databaseKeyring, databaseExists,
      [this, useKey = std::move(useKey)](const TelegramDatabaseKeyResult &result) {
        databaseKeyLookup_.reset();
        acceptDatabaseKey(result, useKey);
      });
}

void TelegramSession::acceptDatabaseKey(const TelegramDatabaseKeyResult &result,
                                        const DatabaseKeyUse &useKey) {
  if (!result.key) {
    setStep(result.offersSignInAgain ? Step::unavailableUntilSignInAgain(result.error)
                                     : Step::unavailable(result.error));
    return;
  }
  state_.databaseKey = result.key;
  useKey(*result.key);
}

// ---- end of sign-in ----
