/*
 * Runs a TDLib client from loading the library to closing it, and publishes the session's state
 * through signals. start() opens the library on a worker thread; takeRuntime() receives it,
 * creates the client and starts the timer. Each tick calls drain(), which hands received objects
 * through deliver() and handle() to the dispatcher. During a drain, changes to the chat list and
 * postponed message publications are collected, and endBatch() announces them. send() carries
 * requests the other way, and shutDown() asks TDLib to close and keeps delivering until it has
 * closed or time runs out.
 */
#include "telegram/TelegramSession.h"

#include "core/NotificationService.h"
#include "core/SoundManager.h"
#include "platform/AppPaths.h"
#include "telegram/TdlibValues.h"
#include "telegram/TelegramOperations.h"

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
  // TDLib's receive is shared by the clients of a process, so a report marked with another
  // client's id is not ours. One without "@client_id" is taken as ours.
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
    // Held in a variable so that begin() and end() belong to the same container. An empty array or
    // object passes.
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

// The operations are made while the session itself is still under construction and before
// requestSender is stored, so their constructors may keep the references but cannot send yet.
TelegramSession::TelegramSession(RequestSender requestSender, QObject *parent)
    : QObject(parent), operations_(std::make_unique<TelegramOperations>(*this, state_)) {
  state_.requestSender = std::move(requestSender);
}

TelegramSession::~TelegramSession() {
  // What TDLib reports while closing still goes through handle(), but nobody is told of
  // changes to a session that is going away.
  const QSignalBlocker quiet(this);
  shutDown();
}

// Like the plain setters further down, this stores first and signals after, so a slot reads the
// new value. The signal comes even when the value did not change.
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

// The change is applied at once and only the signal waits: thirty changes during one drain lead to
// one chatsChanged from endBatch().
void TelegramSession::changeChats(const std::function<void(QList<Chat> &chats)> &change) {
  change(chats_);
  if (batching_)
    chatsChangedPending_ = true;
  else
    emit chatsChanged();
}

// True tells the caller that endBatch() will publish and it must not do so itself. Each chat is
// noted once, in order of first mention: 7, 9, 7 leads to publications for 7 and 9.
bool TelegramSession::deferMessagesPublication(const QString &chatID) {
  if (!batching_)
    return false;
  if (!pendingPublications_.contains(chatID))
    pendingPublications_.append(chatID);
  return true;
}

// False leaves the sorting to the caller. The changed flag is set too, because a new order has to
// be announced even if no chat's content changed.
bool TelegramSession::deferChatsSort() {
  if (!batching_)
    return false;
  chatsSortPending_ = true;
  chatsChangedPending_ = true;
  return true;
}

void TelegramSession::endBatch() {
  // Cleared first, so that whatever the steps below set off is published directly instead of being
  // put off again.
  batching_ = false;
  // The chat list is in order before anyone hears of any change of this batch.
  if (std::exchange(chatsSortPending_, false))
    operations_->chatList.sortChats(chats_);
  if (std::exchange(chatsChangedPending_, false))
    emit chatsChanged();
  // The list is emptied before the loop and the loop runs over the old contents, so a publication
  // that leads to further entries cannot disturb it.
  for (const QString &chatID : std::exchange(pendingPublications_, {}))
    operations_->history.publishMessages(chatID);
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
  // A second call is ignored once the step has left idle. Because setStep() below comes before the
  // worker starts, a slot calling start() again is turned away as well.
  if (step_ != Step::idle()) {
    return;
  }
  state_.apiID = apiID;
  state_.apiHash = apiHash;
  setStep(Step::starting());

  // Loading the library takes tens of milliseconds: it is opened on a worker thread and handed
  // back through the event loop, unless the session has gone or shut down by then.
  const QString folder = libraryFolder_.value_or(AppPaths::privateLibraries());
  // The worker carries this shared holder instead of the session pointer. shutDown() sets its
  // session to null, and the queued call then finds nobody to hand the runtime to.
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

  // A TDLib client sends no updates before its first request, so this one wakes it. drain() then
  // picks up what is already there without waiting for a tick.
  state_.runtime->send(*state_.clientID, QLatin1String(versionRequest));
  drain();
}

void TelegramSession::send(const QString &type, const QJsonObject &fields) {
  // With a requestSender the request ends here: it receives type and fields separately, before the
  // JSON check, and the runtime is not touched.
  if (state_.requestSender) {
    state_.requestSender(type, fields);
    return;
  }
  // Before takeRuntime() and after shutDown() requests are dropped, not queued.
  if (!state_.runtime || !state_.clientID) {
    return;
  }
  QJsonObject request = fields;
  request.insert(TdlibValues::typeKey, type);
  // One NaN or infinity anywhere inside drops the whole request.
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
  operations_->dispatcher.handle(object);
}

void TelegramSession::drain() {
  if (!state_.runtime) {
    return;
  }
  batching_ = true;
  // The limit gives control back to the event loop during a flood; what is left waits for the next
  // tick. With a timeout of 0 receive() does not block, and null means nothing is waiting. A text
  // that is not a JSON object ends the round too.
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
  operations_->signIn.cancelDatabaseKeyLookup();
  if (!state_.runtime) {
    return;
  }
  // The timer goes first, so from here on the loop below is the one reader of TDLib's output.
  state_.receiveTimer.reset();
  // Without a client there is nothing to wait for, so the runtime counts as closed.
  bool closed = !state_.clientID;
  if (state_.clientID) {
    state_.runtime->send(*state_.clientID, QLatin1String(closeRequest));
    const QDeadlineTimer deadline(closeWait_);
    // Each wait is capped at 100 ms and at the time left: with 250 ms left it is 0.1 s, with 40 ms
    // left 0.04 s. Other updates are still delivered on the way.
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
  // Moved out of the state, so send() no longer reaches the runtime from here on and a later
  // shutDown(), such as the destructor's, returns early. The local pointer destroys the runtime
  // object at the end of the function.
  auto runtime = std::move(state_.runtime);
  state_.clientID.reset();
  if (!closed) {
    // TDLib's threads may still run the library's code: never unload it under them.
    runtime->abandon();
  }
}

// ---- The operations ----

TelegramMessageSender &TelegramSession::messageSender() {
  // Like the accessors below, this returns a reference into operations_, which is valid only while
  // the session lives.
  return operations_->messageSender;
}

TelegramHistory &TelegramSession::history() {
  return operations_->history;
}

TelegramChatSettings &TelegramSession::chatSettings() {
  return operations_->chatSettings;
}

TelegramSignIn &TelegramSession::signIn() {
  return operations_->signIn;
}

TelegramContacts &TelegramSession::contactDirectory() {
  // The operation object, not the published list that setContacts() fills.
  return operations_->contacts;
}

TelegramChatDeletion &TelegramSession::chatDeletion() {
  return operations_->chatDeletion;
}

TelegramStickers &TelegramSession::stickers() {
  return operations_->stickers;
}

TelegramDownloads &TelegramSession::downloads() {
  return operations_->downloads;
}

TelegramChatList &TelegramSession::chatList() {
  return operations_->chatList;
}

TelegramChatPhotos &TelegramSession::chatPhotos() {
  return operations_->chatPhotos;
}

TelegramUsers &TelegramSession::users() {
  return operations_->users;
}

TelegramMessageConverter &TelegramSession::messageConverter() {
  return operations_->messageConverter;
}

TelegramMessageMedia &TelegramSession::messageMedia() {
  return operations_->messageMedia;
}

TelegramSessionHelpers &TelegramSession::helpers() {
  return operations_->helpers;
}
