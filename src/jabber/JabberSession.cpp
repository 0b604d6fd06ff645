#include "jabber/JabberSession.h"

#include "jabber/JabberAddress.h"
#include "jabber/JabberXml.h"
#include "platform/BootClockTimer.h"
#include "platform/QuitDrain.h"
#include "platform/SystemWakeMonitor.h"
#include "xmpp/XmppStringprep.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace {

const QString kJabberRosterNs = QStringLiteral("jabber:iq:roster");
const QString kJabberPingNs = QStringLiteral("urn:xmpp:ping");
const QString kJabberStanzaErrorNs = QStringLiteral("urn:ietf:params:xml:ns:xmpp-stanzas");
const QString kJabberRejectedDetail = QStringLiteral("request rejected");

bool jabberAccountIsValid(const JabberAccount &account) {
  return JabberAddress::normalized(account.jid, false).has_value() && account.port >= 1 &&
         account.port <= 65535 && !account.password.isEmpty();
}

} // namespace

JabberSession::JabberSession(Preferences &defaults, TransportFactory transportFactory,
                             SystemWakeMonitor *wakeMonitor, Timing timing, QObject *parent)
    : QObject(parent), defaults_(defaults), transportFactory_(std::move(transportFactory)),
      timing_(timing), connectionWatch_(new BootClockTimer(this)),
      retryTimer_(new BootClockTimer(this)), stableWatch_(new BootClockTimer(this)),
      pending_(timing.requestTimeout), conversations_(defaults), roster_(defaults, rosterLink()),
      additions_(roster_) {
  forwardPublishedValues();
  // A deleted conversation's messages wait for no acknowledgement any more.
  conversations_.setDeletedMessagesHandler([this](const QStringList &messageIDs) {
    pending_.forget(messageIDs, JabberPendingRequests::Table::sends);
  });
  QObject::connect(connectionWatch_, &BootClockTimer::timeout, this, [this] {
    if (watchGeneration_ == generation_ && state_.kind == State::Kind::connecting)
      connectionFailed(QLatin1String(timedOutText), true);
  });
  QObject::connect(stableWatch_, &BootClockTimer::timeout, this, [this] {
    if (stableGeneration_ == generation_ && state_.kind == State::Kind::connected)
      retryDelay_ = firstRetryDelay;
  });
  QObject::connect(retryTimer_, &BootClockTimer::timeout, this, [this] {
    if (retryGeneration_ == generation_)
      reconnect();
  });
  if (wakeMonitor)
    QObject::connect(wakeMonitor, &SystemWakeMonitor::woke, this,
                     &JabberSession::reconnectAfterWake);
  // After the conversations' own save at quit, which was connected first.
  if (QCoreApplication *application = QCoreApplication::instance())
    QObject::connect(application, &QCoreApplication::aboutToQuit, this,
                     &JabberSession::leaveAtQuit);
}

JabberRosterLink JabberSession::rosterLink() {
  return {
      [this] { return state_.kind == State::Kind::connected; },
      [this]() -> std::optional<QString> {
        return account_ ? std::optional<QString>(account_->jid) : std::nullopt;
      },
      [this](const QString &type, const XmlElement &child, JabberCompletion completion) {
        sendIQ(type, child, std::move(completion));
      },
      [this](const XmlElement &stanza, JabberCompletion completion) {
        sendTracked(stanza, std::move(completion));
      },
      [this] { conversations_.publishChatsLater(); },
  };
}

