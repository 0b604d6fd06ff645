#pragma once

#include "core/ChatModel.h"
#include "irc/IRCChannelState.h"
#include "irc/IRCChatCache.h"
#include "irc/IRCCredentialStore.h"
#include "irc/IRCHistoryStore.h"
#include "irc/IRCLine.h"
#include "irc/IRCLineBuffer.h"
#include "irc/IRCMemberPrefixes.h"
#include "irc/IRCRoom.h"

#include <QAbstractSocket>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>

class Preferences;
class QTcpSocket;

// The client of one IRC server account: its connection (plain TCP or TLS), the lines on it,
// the channels, members and topics the server reports, and the account's conversations,
// published as chats and saved as the account's history.
//
// Publishing rebuilds only the chats that changed, and marks the history for saving: it is
// written once per event-loop turn, however many lines that turn brought, and at once where
// order matters (connecting, deleting a chat, disconnecting, destruction, quitting).
//
// Everything runs on the main thread. Every socket event is checked against the connection the
// session currently holds, so events of a cancelled or replaced connection change nothing.
// The session never reconnects by itself: after a failure, a time-out or a close by the server
// it waits for the next connect().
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

  static constexpr auto invalidDetailsText =
      "Check the IRC server, port, nickname and channel names.";
  static constexpr auto timedOutText =
      "IRC connection timed out. Check the server and port in Options.";
  static constexpr auto oversizedLineText = "The IRC server sent an oversized line.";
  static constexpr auto registrationFailedText = "IRC registration failed.";
  static constexpr auto notJoinedText =
      "Reconnect and join this IRC channel before sending. Your draft has been kept.";
  static constexpr auto tooLongText = "IRC messages must be one line and fit within 512 bytes. "
                                      "Shorten this message and try again.";
  static constexpr auto invalidCommandText = "Invalid IRC command";
  static constexpr auto disconnectedText = "Disconnected";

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
  QList<Chat> chats() const { return chats_; }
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

  // Connects, re-reads the channel list of a live connection, or does nothing; without an
  // account the session becomes not configured. Every outcome shows in state, chatError and
  // historyError.
  void connect(const std::optional<Account> &account);
  // Drops the connection and the channel bookkeeping (never sends QUIT); with setOffline the
  // session also shows offline (not configured without an account) and publishes.
  void disconnect(bool setOffline);

  // Received bytes: every complete line is handled in order.
  void consume(const QByteArray &bytes);
  // One received line without CR LF.
  void handleLine(const QString &text);

  // Conversations, for the connection manager and the window.
  std::optional<QString> key(const std::optional<QString> &chatID) const;
  std::optional<QString> channel(const QString &chatID) const;
  void ensureConversation(const QString &name);
  bool sendText(const QString &text, const QString &chatID);
  void saveDraft(const QString &text, const QString &chatID);
  void setChatFlag(const QString &flag, bool value, const QString &chatID);
  QStringList autoJoinChannels(const QString &chatID) const;
  void deleteChat(const QString &chatID);
  // The chat became the active one: its unread count and unread mark go (no publish).
  void clearUnreadMarks(const QString &conversationKey);
  // Rebuilds the chats that changed and marks the history for saving in this turn.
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
  void setState(const State &state);
  // Rooms changed in the channel state: tell the window when they did.
  void roomsUpdated(bool changed);
  void setChats(const QList<Chat> &chats);
  void setChatError(const std::optional<QString> &error);
  void setHistoryError(const std::optional<QString> &error);
  void setDetails(const std::optional<Account> &account);

  void fullConnect(const Account &account);
  void resynchroniseChannels(const Account &account);
  void openConnection();
  void startConnecting(QTcpSocket *socket);
  void fail(const QString &sentence);

  // Socket events, each for the connection it came from.
  void onEstablished(QTcpSocket *socket);
  void onReady(QTcpSocket *socket);
  void onReadable(QTcpSocket *socket);
  void onSocketError(QTcpSocket *socket, QAbstractSocket::SocketError error);
  void onClosed(QTcpSocket *socket);
  void onBytesWritten(QTcpSocket *socket, qint64 count);
  void onTimeout();
  void onRetry();
  bool drain(QTcpSocket *socket);
  bool isReady(QTcpSocket *socket) const;
  void dropPendingWrites(const QString &reason);

  void send(const QString &command, CommandCompletion completion = {});
  void registerAccount();
  void part(const QString &channel);

  // Command handling.
  void handleWelcome(const IRCLine &line);
  void handleISupport(const IRCLine &line);
  void handleJoin(const IRCLine &line, const QString &sender, bool own);
  void handleNames(const IRCLine &line);
  void handleTopic(const QString &channel, const QString &topic);
  void handlePart(const IRCLine &line, const QString &sender, bool own);
  void handleKick(const IRCLine &line);
  void handleQuit(const QString &sender);
  void handleNick(const IRCLine &line, const QString &sender, bool own);
  void handleMessage(const IRCLine &line, const QString &sender);
  void handleForward(const IRCLine &line);
  void handleRefusedRequest(const IRCLine &line);
  void handleRefusedJoin(const IRCLine &line);

  // Conversations and members.
  bool isJoined(const QString &channel) const;
  // The conversation under the key, for a change to its stored content.
  Conversation &editConversation(const QString &key);
  Conversation &ensureConversationRecord(const QString &name);
  QString append(const QString &text, const QString &nickname, const QString &channel,
                 bool outgoing, MessageDeliveryState delivery);
  void completeSend(const QString &accountKey, const QString &key, const QString &messageID,
                    const std::optional<QString> &error);
  IRCChatContext chatContext(const QString &key, const Conversation &conversation) const;
  // The store of the current account key; it keeps what it wrote, so saving encodes only
  // what changed.
  IRCHistoryStore &history();

  State state_;
  QList<Chat> chats_;
  std::optional<QString> chatError_;
  std::optional<QString> newlyOpenedChatID_;
  QPointer<QTcpSocket> connection_;
  bool established_ = false; // the current connection reached the server
  IRCLineBuffer receiveBuffer_;
  std::optional<Account> details_;
  QString accountKey_;
  mutable QHash<QString, QString> chatIDs_; // conversation key to chat id, for this account key
  QString nickname_;
  IRCChannelState channels_;
  const QString serverConversation_ = QString::fromLatin1(serverConversationKey);
  IRCMemberPrefixes memberPrefixes_; // as the server announced them
  std::optional<QString> activeChatID_;
  QTimer timeout_;
  QPointer<QTcpSocket> timeoutConnection_;
  QTimer retry_;
  Preferences &defaults_;
  CommandSender commandSender_;
  std::optional<QString> historyError_;
  bool historyWritable_ = true;
  QHash<QString, Conversation> conversations_;
  IRCChatCache chatCache_;
  std::optional<IRCHistoryStore> history_;
  bool historyDue_ = false; // published since the last save
  QTimer saveTimer_;        // the save at the end of this event-loop turn
  std::optional<QSslConfiguration> sslConfiguration_;

  // Completions of lines written to the connection, by the running byte count at which each
  // line has left the socket.
  struct PendingWrite {
    qint64 end;
    CommandCompletion completion;
  };
  std::deque<PendingWrite> pendingWrites_;
  qint64 bytesQueued_ = 0;
  qint64 bytesWritten_ = 0;
};
