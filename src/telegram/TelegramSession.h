#pragma once

// The one Telegram account: the published fields the window observes, the sign-in step, the
// request path to TDLib and the receive loop that hands every reply and update to handle().
//
// The logic of each operation lives in a class of its own, not here. Such a class takes the
// session by reference (TelegramSession &) and
//   - reads and writes the unpublished state through state() (TelegramSessionState.h), whose
//     members carry the names the operations use;
//   - changes a published field only through its setter, which stores and then emits the
//     field's ...Changed() signal on every assignment, equal value or not;
//   - sends every request through send(type, fields): the fields as a QJsonObject without
//     "@type" (send adds it), with "@extra" where the answer must be told apart. With a request
//     sender installed (tests), send hands the type and fields to it unchanged instead.
// The classes keep no state of their own, so the session makes one whenever it delegates:
// each operation's delegations sit in its own marked block below and in TelegramSession.cpp.

#include "core/ChatModel.h"
#include "core/DocumentSaver.h"
#include "telegram/TDLibDatabaseKey.h"
#include "telegram/TelegramMessageMedia.h"
#include "telegram/TelegramSessionState.h"
#include "telegram/TelegramSessionStep.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class NotificationService;
class SoundManager;

class TelegramSession : public QObject {
  Q_OBJECT
  Q_PROPERTY(TelegramSessionStep step READ step WRITE setStep NOTIFY stepChanged)
  Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage WRITE setErrorMessage NOTIFY
                 errorMessageChanged)
  Q_PROPERTY(QList<Chat> chats READ chats WRITE setChats NOTIFY chatsChanged)
  Q_PROPERTY(QHash<QString, QList<Message>> messagesByChat READ messagesByChat WRITE
                 setMessagesByChat NOTIFY messagesByChatChanged)
  Q_PROPERTY(QList<StickerChoice> recentStickers READ recentStickers WRITE setRecentStickers NOTIFY
                 recentStickersChanged)
  Q_PROPERTY(bool recentStickersLoaded READ recentStickersLoaded WRITE setRecentStickersLoaded
                 NOTIFY recentStickersLoadedChanged)
  Q_PROPERTY(std::optional<QString> stickerError READ stickerError WRITE setStickerError NOTIFY
                 stickerErrorChanged)
  Q_PROPERTY(QList<ContactChoice> contactResults READ contactResults WRITE setContactResults NOTIFY
                 contactResultsChanged)
  Q_PROPERTY(QList<ContactChoice> contacts READ contacts WRITE setContacts NOTIFY contactsChanged)
  Q_PROPERTY(std::optional<QString> newlyOpenedChatID READ newlyOpenedChatID WRITE
                 setNewlyOpenedChatID NOTIFY newlyOpenedChatIDChanged)
  Q_PROPERTY(bool creatingConversation READ creatingConversation WRITE setCreatingConversation
                 NOTIFY creatingConversationChanged)
  Q_PROPERTY(std::optional<QString> conversationError READ conversationError WRITE
                 setConversationError NOTIFY conversationErrorChanged)
  Q_PROPERTY(QSet<qint64> deletingContactIDs READ deletingContactIDs WRITE setDeletingContactIDs
                 NOTIFY deletingContactIDsChanged)
  Q_PROPERTY(std::optional<QString> forwardError READ forwardError WRITE setForwardError NOTIFY
                 forwardErrorChanged)
  Q_PROPERTY(QSet<QString> deletingChatIDs READ deletingChatIDs WRITE setDeletingChatIDs NOTIFY
                 deletingChatIDsChanged)