void JabberSession::forwardPublishedValues() {
  QObject::connect(&conversations_, &JabberConversations::chatsChanged, this,
                   &JabberSession::chatsChanged);
  QObject::connect(&conversations_, &JabberConversations::newlyOpenedChatIDChanged, this,
                   &JabberSession::newlyOpenedChatIDChanged);
  QObject::connect(&conversations_, &JabberConversations::chatErrorChanged, this,
                   &JabberSession::chatErrorChanged);
  QObject::connect(&conversations_, &JabberConversations::historyErrorChanged, this,
                   &JabberSession::historyErrorChanged);
  // Every publication of the chats, whoever asks for it (the roster, the messages, the
  // window), shows the roster as it is now: each chat looks its contact up as it is built.
  conversations_.setContactLookup([this](const QString &jid) { return roster_.chatContact(jid); });
  QObject::connect(&roster_, &JabberRoster::chatContactsChanged, this,
                   [this] { conversations_.markContactsChanged(); });
  QObject::connect(&roster_, &JabberRoster::chatContactChanged, this,
                   [this](const QString &jid) { conversations_.markContactChanged(jid); });
  QObject::connect(&roster_, &JabberRoster::contactsChanged, this, &JabberSession::contactsChanged);
  QObject::connect(&roster_, &JabberRoster::requestsChanged, this, &JabberSession::requestsChanged);
  QObject::connect(&roster_, &JabberRoster::rosterLoadedChanged, this,
                   &JabberSession::rosterLoadedChanged);
  QObject::connect(&roster_, &JabberRoster::requestErrorChanged, this,
                   &JabberSession::requestErrorChanged);
  QObject::connect(&additions_, &JabberContactAdditions::addingContactChanged, this,
                   &JabberSession::addingContactChanged);
  QObject::connect(&additions_, &JabberContactAdditions::contactErrorChanged, this,
                   &JabberSession::contactErrorChanged);
  QObject::connect(&additions_, &JabberContactAdditions::lastAddedJIDChanged, this,
                   &JabberSession::lastAddedJIDChanged);
  QObject::connect(&additions_, &JabberContactAdditions::respondingJIDsChanged, this,
                   &JabberSession::respondingJIDsChanged);
}

JabberSession::~JabberSession() {
  // The transports go with the session and may still be heard from while they close.
  if (transport_)
    transport_->onEvent = nullptr;
  for (const std::unique_ptr<LeavingTransport> &leaving : leaving_)
    leaving->transport->onEvent = nullptr;
}

void JabberSession::setState(const State &state) {
  state_ = state;
  emit stateChanged();
}

bool JabberSession::retryScheduled() const {
  return retryTimer_->isActive();
}

void JabberSession::connect(const std::optional<JabberAccount> &account) {
  const bool running =
      state_.kind == State::Kind::connected || state_.kind == State::Kind::connecting;
  if (account == account_ && running)
    return;
  // The address as stored names the history and the chat ids, so it is compared as stored.
  const bool sameAddress =
      account.has_value() == account_.has_value() && (!account || account->jid == account_->jid);
  stopConnection();
  // What the last connection read belongs to the account it served, while its chats are here.
  if (!sameAddress)
    handOnLeavingNow();
  account_ = account;
  conversations_.setAccountAddress(account ? std::optional<QString>(account->jid) : std::nullopt);
  if (!sameAddress)
    forgetAccountData();
  if (!account) {
    setState(State::notConfigured());
    return;
  }
  if (!jabberAccountIsValid(*account)) {
    setState(State::failed(QLatin1String(invalidAccountText)));
    return;
  }

  loadRequests();
  // Loaded whenever the address differs from the one loaded, not only when it changed: an
  // address whose first connect was refused as invalid was never loaded.
  if (loadedAddress_ != account->jid) {
    loadContacts();
    loadedAddress_ = account->jid;
  }
  if (conversations_.historyLoadedFor() != account->jid)
    conversations_.loadConversations();
  if (conversations_.historyLoadedFor() == account->jid)
    held_.release(account->jid);
  setState(State::connecting());
  roster_.attemptStarted();

  const QUuid token = generation_;
  transport_ = transportFactory_();
  QPointer<JabberSession> self(this);
  transport_->onEvent = [self, token](const JabberTransportEvent &event) {
    if (self && self->generation_ == token)
      self->handle(event);
  };
  if (const std::optional<JabberError> error = transport_->connect(*account)) {
    connectionFailed(error->message, true);
    return;
  }
  watchGeneration_ = token;
  connectionWatch_->start(timing_.connectionWatch);
}

void JabberSession::reconnect() {
  if (!account_)
    return;
  if (state_.kind == State::Kind::connected || state_.kind == State::Kind::connecting)
    return;
  const JabberAccount account = *account_;
  connect(account);
}

void JabberSession::reconnectAfterWake() {
  if (!account_)
    return;
  const JabberAccount account = *account_;
  // connect() leaves a running attempt with the same account alone: stop it first.
  stopConnection();
  setState(State{State::Kind::readyToConnect, {}});
  connect(account);
}

void JabberSession::stopConnection() {
  generation_ = QUuid::createUuid();
  retryTimer_->stop();
  connectionWatch_->stop();
  stableWatch_->stop();
  if (transport_)
    dropTransport();
  pending_.failAll(JabberError{QLatin1String(disconnectedText)});
  contactsWentOffline();
  conversations_.publishChats();
}

