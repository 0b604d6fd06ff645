#pragma once

#include "core/ChangedMessages.h"
#include "core/ChatModel.h"
#include "core/HistorySavePace.h"
#include "core/StartupHold.h"
#include "irc/IRCChannelState.h"
#include "irc/IRCChatPublisher.h"
#include "irc/IRCConnection.h"
#include "irc/IRCCredentialStore.h"
#include "irc/IRCHistoryStore.h"
#include "irc/IRCLine.h"
#include "irc/IRCMemberPrefixes.h"
#include "irc/IRCRoom.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

class Preferences;

// The client of one IRC server account. It coordinates the connection (IRCConnection: socket,
// framing, retries, time-out), what the received commands mean (a table from command to
// handler), the channels, members and topics (IRCChannelState), and the account's
// conversations, published as chats (IRCChatPublisher) and saved as the account's history.
//
// Publishing is done once per event-loop turn, however many lines that turn brought: a change
// records which conversations' chats may show differently, and at the end of the turn only
// those chats are rebuilt and moved to their places in the published list; then chatsChanged
// is emitted once and the history is saved, also once. chats() read within the turn already
// shows what was published so far. The history is written at once where order matters
// (connecting, deleting a chat, disconnecting, destruction, quitting).
//
// Everything runs on the main thread. Events of a cancelled or replaced connection change
// nothing. The session never reconnects by itself: after a failure, a time-out or a close by
// the server it waits for the next connect().
class IRCSession : public QObject {
  Q_OBJECT
  Q_PROPERTY(State state READ state NOTIFY stateChanged)
  Q_PROPERTY(QList<IRCRoom> rooms READ rooms NOTIFY roomsChanged)
  Q_PROPERTY(QList<Chat> chats READ chats NOTIFY chatsChanged)
  Q_PROPERTY(std::optional<QString> chatError READ chatError NOTIFY chatErrorChanged)
  Q_PROPERTY(std::optional<QString> newlyOpenedChatID READ newlyOpenedChatID WRITE
                 setNewlyOpenedChatID NOTIFY newlyOpenedChatIDChanged)
  Q_PROPERTY(std::optional<QString> historyError READ historyError NOTIFY historyErrorChanged)

public:
  struct State {
    enum class Kind { failed, notConfigured, connecting, online, offline };
    Kind kind = Kind::notConfigured;
    QString failure; // the sentence of a failed state
    static State failed(const QString &sentence) { return {Kind::failed, sentence}; }
    static State notConfigured() { return {Kind::notConfigured, {}}; }
    static State connecting() { return {Kind::connecting, {}}; }
    static State online() { return {Kind::online, {}}; }
    static State offline() { return {Kind::offline, {}}; }
    bool operator==(const State &other) const {
      return kind == other.kind && (kind != Kind::failed || failure == other.failure);
    }
  };

  using Conversation = IRCConversation;
  using StoredMessage = IRCStoredMessage;
  using Account = IRCCredentialStore::StoredAccount;
  // Receives the outcome of one written command line: nothing on success, else the reason.
  using CommandCompletion = std::function<void(const std::optional<QString> &error)>;
  // Takes the place of the network: receives every outgoing command line (without CR LF).
  using CommandSender = std::function<void(const QString &command, CommandCompletion)>;

  static constexpr std::chrono::milliseconds defaultConnectTimeout{40000};
  // How often an unreachable or refusing server is tried again while the attempt lasts.
  static constexpr std::chrono::milliseconds reachRetryInterval{3000};
  // The longest chat line, CR LF included, in UTF-8 bytes.
  static constexpr qsizetype maximumLineBytes = 512;
  static constexpr auto serverConversationKey = ircServerConversationKey;
  // The status prefixes of a message target ("@#channel": the channel's operators) when the
  // server announces none (STATUSMSG in reply 005).
  static constexpr auto defaultStatusPrefixes = "@%+~";