public:
  using Step = TelegramSessionStep;
  using RequestSender = TelegramSessionState::RequestSender;
  using MessagesByChat = QHash<QString, QList<Message>>;

  // The receive loop: one drain of at most drainLimit objects every receiveIntervalMs.
  static constexpr int receiveIntervalMs = 120;
  static constexpr int drainLimit = 40;
  // How long closing waits for TDLib to report its client closed before the runtime is
  // abandoned (kept loaded) rather than released.
  static constexpr int closeWaitMs = 5000;
  // How long the session may stay starting once TDLib has its parameters.
  static constexpr int startWaitMs = 30000;
  // The first request, written out byte for byte.
  static constexpr auto versionRequest = R"({"@type":"getOption","name":"version"})";
  static constexpr auto closeRequest = R"({"@type":"close"})";

  explicit TelegramSession(RequestSender requestSender = {}, QObject *parent = nullptr);
  // Closes the TDLib client (see shutDown) before the library goes away.
  ~TelegramSession() override;

  // Published state.
  const TelegramSessionStep &step() const { return step_; }
  void setStep(const TelegramSessionStep &value);
  const std::optional<QString> &errorMessage() const { return errorMessage_; }
  void setErrorMessage(const std::optional<QString> &value);
  const QList<Chat> &chats() const { return chats_; }
  void setChats(const QList<Chat> &value);
  // Changes the published chats where they are and notifies: an update touches one chat of
  // hundreds, and a copy of the list per update would cost more than the update.
  void changeChats(const std::function<void(QList<Chat> &chats)> &change);
  const QHash<QString, QList<Message>> &messagesByChat() const { return messagesByChat_; }
  void setMessagesByChat(const QHash<QString, QList<Message>> &value);
  // The same for the published messages: one chat's window changes at a time.
  void changeMessagesByChat(const std::function<void(MessagesByChat &messages)> &change);
  const QList<StickerChoice> &recentStickers() const { return recentStickers_; }
  void setRecentStickers(const QList<StickerChoice> &value);
  bool recentStickersLoaded() const { return recentStickersLoaded_; }
  void setRecentStickersLoaded(bool value);
  const std::optional<QString> &stickerError() const { return stickerError_; }
  void setStickerError(const std::optional<QString> &value);
  const QList<ContactChoice> &contactResults() const { return contactResults_; }
  void setContactResults(const QList<ContactChoice> &value);
  const QList<ContactChoice> &contacts() const { return contacts_; }
  void setContacts(const QList<ContactChoice> &value);
  const std::optional<QString> &newlyOpenedChatID() const { return newlyOpenedChatID_; }
  void setNewlyOpenedChatID(const std::optional<QString> &value);
  bool creatingConversation() const { return creatingConversation_; }
  void setCreatingConversation(bool value);
  const std::optional<QString> &conversationError() const { return conversationError_; }
  void setConversationError(const std::optional<QString> &value);
  const QSet<qint64> &deletingContactIDs() const { return deletingContactIDs_; }
  void setDeletingContactIDs(const QSet<qint64> &value);
  // TDLib's refusal of the last forward (its error text, or a fixed sentence when it answered
  // with no message); forwards report nothing else, success included.
  const std::optional<QString> &forwardError() const { return forwardError_; }
  void setForwardError(const std::optional<QString> &value);
  const QSet<QString> &deletingChatIDs() const { return deletingChatIDs_; }
  void setDeletingChatIDs(const QSet<QString> &value);

  // The unpublished state shared by the operation classes.
  TelegramSessionState &state() { return state_; }
  const TelegramSessionState &state() const { return state_; }

  // Opens TDLib from the library folder on a worker thread (the step stays starting), then, back
  // on the event loop, creates the client, asks for TDLib's version and starts the receive
  // loop. Runs only once, from the idle step.
  void start(qint64 apiID, const QString &apiHash);
  // Drops the request silently when it cannot be sent (not started, not JSON-expressible).
  void send(const QString &type, const QJsonObject &fields);
  bool isReady() const { return step_ == Step::ready(); }
  void applyConnectionPreferences(const QString &profile, bool appearOnline);
  // One TDLib object, in arrival order, from the receive loop.
  void handle(const QJsonObject &object);

  // Asks TDLib to close the client and waits (bounded, blocking: the window is going away) for
  // it to report the closed state, handing what arrives to handle(); then stops the receive
  // loop and releases the runtime (never closing the library under a client that did not close
  // in time). The window may call it when the application quits; the destructor calls it too,
  // and later calls do nothing.
  void shutDown();

  // Test seams: where start() looks for libtdjson.so (default: the private library folder),
  // how often the receive loop runs, how long shutDown waits and how long starting may last.
  void setLibraryFolder(const QString &folder) { libraryFolder_ = folder; }
  void setReceiveInterval(int milliseconds) { receiveInterval_ = milliseconds; }
  void setCloseWait(int milliseconds) { closeWait_ = milliseconds; }
  void setStartWait(int milliseconds) { startWait_ = milliseconds; }
  int startWait() const { return startWait_; }
  // Test seam: sees every received object just before handle() does.
  using ReceiveObserver = std::function<void(const QJsonObject &object)>;
  void setReceiveObserver(ReceiveObserver observer) { receiveObserver_ = std::move(observer); }

  // The sounds and notifications the session plays and posts: the application's shared ones
  // unless a test hands its own (they must outlive the session).
  void setAlertServices(SoundManager *sounds, NotificationService *notifications) {
    sounds_ = sounds;
    notifications_ = notifications;
  }
  SoundManager &sounds() const;
  NotificationService &notifications() const;

  // Takes up to drainLimit waiting objects from TDLib; the receive loop's unit of work. The
  // objects of one drain are handled as one batch: the chat list is sorted and announced once,
  // and each chat whose messages changed is published once, when the batch ends.
  void drain();

  // Within a batch, a chat's messages wait for its end to be published (true: deferred).
  bool deferMessagesPublication(const QString &chatID);
  // Within a batch, the chats are sorted at its end (true: deferred).
  bool deferChatsSort();

  // ---- Session helpers (lenient reads, paths, initials, users, downloads) ----
  // TDLib writes some 64-bit members as decimal text; every such member is read with this.
  static std::optional<qint64> int64(const QJsonValue &value);
  static std::optional<QString> completedPath(const QJsonObject &file);
  static QString initials(const QString &text);
  // A background download ("updateFile" brings the outcome).
  void downloadFile(qint64 fileID);
  // Asks once per session for each sending user not yet stored.
  void requestMissingUsers(const QList<QJsonObject> &messages);
  // ---- end of session helpers ----

  // ---- Message conversion ----
  // None for a raw message without an integer "id" or a "content" object.
  std::optional<Message> makeMessage(const QJsonObject &message);
  static QString messageText(const QJsonObject &content);
  static std::optional<QString> caption(const QJsonObject &content);
  static QString messageTime(std::optional<qint64> secondsSince1970);
  static QString timestampText(std::optional<qint64> secondsSince1970);
  TelegramMessageMedia::Media prepareMessageMedia(const QJsonObject &content, const QString &chatID,
                                                  const QString &messageID);
  TelegramMessageMedia::Document prepareMessageDocument(const QJsonObject &content,
                                                        const QString &chatID,
                                                        const QString &messageID);
  static bool isImageDocument(const QJsonObject &document);
  static QList<MessageReaction> messageReactions(const QJsonObject &message);
  static std::optional<QJsonObject> replyInfo(const QJsonObject &message);
  static QString replyKey(const QJsonObject &message);
  std::optional<QJsonObject> loadedReplyTarget(const QJsonObject &message,
                                               const QJsonObject &reply);
  std::optional<MessageReply> replyPreview(const QJsonObject &message);
  // ---- end of message conversion ----

  // ---- Sending messages ----
  // Each builds its request and sends it; an argument that does not check out sends nothing.
  void sendText(const QString &text, const QString &chatID,
                const std::optional<QString> &replyToMessageID = std::nullopt);
  void editText(const QString &messageID, const QString &text, const QString &chatID);
  void deleteMessage(const QString &messageID, const QString &chatID);
  void forwardMessage(const QString &messageID, const QString &sourceChatID,
                      const QString &targetChatID);
  void sendPhoto(const QString &path, const QString &caption, const QString &chatID);
  void sendDocument(const QString &path, const QString &caption, const QString &chatID);
  void sendRichMedia(const QString &path, MessageMediaKind kind, const QString &caption,
                     const QString &chatID);
  void sendSticker(const StickerChoice &sticker, const QString &chatID);
  void setReaction(const QString &emoji, bool chosen, const QString &messageID,
                   const QString &chatID);
  // ---- end of sending messages ----

  // ---- History, read state and incoming-message alerts ----
  // The window's calls; chat ids are the decimal text of TDLib's ids.
  void loadMessages(const QString &chatID);
  void loadOlderMessages(const QString &chatID, const QString &beforeMessageID);
  void markMessagesRead(const QList<Message> &messages, const QString &chatID);
  // For the dispatcher and the parts that change what a chat's messages show.
  void storeMessages(const QList<QJsonObject> &page, const std::optional<QJsonObject> &extra);
  void storeNewMessage(const QJsonObject &message);
  void notifyIfNeeded(const QJsonObject &message);
  void updateMessageContent(const QJsonObject &content, qint64 messageID, qint64 chatID);
  void updateMessageInteractionInfo(const std::optional<QJsonObject> &interactionInfo,
                                    qint64 messageID, qint64 chatID);
  void publishMessages(const QString &chatID);
  void requestReplyTargets(const QList<QJsonObject> &messages);
  // ---- end of history ----

  // ---- Stickers ----
  void loadStickers(const QString &query, const QString &source);
  void requestTrendingStickers();
  void requestStickerSets(const QList<QJsonObject> &sets);
  void prepareStickerChoices(const QList<QJsonObject> &stickers, bool reset);
  // Also for the file downloads, when a waiting sticker's preview arrives.
  void addRecentSticker(const StickerChoice &choice);
  static std::optional<QJsonObject> stickerPreviewFile(const QJsonObject &sticker);
  // ---- end of stickers ----

  // ---- File downloads ----
  // For the dispatcher: every "file" reply and the file of every "updateFile".
  void applyDownloadedFile(const QJsonObject &file);
  void handleUpdateFile(const QJsonObject &update);
  // The document saver's load operation; see TelegramDownloads for when it completes.
  void downloadDocument(const Message &message, const QString &chatID,
                        const DocumentSaver::LoadCompletion &completion);
  // First step of handle(): true when the object answered a document fetch and is done with.
  bool resolveDocumentSave(const QJsonObject &object);
  // ---- end of file downloads ----

  // ---- Users and presence ----
  // For the dispatcher: "user" replies and "updateUser" store the user; "updateUserStatus"
  // changes the online set.
  void storeUser(const QJsonObject &user);
  std::optional<QString> prepareUserAvatar(const std::optional<QJsonObject> &profilePhoto,
                                           qint64 userID);
  void refreshPresence(qint64 userID);
  QString presenceSubtitle(const QString &chatID, const QString &fallback) const;
  void handleUpdateUser(const QJsonObject &update);
  void handleUpdateUserStatus(const QJsonObject &update);
  // Republishes the messages of every chat that shows the user (as sender or quoted author) on
  // the next turn of the event loop, each chat once however many of its users changed.
  void republishMessagesOfSoon(qint64 userID);
  // ---- end of users and presence ----

  // ---- Contacts and new conversations ----
  void refreshContacts();
  // A query of blanks only clears the results and sends nothing.
  void searchContacts(const QString &query);
  // The openers share one pending request; while it runs they do nothing.
  void openUsername(const QString &username);
  void openPrivateChat(qint64 userID);
  void createContact(const QString &firstName, const QString &lastName, const QString &phone,
                     const QString &note);
  void cancelConversation();
  static std::optional<QString> normalizedContactPhone(const QString &text);
  QString beginConversation();
  void requestPrivateChat(qint64 userID, const QString &requestID, bool contactSaved);
  void publishRosterContact(const QJsonObject &user);
  void publishContactResult(const QJsonObject &user);
  // For the dispatcher: "users" replies tagged "contact_roster" or "contact_search", and every
  // reply tagged with a "conversation_request".
  void handleContactUsers(const QJsonObject &users, const QJsonObject &extra);
  bool isCurrentContactSearchReply(const QJsonObject &extra) const;
  void handleConversationReply(const QJsonObject &reply, const QJsonObject &extra);
  // ---- end of contacts and new conversations ----

  // ---- Chat settings actions ----
  // One untagged request each; the chat changes only when TDLib reports its new state.
  void setMuted(bool muted, const QString &chatID);
  void setArchived(bool archived, const QString &chatID);
  void setPinned(bool pinned, const QString &chatID, bool archived);
  void setMarkedUnread(bool markedUnread, const QString &chatID);
  void saveDraft(const QString &text, const QString &chatID);
  void setTyping(bool typing, const QString &chatID);
  // ---- end of chat settings actions ----

  // ---- Deleting chats and contacts ----
  // A private chat and its other party's contact go together; the completion hears no text on
  // success and one sentence on failure, and is not called for a deletion already running.
  using DeletionCompletion = std::function<void(const std::optional<QString> &failure)>;
  void deleteChatAndContact(const QString &chatID, DeletionCompletion completion);
  void deleteContactAndChat(qint64 userID, DeletionCompletion completion);
  // For the dispatcher, before it looks at "@type": true when the object answered a deletion.
  bool handleChatDeletion(const QJsonObject &object);
  // For the dispatcher: the reply to a contact deletion's chat lookup, true when consumed.
  // storeChat adds or updates the found chat in the list before the deletion starts.
  bool handleContactDeletionLookup(const QJsonObject &reply,
                                   const std::function<void(const QJsonObject &chat)> &storeChat);
  // ---- end of deleting chats and contacts ----

  // ---- Sign-in ----
  // The sign-in card's submissions: each clears errorMessage and hands the text to TDLib
  // unchanged; a refusal comes back as errorMessage.
  void submitPhoneNumber(const QString &phoneNumber);
  void submitVerificationCode(const QString &code);
  void submitPassword(const QString &password);
  // Hands the key of TDLib's encrypted database to useKey, at once when it is known (or comes
  // from the test seam), else once the keyring answers; a later request replaces one still
  // waiting. Without a key (the keyring cannot give or keep one) the step becomes unavailable
  // with the reason and useKey never runs: the database is never left unencrypted. A key is
  // made only while no database exists.
  using DatabaseKeyUse = std::function<void(const QString &key)>;
  void requestDatabaseKey(bool databaseExists, DatabaseKeyUse useKey);
  // Offered when the database on disk cannot be opened (its key is missing or wrong): moves the
  // database folder aside, kept as it is, and goes on with a fresh database, whose sign-in
  // starts at the phone number. Does nothing at any other step.
  void signInAgain();
  // Test seams: where the key comes from instead of the system keyring, or which keyring
  // service keeps it.
  void setDatabaseKeySource(std::function<TelegramDatabaseKeyResult()> source) {
    state_.databaseKeySource = std::move(source);
  }
  void setDatabaseKeyring(const SecretStore &keyring) { state_.databaseKeyring = keyring; }
  // ---- end of sign-in ----

  // ---- Chat list and chat state ----
  void loadChatList(const QString &list);
  void requestChats();
  void refreshChatLists();
  void handleLoadChatsReply(const QJsonObject &reply, const QJsonObject &extra);
  // For "updateNewChat" and "chat" replies.
  void addOrUpdateChat(const QJsonObject &chat);
  void updateChat(const QString &chatID, const std::function<void(Chat &chat)> &change);
  void updateChatLastMessage(qint64 chatID, const std::optional<QJsonObject> &message,
                             const std::optional<QJsonArray> &positions);
  void updateOrder(const QString &chatID, const std::optional<QJsonArray> &positions);
  void updateArchivedState(const QString &chatID, const std::optional<QJsonArray> &positions);
  void sortChats();
  void applyNotificationSettings(const QJsonObject &settings, const QString &chatID);
  void applyScopeNotificationSettings(const QString &scope, const QJsonObject &settings);
  void updateTypingStatus(const QString &chatID, const QJsonObject &update,
                          const QJsonObject &action);
  std::optional<QString> prepareChatAvatar(const std::optional<QJsonObject> &photo,
                                           const QString &chatID);
  static QString chatSubtitle(const std::optional<QJsonObject> &type);
  static QString previewText(const std::optional<QJsonObject> &message);
  static QString draftText(const std::optional<QJsonObject> &draft);
  // For the dispatcher, each with the whole TDLib object.
  void handleUpdateChatTitle(const QJsonObject &update);
  void handleUpdateChatReadInbox(const QJsonObject &update);
  void handleUpdateChatIsMarkedAsUnread(const QJsonObject &update);
  void handleUpdateChatDraftMessage(const QJsonObject &update);
  void handleUpdateChatLastMessage(const QJsonObject &update);
  void handleUpdateChatPosition(const QJsonObject &update);
  void handleUpdateChatNotificationSettings(const QJsonObject &update);
  void handleUpdateChatAction(const QJsonObject &update);
  void handleUpdateScopeNotificationSettings(const QJsonObject &update);
  void handleScopeNotificationSettingsReply(const QJsonObject &settings, const QJsonObject &extra);
  // ---- end of chat list and chat state ----