// The account leaves as a disconnect does: a stream torn down with the process reads to the
// server as a dropped connection, and to the contacts as the account's status. Nothing else of
// the session changes but what becomes of the messages on their way: the close writes them out,
// and each one the server confirms before the connection ends reads "sent" (the conversations
// save again once the quit's writes have ended), each other one "failed" (one still "sending"
// when the quit's wait ran out is read back as "failed").
void JabberSession::leaveAtQuit() {
  // Transports still handing on what they read hold the quit too.
  for (const std::unique_ptr<LeavingTransport> &leaving : leaving_)
    if (!leaving->over && !leaving->quitWaitEnded)
      leaving->quitWaitEnded = QuitDrain::shared().begin();
  if (!transport_) {
    handOnLeavingNow();
    held_.handOnNow();
    return;
  }
  generation_ = QUuid::createUuid();
  retryTimer_->stop();
  connectionWatch_->stop();
  transport_->onEvent = [this, late = afterEndReceiver()](const JabberTransportEvent &event) {
    if (event.kind == JabberTransportEvent::Kind::sent ||
        event.kind == JabberTransportEvent::Kind::sendFailed)
      handle(event);
    else
      late(event);
  };
  // The close is written out by the event loop once the application's own has ended: the quit
  // waits for it together with every other account's (QuitDrain).
  transport_->leave(QuitDrain::shared().begin());
  // No window waits for a turn any more: what was read, and what is read until the end, is
  // handed on at once, for the quit's save.
  if (transport_)
    transport_->handOnNow();
  handOnLeavingNow();
  held_.handOnNow();
}

void JabberSession::dropTransport() {
  auto entry = std::make_unique<LeavingTransport>();
  LeavingTransport *leaving = entry.get();
  leaving->transport = std::move(transport_);
  leaving_.push_back(std::move(entry));
  leaving->transport->onEvent = afterEndReceiver();
  QPointer<JabberSession> self(this);
  leaving->transport->leave([self, leaving] {
    if (!self)
      return;
    leaving->over = true;
    // The transport may be the caller, deep in one of its stream's signals: it goes once the
    // event loop is back.
    QMetaObject::invokeMethod(
        self,
        [self, leaving] {
          if (self)
            self->transportLeft(leaving);
        },
        Qt::QueuedConnection);
  });
}

void JabberSession::transportLeft(LeavingTransport *leaving) {
  const auto found = std::find_if(
      leaving_.begin(), leaving_.end(),
      [leaving](const std::unique_ptr<LeavingTransport> &each) { return each.get() == leaving; });
  if (found == leaving_.end())
    return;
  std::unique_ptr<LeavingTransport> gone = std::move(*found);
  leaving_.erase(found);
  gone->transport->onEvent = nullptr;
  if (gone->quitWaitEnded)
    gone->quitWaitEnded();
}

std::function<void(const JabberTransportEvent &)> JabberSession::afterEndReceiver() {
  QPointer<JabberSession> self(this);
  const std::optional<QString> address =
      account_ ? std::optional<QString>(account_->jid) : std::nullopt;
  return [self, address](const JabberTransportEvent &event) {
    if (self && event.kind == JabberTransportEvent::Kind::stanza)
      self->receiveAfterEnd(event.stanza, address);
  };
}

void JabberSession::receiveAfterEnd(const XmlElement &stanza,
                                    const std::optional<QString> &address) {
  // The server counted them as handled: the messages are kept. Presences and answers belonged
  // to the connection that ended.
  // The account may have gone meanwhile (signed out, or another one signed in): its messages
  // then wait for its chats to be here again.
  if (stanza.name == QLatin1String("message") && address)
    held_.afterEnd(*address, stanza);
}

void JabberSession::handOnLeavingNow() {
  // A copy: handing on may end a transport's leave.
  std::vector<JabberTransport *> transports;
  for (const std::unique_ptr<LeavingTransport> &leaving : leaving_)
    transports.push_back(leaving->transport.get());
  for (JabberTransport *transport : transports)
    transport->handOnNow();
}

