#pragma once

// The one Telegram account: the published fields the window observes, the request path to
// TDLib, starting, the receive loop that hands every reply and update to the dispatcher, and
// shutting down.
//
// The logic of each operation lives in a class of its own (TelegramOperations.h builds them, each
// with exactly the collaborators it calls); callers take the one they need from the accessors
// below. An operation class
//   - reads and writes the unpublished state (TelegramSessionState.h) it is given;
//   - changes a published field only through the session's setter, which stores and then emits
//     the field's ...Changed() signal on every assignment, equal value or not;
//   - sends every request through the session's send(type, fields): the fields as a QJsonObject
//     without "@type" (send adds it), with "@extra" where the answer must be told apart. With a
//     request sender installed (tests), send hands the type and fields to it unchanged instead.
// It never reaches another operation through the session's accessors: those are for callers.

#include "core/ChatModel.h"
#include "telegram/TelegramSessionState.h"
#include "telegram/TelegramSessionStep.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class NotificationService;
class SoundManager;
class TelegramChatDeletion;
class TelegramChatList;
class TelegramChatPhotos;
class TelegramChatSettings;
class TelegramContacts;
class TelegramDownloads;
class TelegramHistory;
class TelegramMessageConverter;
class TelegramMessageMedia;
class TelegramMessageSender;
class TelegramOperations;
class TelegramSessionHelpers;
class TelegramSignIn;
class TelegramStickers;
class TelegramUsers;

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

  // ---- The operations ----
  // Each operation object lives as long as the session; callers take the one they need.
  TelegramMessageSender &messageSender();
  TelegramHistory &history();
  TelegramChatSettings &chatSettings();
  TelegramSignIn &signIn();
  TelegramContacts &contactDirectory();
  TelegramChatDeletion &chatDeletion();
  TelegramStickers &stickers();
  TelegramDownloads &downloads();
  TelegramChatList &chatList();
  TelegramChatPhotos &chatPhotos();
  TelegramUsers &users();
  TelegramMessageConverter &messageConverter();
  TelegramMessageMedia &messageMedia();
  TelegramSessionHelpers &helpers();

  // Test seams: where the key of TDLib's database comes from instead of the system keyring, or
  // which keyring service keeps it.
  void setDatabaseKeySource(std::function<TelegramDatabaseKeyResult()> source) {
    state_.databaseKeySource = std::move(source);
  }
  void setDatabaseKeyring(const SecretStore &keyring) { state_.databaseKeyring = keyring; }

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
  // Made after the state and gone before it: the operations hold references to both.
  std::unique_ptr<TelegramOperations> operations_;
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
};
