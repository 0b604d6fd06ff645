#pragma once

#include "jabber/JabberAccount.h"
#include "jabber/JabberConversations.h"
#include "jabber/JabberMessages.h"
#include "jabber/JabberPendingRequests.h"
#include "jabber/JabberTransport.h"
#include "xmpp/XmlElement.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class BootClockTimer;
class Preferences;
class SystemWakeMonitor;

// The durations of the Jabber session, which a test shortens; the application keeps these.
struct JabberSessionTiming {
  std::chrono::milliseconds requestTimeout = JabberPendingRequests::defaultTimeout;
  std::chrono::milliseconds connectionWatch{40000};
  // How long one second of the reconnect back-off lasts.
  std::chrono::milliseconds backoffSecond{1000};
};

// The long-lived model of the Jabber client: one account at a time, connected through a
// transport made for each attempt. It owns the connection's life (state, the 40 s watch over
// an attempt, reconnecting with a growing back-off), the stanzas it reads and answers itself
// (iq replies, ping, refusals), the open requests and tracked sends, and the conversations
// (JabberConversations), which it tells the account and drives.
//
// Each attempt has a generation token; events, watches and retries of an earlier attempt find
// another token and change nothing. Waits run on the boot clock, which keeps counting while
// the computer sleeps.
class JabberSession : public QObject {
  Q_OBJECT
  Q_PROPERTY(State state READ state NOTIFY stateChanged)
  Q_PROPERTY(bool rosterLoaded READ rosterLoaded NOTIFY rosterLoadedChanged)
  // The conversations' published values, passed on.
  Q_PROPERTY(QList<Chat> chats READ chats NOTIFY chatsChanged)
  Q_PROPERTY(std::optional<QString> newlyOpenedChatID READ newlyOpenedChatID NOTIFY
                 newlyOpenedChatIDChanged)
  Q_PROPERTY(std::optional<QString> chatError READ chatError NOTIFY chatErrorChanged)
  Q_PROPERTY(std::optional<QString> historyError READ historyError NOTIFY historyErrorChanged)

public:
  struct State {
    enum class Kind { failed, notConfigured, readyToConnect, connecting, connected };
    Kind kind = Kind::notConfigured;
    QString failure; // the sentence of a failed state
    static State failed(const QString &sentence) { return {Kind::failed, sentence}; }
    static State notConfigured() { return {Kind::notConfigured, {}}; }
    static State connecting() { return {Kind::connecting, {}}; }
    static State connected() { return {Kind::connected, {}}; }
    bool operator==(const State &other) const {
      return kind == other.kind && (kind != Kind::failed || failure == other.failure);
    }
  };

  using Timing = JabberSessionTiming;
  using TransportFactory = std::function<std::unique_ptr<JabberTransport>()>;

  static constexpr auto invalidAccountText = "Check your Jabber account in Options.";
  static constexpr auto timedOutText =
      "Jabber connection timed out. Check the server and port in Options.";
  static constexpr auto disconnectedText = "Jabber disconnected. Reconnect and try again.";
  static constexpr auto initialPresence = "<presence><priority>0</priority></presence>";
  static constexpr int firstRetryDelay = 5;
  static constexpr int longestRetryDelay = 60;

  // The application passes the standard preferences store, a factory of XMPPJabberTransport
  // and the wake monitor, on whose woke() the session reconnects.
  JabberSession(Preferences &defaults, TransportFactory transportFactory,
                SystemWakeMonitor *wakeMonitor = nullptr, Timing timing = {},
                QObject *parent = nullptr);
  ~JabberSession() override;

  State state() const { return state_; }
  bool rosterLoaded() const { return rosterLoaded_; }
  const QList<Chat> &chats() const { return conversations_.chats(); }
  const std::optional<QString> &newlyOpenedChatID() const {
    return conversations_.newlyOpenedChatID();
  }
  const std::optional<QString> &chatError() const { return conversations_.chatError(); }
  const std::optional<QString> &historyError() const { return conversations_.historyError(); }
  // The account of the current or latest attempt, as it was given.
  const std::optional<JabberAccount> &account() const { return account_; }
  // The address (as stored) whose roster the session loaded; nothing until it was loaded for
  // an address. The conversations keep the same for their history (historyLoadedFor()).
  const std::optional<QString> &loadedAddress() const { return loadedAddress_; }
  // The chats, their history and what the window does to them.
  JabberConversations &conversations() { return conversations_; }
  const JabberConversations &conversations() const { return conversations_; }
  bool sendText(const QString &text, const QString &chatID) {
    return messages_.sendText(text, chatID);
  }
  // Seconds the next retry waits.
  int retryDelay() const { return retryDelay_; }
  bool retryScheduled() const;
  const JabberPendingRequests &pendingRequests() const { return pending_; }
  Preferences &defaults() const { return defaults_; }

  // Connects with the account, or becomes not configured without one. The same account while
  // connecting or connected changes nothing.
  void connect(const std::optional<JabberAccount> &account);
  // A new attempt with the current account, unless there is none or one is running.
  void reconnect();

  // One stanza the transport received.
  void receive(const QString &xml);

  // Sends an iq request to the account's own server; the completion receives its reply or
  // the reason it failed.
  void sendIQ(const QString &type, const XmlElement &child, JabberCompletion completion);
  // Sends a presence or message stanza that carries an id; the completion receives an element
  // named "sent" once the stream wrote it, or the reason it failed.
  void sendTracked(const XmlElement &stanza, JabberCompletion completion);

  // A new stanza id: a UUID in upper-case canonical form.
  static QString newStanzaID();
  // An element whose default namespace is ns.
  static XmlElement namespacedElement(const QString &name, const QString &ns);
  // The first direct child "query" in the roster namespace, or null.
  static const XmlElement *rosterQuery(const XmlElement &element);
  // The failure text of an iq error reply.
  static QString errorReplyText(const XmlElement &iq);

signals:
  void stateChanged();
  void rosterLoadedChanged();
  void chatsChanged();
  void newlyOpenedChatIDChanged();
  void chatErrorChanged();
  void historyErrorChanged();

private:
  void setState(const State &state);
  void setRosterLoaded(bool loaded);

  void stopConnection();
  void handle(const JabberTransportEvent &event);
  void connectionFailed(const QString &message, bool retry);
  void dropTransport();

  void receiveIQ(const XmlElement &iq);
  bool fromOwnServer(const std::optional<QString> &from) const;
  bool fromOwnAccount(const QString &from) const;
  void replyIQ(const XmlElement &request, bool error);
  void sendXml(const XmlElement &stanza);

  // Hooks of the roster and presence code.
  void loadRequests();
  void loadContacts();
  void refreshRoster();
  void applyRosterPush(const XmlElement &query);
  void handlePresence(const XmlElement &presence);
  void contactsWentOffline();
  // The hook of the chat messages.
  void handleMessage(const XmlElement &message);
  // The account's address changed: what belonged to the old one goes.
  void forgetAccountData();

  Preferences &defaults_;
  TransportFactory transportFactory_;
  Timing timing_;
  State state_;
  bool rosterLoaded_ = false;
  std::optional<JabberAccount> account_;
  std::optional<QString> loadedAddress_;
  QUuid generation_ = QUuid::createUuid();
  std::unique_ptr<JabberTransport> transport_;
  BootClockTimer *connectionWatch_;
  BootClockTimer *retryTimer_;
  QUuid watchGeneration_;
  QUuid retryGeneration_;
  int retryDelay_ = firstRetryDelay;
  JabberPendingRequests pending_;
  JabberConversations conversations_;
  JabberMessages messages_{conversations_, JabberMessages::seamsOf(*this)};
};