void JabberSession::handle(const JabberTransportEvent &event) {
  switch (event.kind) {
  case JabberTransportEvent::Kind::connected:
    connectionWatch_->stop();
    setState(State::connected());
    // The back-off starts over only once a connection stood a while: one that ends again at
    // once (a server handing over what ends it at each sign-in) keeps backing off.
    stableGeneration_ = generation_;
    stableWatch_->start(timing_.stableConnection);
    refreshRoster();
    if (transport_)
      if (const std::optional<JabberError> error = transport_->send(QLatin1String(initialPresence)))
        connectionFailed(error->message, true);
    return;
  case JabberTransportEvent::Kind::disconnected:
    connectionFailed(event.text, event.retry);
    return;
  case JabberTransportEvent::Kind::stanza:
    receive(event.stanza);
    return;
  case JabberTransportEvent::Kind::sent:
    pending_.complete(event.id, JabberPendingRequests::Table::sends,
                      XmlElement::make(QStringLiteral("sent")));
    return;
  case JabberTransportEvent::Kind::sendFailed:
    pending_.completeAny(event.id, JabberError{event.text});
    return;
  case JabberTransportEvent::Kind::unreadable:
    messages_.receiveUnreadable(event.stanza);
    return;
  }
}

void JabberSession::connectionFailed(const QString &message, bool retry) {
  stopConnection();
  setState(State::failed(message));
  if (!retry || !account_)
    return;
  const int wait = retryDelay_;
  retryDelay_ = std::min(retryDelay_ * 2, longestRetryDelay);
  retryGeneration_ = generation_;
  retryTimer_->start(wait * timing_.backoffSecond);
}

QString JabberSession::newStanzaID() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

XmlElement JabberSession::namespacedElement(const QString &name, const QString &ns) {
  return XmlElement::make(name, ns);
}

const XmlElement *JabberSession::rosterQuery(const XmlElement &element) {
  return element.child(QStringLiteral("query"), kJabberRosterNs);
}

QString JabberSession::errorReplyText(const XmlElement &iq) {
  QString detail = kJabberRejectedDetail;
  if (const XmlElement *error = iq.child(QStringLiteral("error"))) {
    const auto condition =
        std::find_if(error->children.begin(), error->children.end(),
                     [](const XmlElement &child) { return child.name != QLatin1String("text"); });
    if (condition != error->children.end())
      detail = condition->name;
  }
  return QStringLiteral("Jabber server: ") + detail + QLatin1Char('.');
}

void JabberSession::sendXml(const XmlElement &stanza) {
  if (transport_)
    transport_->send(JabberXml::serialize(stanza));
}

void JabberSession::sendIQ(const QString &type, const XmlElement &child,
                           JabberCompletion completion) {
  const QString id = newStanzaID();
  const XmlElement iq = XmlElement::make(QStringLiteral("iq"))
                            .withAttribute(QStringLiteral("id"), id)
                            .withAttribute(QStringLiteral("type"), type)
                            .withChild(child);
  // Registered first: a reply or report that comes during the send must find it.
  pending_.open(id, JabberPendingRequests::Table::requests, std::move(completion));
  if (transport_)
    if (const std::optional<JabberError> error = transport_->send(JabberXml::serialize(iq)))
      pending_.completeAny(id, *error);
}

void JabberSession::sendTracked(const XmlElement &stanza, JabberCompletion completion) {
  const QString id = stanza.attribute(QStringLiteral("id"));
  // A message waits for the server's word as long as its stream lives, however slowly the
  // server reads: a stream that stops answering is ended by the transport, and what it had not
  // confirmed fails then. A roster change's presence keeps the requests' time-out.
  pending_.open(id, JabberPendingRequests::Table::sends, std::move(completion),
                stanza.name == QLatin1String("message")
                    ? JabberPendingRequests::Expiry::untilConnectionEnds
                    : JabberPendingRequests::Expiry::timed);
  if (transport_)
    if (const std::optional<JabberError> error = transport_->send(JabberXml::serialize(stanza)))
      pending_.completeAny(id, *error);
}

qint64 JabberSession::stanzaByteLimit() const {
  return transport_ ? transport_->stanzaByteLimit() : XmppClientSettings::kDefaultStanzaBytes;
}

void JabberSession::receive(const QString &xml) {
  if (state_.kind != State::Kind::connected)
    return;
  if (const std::optional<XmlElement> stanza = JabberXml::parse(xml))
    receive(*stanza);
}

void JabberSession::receive(const XmlElement &stanza) {
  if (state_.kind != State::Kind::connected)
    return;
  if (stanza.name == QLatin1String("message")) {
    if (account_)
      held_.live(account_->jid, stanza);
    else
      handleMessage(stanza);
  } else if (stanza.name == QLatin1String("presence"))
    handlePresence(stanza);
  else if (stanza.name == QLatin1String("iq"))
    receiveIQ(stanza);
}

