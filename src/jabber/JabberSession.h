#pragma once

#include "jabber/JabberAccount.h"
#include "jabber/JabberContactAdditions.h"
#include "jabber/JabberConversations.h"
#include "jabber/JabberHeldMessages.h"
#include "jabber/JabberMessages.h"
#include "jabber/JabberPendingRequests.h"
#include "jabber/JabberRoster.h"
#include "jabber/JabberTransport.h"
#include "xmpp/XmlElement.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BootClockTimer;
class Preferences;
class SystemWakeMonitor;

// The durations of the Jabber session, which a test shortens; the application keeps these.
struct JabberSessionTiming {
  std::chrono::milliseconds requestTimeout = JabberPendingRequests::defaultTimeout;
  std::chrono::milliseconds connectionWatch{40000};
  // How long one second of the reconnect back-off lasts.
  std::chrono::milliseconds backoffSecond{1000};
  // How long a connection must stand before the back-off starts over.
  std::chrono::milliseconds stableConnection{60000};
};

// The long-lived model of the Jabber client: one account at a time, connected through a
// transport made for each attempt. It owns the connection's life (state, the 40 s watch over
// an attempt, reconnecting with a growing back-off that starts over once a connection stood a
// minute), the stanzas it reads and answers itself
// (iq replies, ping, refusals), the open requests and tracked sends, and the conversations
// (JabberConversations), which it tells the account and drives, the roster (JabberRoster) with
// the user's changes to it (JabberContactAdditions), and the chat messages (JabberMessages). It
// passes on what these publish; every publication of the chats shows the roster as it is then.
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
  // The roster's and the additions' published values, passed on.
  Q_PROPERTY(QList<JabberContact> contacts READ contacts NOTIFY contactsChanged)
  Q_PROPERTY(QList<JabberSubscriptionRequest> requests READ requests NOTIFY requestsChanged)
  Q_PROPERTY(std::optional<QString> requestError READ requestError NOTIFY requestErrorChanged)
  Q_PROPERTY(bool addingContact READ addingContact NOTIFY addingContactChanged)
  Q_PROPERTY(std::optional<QString> contactError READ contactError NOTIFY contactErrorChanged)
  Q_PROPERTY(std::optional<QString> lastAddedJID READ lastAddedJID NOTIFY lastAddedJIDChanged)
  Q_PROPERTY(QSet<QString> respondingJIDs READ respondingJIDs NOTIFY respondingJIDsChanged)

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
  bool rosterLoaded() const { return roster_.rosterLoaded(); }
  const QList<JabberContact> &contacts() const { return roster_.contacts(); }
  const QList<JabberSubscriptionRequest> &requests() const { return roster_.requests(); }
  const std::optional<QString> &requestError() const { return roster_.requestError(); }
  bool addingContact() const { return additions_.addingContact(); }
  const std::optional<QString> &contactError() const { return additions_.contactError(); }
  const std::optional<QString> &lastAddedJID() const { return additions_.lastAddedJID(); }
  const QSet<QString> &respondingJIDs() const { return additions_.respondingJIDs(); }
  const QList<Chat> &chats() const { return conversations_.chats(); }
  // Taken anew by every change of chats().
  quint64 chatsRevision() const { return conversations_.chatsRevision(); }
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
  const JabberRoster &roster() const { return roster_; }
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
  // After the computer slept the stream usually still believes it is connected while its
  // socket is long dead: a new attempt with the current account whatever the state.
  void reconnectAfterWake();

  // What the window does to the roster and the chats.
  // Asks the server for the whole roster again; nothing unless connected.
  void refreshRoster();
  // The address and the name as typed; see lastAddedJID() and contactError().
  void addContact(const QString &jid, const QString &name);
  // Confirms (accept) or denies the subscription request of this bare address.
  void respond(const QString &jid, bool accept);
  // Clears the outcome of the last addition (its address and error) when the sheet shows.
  void clearAddOutcome();
  // Opens (or moves to the top) the chat with the address; its chat id, or none when the
  // address is not one.
  std::optional<QString> openChat(const QString &address);
  // The chat in front, whose incoming messages are read as they come; none when no Jabber chat
  // is. Making a chat active reads its unread messages.
  void setActiveChat(const std::optional<QString> &chatID);
  // Sends the text to the chat's contact: true when it was stored and handed to the stream;
  // otherwise chatError() says why, if anything.
  bool sendText(const QString &text, const QString &chatID);

  // One stanza the transport received.
  void receive(const XmlElement &stanza);
  // The same from its XML text; text that is not one well-formed element is dropped.
  void receive(const QString &xml);

  // Sends an iq request to the account's own server; the completion receives its reply or
  // the reason it failed.
  void sendIQ(const QString &type, const XmlElement &child, JabberCompletion completion);
  // Sends a presence or message stanza that carries an id; the completion receives an element
  // named "sent" once the server confirmed it has it, or the reason it failed.
  void sendTracked(const XmlElement &stanza, JabberCompletion completion);
  // The most bytes one stanza may take on the current connection (JabberTransport).
  qint64 stanzaByteLimit() const;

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
  void contactsChanged();
  void requestsChanged();
  void requestErrorChanged();
  void addingContactChanged();
  void contactErrorChanged();
  void lastAddedJIDChanged();
  void respondingJIDsChanged();