signals:
  void stepChanged();
  void errorMessageChanged();
  void chatsChanged();
  void messagesByChatChanged();
  void recentStickersChanged();
  void recentStickersLoadedChanged();
  void stickerErrorChanged();
  void contactResultsChanged();
  void contactsChanged();
  void newlyOpenedChatIDChanged();
  void creatingConversationChanged();
  void conversationErrorChanged();
  void deletingContactIDsChanged();
  void deletingChatIDsChanged();
  void forwardErrorChanged();

private:
  // Hands one received text to handle(); false when it is no JSON object (the drain stops).
  bool handleReceived(const char *text);
  void deliver(const QJsonObject &object);

  TelegramSessionStep step_;
  std::optional<QString> errorMessage_;
  QList<Chat> chats_;
  QHash<QString, QList<Message>> messagesByChat_;
  QList<StickerChoice> recentStickers_;
  bool recentStickersLoaded_ = false;
  std::optional<QString> stickerError_;
  QList<ContactChoice> contactResults_;
  QList<ContactChoice> contacts_;
  std::optional<QString> newlyOpenedChatID_;
  bool creatingConversation_ = false;
  std::optional<QString> conversationError_;
  QSet<qint64> deletingContactIDs_;
  QSet<QString> deletingChatIDs_;
  std::optional<QString> forwardError_;

  TelegramSessionState state_;
  // The keyring lookup of the database key while it is waiting; gone with the session.
  std::unique_ptr<TDLibDatabaseKey> databaseKeyLookup_;
  void acceptDatabaseKey(const TelegramDatabaseKeyResult &result, const DatabaseKeyUse &useKey);
  // The library being opened on a worker thread; its session is cleared when the session shuts
  // down or goes away first, and the late runtime is then dropped.
  struct RuntimeLoad {
    TelegramSession *session;
  };
  struct OpenedRuntime {
    std::unique_ptr<TDLibRuntime> runtime;
    TDLibRuntime::RuntimeError error;
  };
  std::shared_ptr<RuntimeLoad> runtimeLoad_;
  void takeRuntime(std::unique_ptr<TDLibRuntime> runtime, const TDLibRuntime::RuntimeError &error);
  std::optional<QString> libraryFolder_;
  int receiveInterval_ = receiveIntervalMs;
  int closeWait_ = closeWaitMs;
  int startWait_ = startWaitMs;
  ReceiveObserver receiveObserver_;
  // The batch of the running drain.
  void endBatch();
  bool batching_ = false;
  bool chatsChangedPending_ = false;
  bool chatsSortPending_ = false;
  QList<QString> pendingPublications_;
  SoundManager *sounds_ = nullptr;
  NotificationService *notifications_ = nullptr;

  // ---- Users and presence ----
  QSet<qint64> usersToRepublish_;
  // ---- end of users and presence ----
};