bool JabberSession::fromOwnAccount(const QString &from) const {
  // A sender with a resource is refused here: normalized() without one fails for it.
  const std::optional<QString> own =
      account_ ? JabberAddress::normalized(account_->jid, false) : std::nullopt;
  return own && JabberAddress::normalized(from, false) == own;
}

bool JabberSession::fromOwnServer(const std::optional<QString> &from) const {
  if (!from)
    return true;
  if (!account_)
    return false;
  if (fromOwnAccount(*from))
    return true;
  const std::optional<QString> own = JabberAddress::normalized(account_->jid, false);
  if (!own || from->contains(u'@') || from->contains(u'/'))
    return false;
  return XmppStringprep::nameprep(*from) == own->section(u'@', 1);
}

void JabberSession::receiveIQ(const XmlElement &iq) {
  const QString type = iq.attribute(QStringLiteral("type"));
  const QString id = iq.attribute(QStringLiteral("id"));
  const std::optional<QString> from = JabberXml::attribute(iq, QStringLiteral("from"));

  if ((type == QLatin1String("result") || type == QLatin1String("error")) && fromOwnServer(from)) {
    const JabberResult result = type == QLatin1String("error")
                                    ? JabberResult(JabberError{errorReplyText(iq)})
                                    : JabberResult(iq);
    if (pending_.complete(id, JabberPendingRequests::Table::requests, result))
      return;
  }
  if (type == QLatin1String("set")) {
    if (const XmlElement *query = rosterQuery(iq)) {
      // A push is taken only from the server on the account's behalf: no sender, or the
      // account's own bare address.
      if (!account_ || (from && !fromOwnAccount(*from)))
        return;
      const auto items = std::count_if(
          query->children.begin(), query->children.end(),
          [](const XmlElement &child) { return child.name == QLatin1String("item"); });
      if (items != 1)
        return;
      applyRosterPush(*query);
      replyIQ(iq, false);
      return;
    }
  }
  if (type == QLatin1String("get") && iq.child(QStringLiteral("ping"), kJabberPingNs)) {
    replyIQ(iq, false);
    return;
  }
  if (type == QLatin1String("get") || type == QLatin1String("set"))
    replyIQ(iq, true);
}

void JabberSession::replyIQ(const XmlElement &request, bool error) {
  XmlElement reply =
      XmlElement::make(QStringLiteral("iq"))
          .withAttribute(QStringLiteral("id"), request.attribute(QStringLiteral("id")))
          .withAttribute(QStringLiteral("type"),
                         error ? QStringLiteral("error") : QStringLiteral("result"));
  if (const std::optional<QString> from = JabberXml::attribute(request, QStringLiteral("from")))
    reply = std::move(reply).withAttribute(QStringLiteral("to"), *from);
  if (error)
    reply = std::move(reply).withChild(
        XmlElement::make(QStringLiteral("error"))
            .withAttribute(QStringLiteral("type"), QStringLiteral("cancel"))
            .withChild(
                namespacedElement(QStringLiteral("service-unavailable"), kJabberStanzaErrorNs)));
  sendXml(reply);
}

void JabberSession::loadRequests() {
  roster_.loadRequests();
}

void JabberSession::loadContacts() {
  roster_.loadContacts();
}

void JabberSession::refreshRoster() {
  roster_.refreshRoster();
}

void JabberSession::applyRosterPush(const XmlElement &query) {
  roster_.applyRoster(query);
}

void JabberSession::handlePresence(const XmlElement &presence) {
  roster_.receivePresence(presence);
}

void JabberSession::contactsWentOffline() {
  roster_.connectionStopped();
  additions_.connectionStopped();
}

void JabberSession::handleMessage(const XmlElement &message) {
  messages_.receiveMessage(message);
}

void JabberSession::forgetAccountData() {
  loadedAddress_.reset();
  roster_.forgetAccount();
  additions_.forgetAccount();
  conversations_.clear();
}

void JabberSession::addContact(const QString &jid, const QString &name) {
  additions_.addContact(jid, name);
}

void JabberSession::respond(const QString &jid, bool accept) {
  additions_.respond(jid, accept);
}

void JabberSession::clearAddOutcome() {
  additions_.clearAddOutcome();
}

std::optional<QString> JabberSession::openChat(const QString &address) {
  return conversations_.openChat(address);
}

void JabberSession::setActiveChat(const std::optional<QString> &chatID) {
  conversations_.setActiveChat(chatID);
}

bool JabberSession::sendText(const QString &text, const QString &chatID) {
  return messages_.sendText(text, chatID);
}