  static constexpr auto invalidDetailsText =
      "Check the IRC server, port, nickname and channel names.";
  static constexpr auto timedOutText = IRCConnection::timedOutText;
  static constexpr auto oversizedLineText = IRCConnection::oversizedLineText;
  static constexpr auto registrationFailedText = "IRC registration failed.";
  static constexpr auto notJoinedText =
      "Reconnect and join this IRC channel before sending. Your draft has been kept.";
  static constexpr auto tooLongText = "IRC messages must be one line and fit within 512 bytes. "
                                      "Shorten this message and try again.";
  // The composer sends text only: a line that starts with "/" and a letter reads as an IRC
  // command, which the user meant for the client rather than for the people in the chat. A line
  // that starts with the mark twice is text that starts with it once ("//usr/lib" says
  // "/usr/lib"), as IRC users write it.
  static constexpr QChar commandMark = u'/';
  static constexpr auto commandsUnsupportedText =
      "IRC commands are not supported. To send this line as text, start it with //. "
      "Your draft has been kept.";
  static constexpr auto invalidCommandText = "Invalid IRC command";
  static constexpr auto disconnectedText = IRCConnection::disconnectedText;
  // The capabilities asked for where the server offers them: its echo of each message taken
  // says "sent" without a PING, labels tie each answer to its line, and labelled answers of
  // more than one line come in batches.
  static constexpr auto echoCapability = "echo-message";
  static constexpr auto labelCapability = "labeled-response";
  static constexpr auto batchCapability = "batch";
  // The most batches of labelled answers open at once; a server that opens more has the rest's
  // lines settled as unlabelled answers.
  static constexpr qsizetype maximumOpenBatches = 1024;

  // The application passes the standard preferences store and no sender. connectTimeout is
  // shortened by tests only.
  explicit IRCSession(Preferences &defaults, CommandSender commandSender = {},
                      std::chrono::milliseconds connectTimeout = defaultConnectTimeout,
                      QObject *parent = nullptr);
  ~IRCSession() override;

  // TLS settings for the connection; tests use it to trust their own CA. Without it the
  // system's default configuration (and certificate checks) apply.
  void setSslConfiguration(const QSslConfiguration &configuration);

  State state() const { return state_; }
  QList<IRCRoom> rooms() const { return channels_.rooms(); }
  QList<Chat> chats() const;
  // The chats as published at the end of the last turn (what chatsChanged told of): the list,
  // the chat with this id, and the revision of the list with the ids changed since an earlier
  // one (none when that is no longer known).
  const QList<Chat> &publishedChats() const { return chats_.chats(); }
  const Chat *publishedChat(const QString &chatID) const { return chats_.chat(chatID); }
  quint64 chatsRevision() const { return chats_.revision(); }
  std::optional<QStringList> chatsChangedSince(quint64 revision) const {
    return chats_.changedSince(revision);
  }
  std::optional<QString> chatError() const { return chatError_; }
  std::optional<QString> newlyOpenedChatID() const { return newlyOpenedChatID_; }
  void setNewlyOpenedChatID(const std::optional<QString> &id);
  std::optional<QString> historyError() const { return historyError_; }
  bool historyWritable() const { return historyWritable_; }
  std::optional<QString> activeChatID() const { return activeChatID_; }
  void setActiveChatID(const std::optional<QString> &id) { activeChatID_ = id; }
  std::optional<Account> details() const { return details_; }
  QString nickname() const { return nickname_; }
  const QSet<QString> &joined() const { return channels_.joined(); }
  const QSet<QString> &suppressed() const { return channels_.suppressed(); }
  const QHash<QString, QStringList> &redirects() const { return channels_.redirects(); }
  const QHash<QString, QString> &topics() const { return channels_.topics(); }
  const QHash<QString, Conversation> &conversations() const { return conversations_; }
  // The account's key: base64 of "<server lower-cased>:<port>:<folded configured nickname>";
  // empty without an account.
  QString accountKey() const { return accountKey_; }
  QString chatID(const QString &conversationKey) const;
  // The key of the conversation with the channel or nickname, by the server's rule for names;
  // none when there is none. Keys never change: a conversation stored under the RFC 1459 form
  // while the server folds otherwise is found under that form when its own spelling names the
  // same person or channel by the server's rule, and a name whose folded form such a stored
  // conversation holds has a separate key (the folded name, a blank and the rule's name).
  std::optional<QString> conversationKey(const QString &name) const;
  // Whether the session is in the channel, by the server's rule for names.
  bool isIn(const QString &channel) const { return channels_.isIn(channel); }