private:
  void setState(const State &state);
  JabberRosterLink rosterLink();
  void forwardPublishedValues();

  void stopConnection();
  void leaveAtQuit();
  void handle(const JabberTransportEvent &event);
  void connectionFailed(const QString &message, bool retry);
  // The transport leaves: its close is written out and what its stream read still handed on,
  // while the session keeps it (leaving_).
  void dropTransport();
  // What a transport that no longer serves the session still hands on, for the account it
  // served.
  std::function<void(const JabberTransportEvent &)> afterEndReceiver();
  void receiveAfterEnd(const XmlElement &stanza, const std::optional<QString> &address);
  // Hands on at once what the leaving transports still hold: before the account they served
  // goes.
  void handOnLeavingNow();
  struct LeavingTransport;
  void transportLeft(LeavingTransport *leaving);

  void receiveIQ(const XmlElement &iq);
  bool fromOwnServer(const std::optional<QString> &from) const;
  bool fromOwnAccount(const QString &from) const;
  void replyIQ(const XmlElement &request, bool error);
  void sendXml(const XmlElement &stanza);

  // Hooks of the roster and presence code.
  void loadRequests();
  void loadContacts();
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
  std::optional<JabberAccount> account_;
  std::optional<QString> loadedAddress_;
  QUuid generation_ = QUuid::createUuid();
  std::unique_ptr<JabberTransport> transport_;
  struct LeavingTransport {
    std::unique_ptr<JabberTransport> transport;
    bool over = false;
    // The quit waits for its end (QuitDrain); empty until the quit began.
    std::function<void()> quitWaitEnded;
  };
  std::vector<std::unique_ptr<LeavingTransport>> leaving_;
  BootClockTimer *connectionWatch_;
  BootClockTimer *retryTimer_;
  BootClockTimer *stableWatch_;
  QUuid watchGeneration_;
  QUuid stableGeneration_;
  QUuid retryGeneration_;
  int retryDelay_ = firstRetryDelay;
  JabberPendingRequests pending_;
  JabberConversations conversations_;
  JabberRoster roster_;
  JabberContactAdditions additions_;
  JabberMessages messages_{conversations_, JabberMessages::seamsOf(*this)};
  // What ended connections handed on, and the live connection's messages behind it.
  JabberHeldMessages held_{[this](const QString &address) {
                             return conversations_.accountAddress() == address &&
                                    conversations_.historyLoadedFor() == address;
                           },
                           [this](const XmlElement &message) { handleMessage(message); }};
};