  // Connects, re-reads the channel list of a live connection, or does nothing; without an
  // account the session becomes not configured. Every outcome shows in state, chatError and
  // historyError.
  void connect(const std::optional<Account> &account);
  // Drops the connection and the channel bookkeeping (never sends QUIT); with setOffline the
  // session also shows offline (not configured without an account) and publishes.
  void disconnect(bool setOffline);
  // After the computer slept: an online connection whose server does not answer within the
  // probe's wait fails (with IRCConnection::lostWhileAsleepText).
  void checkConnectionAfterWake();
  static constexpr std::chrono::milliseconds defaultWakeProbeWait{15000};
  void setWakeProbeWait(std::chrono::milliseconds wait) { wakeProbeWait_ = wait; }
  // How long a silent server is left before it is probed, and how long the probe waits before
  // the connection fails ("Disconnected"); shortened by tests.
  void setKeepAlive(std::chrono::milliseconds quiet, std::chrono::milliseconds wait) {
    connection_.setKeepAlive(quiet, wait);
  }

  // Received bytes: every complete line is handled in order.
  void consume(const QByteArray &bytes);
  // One received line without CR LF.
  void handleLine(const QString &text);

  // Conversations, for the connection manager and the window.
  std::optional<QString> key(const std::optional<QString> &chatID) const;
  std::optional<QString> channel(const QString &chatID) const;
  // The conversation with the channel or nickname, made when there is none; its key.
  QString ensureConversation(const QString &name);
  bool sendText(const QString &text, const QString &chatID);
  void saveDraft(const QString &text, const QString &chatID);
  void setChatFlag(const QString &flag, bool value, const QString &chatID);
  QStringList autoJoinChannels(const QString &chatID) const;
  void deleteChat(const QString &chatID);
  // The chat became the active one: its unread count and unread mark go (no publish).
  void clearUnreadMarks(const QString &conversationKey);
  // Publishes the chats of the conversations changed so far at the end of this turn (as after
  // clearUnreadMarks) and marks the history for saving (see HistorySavePace: at the end of this
  // turn, or later while a burst goes on).
  void publish();
  // Writes the history now when a save is due.
  void saveHistory();

signals:
  void stateChanged();
  void roomsChanged();
  void chatsChanged();
  void chatErrorChanged();
  void newlyOpenedChatIDChanged();
  void historyErrorChanged();

private:
  // The save itself; the size of what it stored.
  qsizetype writeHistory();

  // One received line as the handlers see it.
  struct Received {
    const IRCLine &line;
    QString sender; // the prefix up to "!": a nickname or a server's name
    bool own;       // the sender is this session's nickname
    // The label of the line of this session's it answers: its own, or its batch's.
    std::optional<QString> label;
  };
  using Handler = void (IRCSession::*)(const Received &);
  struct CommandRow {
    Handler handler;
    qsizetype minimumParameters; // fewer, and the line changes nothing
  };
  // Command word or reply number to its handler.
  static const QHash<QString, CommandRow> &commandTable();

  void setState(const State &state);
  // Rooms changed in the channel state: tell the window when they did.
  void roomsUpdated(bool changed);
  // Forgets the published chats and every chat built (the conversations went).
  void clearChats();
  void setChatError(const std::optional<QString> &error);
  void setHistoryError(const std::optional<QString> &error);
  void setDetails(const std::optional<Account> &account);
  // The store of the current account key; it keeps what it wrote, so saving encodes only
  // what changed.
  IRCHistoryStore &history();

  void fullConnect(const Account &account);
  void resynchroniseChannels(const Account &account);
  void fail(const QString &sentence);

  // A command at the pace of the connection; the target (folded) names what the server may
  // refuse it for.
  void send(const QString &command, CommandCompletion completion = {}, const QString &target = {});
  // An answer the server waits for, ahead of the commands waiting for the pace.
  void sendNow(const QString &command);
  void registerAccount();
  // Joins the channels in comma lists, each line within the longest line.
  void join(const QStringList &channels);
  void part(const QString &channel);

  // Command handling, one handler per row of the command table.
  void handlePing(const Received &received);
  // Capability negotiation at registration: the list the server offers, what it granted.
  void handleCapability(const Received &received);
  // Batches of labelled answers, and the acknowledgement of a line that has none.
  void handleBatch(const Received &received);
  void handleAcknowledgement(const Received &received);
  void handleWelcome(const Received &received);
  void handleISupport(const Received &received);
  // What one feature of reply 005 sets: its value ("" when it has none), or none when the
  // server withdraws it ("-TOKEN"), which brings back the default.
  void applyMemberPrefixes(std::optional<QStringView> value);
  void applyStatusPrefixes(std::optional<QStringView> value);
  void applyCaseMapping(std::optional<QStringView> value);
  void handleJoin(const Received &received);
  void handleNames(const Received &received);
  void handleNamesEnd(const Received &received);
  void handleTopicReply(const Received &received);
  void handleTopicChange(const Received &received);
  void handleNoTopic(const Received &received);
  void handlePart(const Received &received);
  void handleKick(const Received &received);
  void handleQuit(const Received &received);
  void handleNick(const Received &received);
  void handleMessage(const Received &received);
  void handleMode(const Received &received);
  void handleForward(const Received &received);
  void handleRefusedRequest(const Received &received);
  // A refusal of a message (or, for the numerics servers also use for joins, of a join).
  void handleRefusedMessage(const Received &received);
  void handleServerNote(const Received &received);
  void handleRefusedJoin(const Received &received);
  void handleRegistrationRefused(const Received &received);
  void setTopic(const QString &channel, const QString &topic);

  // Publishing at the end of the turn: every chat (what each shows of the session changed: its
  // state, its account), the chats of the channel's conversation, or of every joined channel
  // (whose member counts changed), besides the conversations marked changed.
  void publishAll();
  void publishChannel(const QString &channel);
  void publishJoinedChannels();
  void scheduleTurnEnd();
  // The end of the turn: the changed chats are published, chatsChanged is told, the history
  // saved.
  void endTurn();
  // Tells the history's encoder what changed since it was last told; every turn's end and
  // every save do.
  void handOverChanges();
  // Brings the published list up to date with what was published so far.
  void refreshChats() const;
  // Encodes the next slice of the loaded history; schedules the one after while some remain.
  void encodeSlice();

  // Conversations and members.
  bool isJoined(const QString &channel) const;
  // The conversation under the key, for a change to its stored content: to its messages from
  // `firstMessage` on (none given: messages added at the end, or none changed).
  Conversation &editConversation(const QString &key,
                                 std::optional<qsizetype> firstMessage = std::nullopt);
  // The key of the conversation with the channel or nickname, made in the spelling given when
  // there is none.
  QString ensureConversationKey(const QString &name);
  // The key of a name whose folded form is held by another name's stored conversation: no
  // name holds a blank, so it can be no other conversation's.
  QString separateKey(const QString &folded) const;
  QString append(const QString &text, const QString &nickname, const QString &channel,
                 bool outgoing, MessageDeliveryState delivery);
  // The outcome of a sent message; `index` is where it was stored (where it is looked for
  // first).
  void completeSend(const QString &accountKey, const QString &key, const QString &messageID,
                    qsizetype index, const std::optional<QString> &error);
  IRCChatContext chatContext(const QString &key, const Conversation &conversation) const;

  State state_;
  std::optional<QString> chatError_;
  std::optional<QString> newlyOpenedChatID_;
  IRCConnection connection_; // also a QObject child of the session, gone before the others
  std::optional<Account> details_;
  QString accountKey_;
  mutable QHash<QString, QString> chatIDs_; // conversation key to chat id, for this account key
  QString nickname_;
  IRCChannelState channels_;
  std::chrono::milliseconds wakeProbeWait_ = defaultWakeProbeWait;
  IRCMemberPrefixes memberPrefixes_; // as the server announced them
  QString statusPrefixes_ = QString::fromLatin1(defaultStatusPrefixes); // likewise
  QSet<QString> offered_; // the capabilities asked for that the server offers
  struct LabelledBatch {
    QString label;
    bool answers; // the batch holds the labelled line's answers (not a batch nested in them)
  };
  QHash<QString, LabelledBatch> labelledBatches_; // open, by reference
  const QString serverConversation_ = QString::fromLatin1(serverConversationKey);
  std::optional<QString> activeChatID_;
  Preferences &defaults_;
  CommandSender commandSender_;
  std::optional<QString> historyError_;
  bool historyWritable_ = true;
  QHash<QString, Conversation> conversations_;
  // The published chats are brought up to date when read, so they are mutable.
  mutable IRCChatPublisher chats_;
  mutable bool refreshDue_ = false; // published since chats_ was brought up to date
  bool chatsDue_ = false;           // published since chatsChanged was last emitted
  std::optional<IRCHistoryStore> history_;
  HistorySavePace savePace_;  // when what was published is saved
  ChangedMessages unencoded_; // conversations changed since the end of the last turn
  // Encodes a just-loaded history one slice per event-loop turn, so that neither its
  // write-back nor any one turn encodes all of it.
  QTimer encodeSlices_;
  StartupHoldWait startWait_; // the slices wait for the start's hold to end
  // Publishing at the end of this event-loop turn: posted, so that it comes before what the
  // signals of this turn posted to listeners.
  bool turnEndPosted_ = false;
};
