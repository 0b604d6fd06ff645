// What "sent" means for a Jabber message on a real server: the server confirmed that it has it,
// by stream management's acknowledgements where the server offers them and by a ping it answers
// otherwise. Until then the message reads "sending"; what the connection loses unconfirmed reads
// "failed"; a message larger than the server takes is refused before it is stored. Between the
// session's stream and the server lies a relay of the test whose ways can be held. The cases run
// on prosody and on ejabberd as Debian ships them, each with stream management and without.
#include "JabberTestPeers.h"
#include "JabberTestRelay.h"
#include "jabber/JabberMessages.h"
#include "jabber/JabberSession.h"
#include "jabber/XMPPJabberTransport.h"
#include "platform/QuitDrain.h"
#include "support/EjabberdServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QTime>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using testsupport::EjabberdServer;
using testsupport::ProsodyServer;

struct DeliveryServer {
  const char *name;
  bool ejabberd;
  bool streamManagement;
};

void PrintTo(const DeliveryServer &server, std::ostream *out) {
  *out << server.name;
}

const DeliveryServer kDeliveryServers[] = {{"StreamManagement", false, true},
                                           {"Ping", false, false},
                                           {"EjabberdStreamManagement", true, true},
                                           {"EjabberdPing", true, false}};

// The keep-alive of the session's stream in these tests: a probe each quiet second, and a dead
// stream is one that leaves a request unanswered for 5 s. The roster's requests time out at once
// beside it: a message never waits by theirs.
constexpr std::chrono::milliseconds kDeliveryKeepAlive{1000};
constexpr std::chrono::milliseconds kDeliveryAnswerBound{5000};
constexpr std::chrono::milliseconds kDeliveryRequestTimeout{500};

// The user's session signed in through the relay, a chat open with a peer who is available and
// keeps what it receives.
class JabberDelivery {
public:
  explicit JabberDelivery(ProsodyServer::Options options)
      : serverOwned(std::make_unique<ProsodyServer>(options)), server(*serverOwned) {}
  explicit JabberDelivery(const DeliveryServer &kind)
      : serverOwned(
            kind.ejabberd
                ? std::unique_ptr<testsupport::XmppTestServer>(std::make_unique<EjabberdServer>(
                      EjabberdServer::Options{.streamManagement = kind.streamManagement}))
                : std::make_unique<ProsodyServer>(
                      ProsodyServer::Options{.streamManagement = kind.streamManagement})),
        server(*serverOwned) {}

  // Signs the session in, unless told not to: then signIn() does.
  ::testing::AssertionResult start(const QString &myName = "sender", bool signingIn = true) {
    if (!server.start())
      return ::testing::AssertionFailure() << server.error().toStdString();
    me = registerJabberTestAccount(server, myName);
    // Exempt from ejabberd's shaper: the peer sends bursts.
    peer = registerJabberTestAccount(server, "unshapedreceiver");
    peerStream = signInAvailableJabberPeer(server, peer.user, peer.password, peerReceived);
    if (!jabberServerHandledEverythingSent(*peerStream, peerReceived, server.domain()))
      return ::testing::AssertionFailure() << "the peer is not signed in";
    relay = std::make_unique<JabberTestRelay>(server.port());
    startPulse();
    return signingIn ? signIn() : ::testing::AssertionSuccess();
  }

  // A session of its own (the one before goes) signs in through the relay.
  ::testing::AssertionResult signIn() {
    session.reset();
    JabberSession::Timing timing;
    timing.requestTimeout = kDeliveryRequestTimeout;
    session = std::make_unique<JabberSession>(
        *preferences,
        [this, authorities = server.caCertificates(),
         answerBound = answerBound]() -> std::unique_ptr<JabberTransport> {
          auto transport = std::make_unique<XMPPJabberTransport>(authorities);
          transport->setKeepAlive(kDeliveryKeepAlive, answerBound);
          transports.append(transport.get());
          return transport;
        },
        nullptr, timing);
    QObject::connect(session.get(), &JabberSession::stateChanged, [this] {
      if (session->state().kind == JabberSession::State::Kind::failed)
        failures.append(session->state().failure);
      note(QStringLiteral("state %1").arg(int(session->state().kind)));
    });
    session->connect(account());
    slowDownLatestStream();
    if (!testsupport::waitUntil(
            [&] { return session->state().kind == JabberSession::State::Kind::connected; }, 10000))
      return ::testing::AssertionFailure() << session->state().failure.toStdString();
    chatID = session->openChat(peer.address).value_or(QString());
    return ::testing::AssertionSuccess();
  }

  // The latest stream takes appCostPerStanza of the main thread over each stanza it hands on.
  void slowDownLatestStream() {
    if (appCostPerStanza.count() == 0 || transports.isEmpty() || !transports.last())
      return;
    for (XmppClientStream *stream : transports.last()->findChildren<XmppClientStream *>())
      QObject::connect(stream, &XmppClientStream::stanzaReceived, [cost = appCostPerStanza] {
        QElapsedTimer busy;
        busy.start();
        while (busy.nsecsElapsed() < std::chrono::nanoseconds(cost).count()) {
        }
      });
  }

  JabberAccount account() const {
    return JabberAccount{me.address, "127.0.0.1", throughRelay ? relay->port() : server.port(),
                         me.password};
  }
  bool connected() const { return session->state().kind == JabberSession::State::Kind::connected; }

  const QList<JabberStoredMessage> &messages() const {
    static const QList<JabberStoredMessage> none;
    const JabberConversationTable &table = session->conversations().conversations();
    const auto found = table.constFind(peer.address);
    return found == table.cend() ? none : found->messages;
  }
  QList<MessageDeliveryState> outgoingDeliveries() const {
    QList<MessageDeliveryState> deliveries;
    for (const JabberStoredMessage &message : messages())
      if (message.outgoing)
        deliveries.append(message.delivery);
    return deliveries;
  }
  bool allOutgoing(MessageDeliveryState delivery) const {
    const QList<MessageDeliveryState> deliveries = outgoingDeliveries();
    return !deliveries.isEmpty() &&
           std::all_of(deliveries.begin(), deliveries.end(),
                       [delivery](MessageDeliveryState each) { return each == delivery; });
  }
  // How many messages with this text the peer received.
  qsizetype peerGot(const QString &text) const {
    return std::count_if(peerReceived.begin(), peerReceived.end(), [&](const XmlElement &stanza) {
      const XmlElement *body = stanza.child("body");
      return stanza.name == "message" && body && body->text == text;
    });
  }
  // The peer sends the session a message, and the session stored it: the network and the
  // event loop went round meanwhile.
  bool peerReachesSession(const QString &text, int timeoutMs = 5000) {
    if (!peerStream->send(XmlElement::make("message")
                              .withAttribute("to", me.address)
                              .withAttribute("type", "chat")
                              .withChild(XmlElement::make("body").withText(text))))
      return false;
    return testsupport::waitUntil(
        [&] {
          return std::any_of(
              messages().begin(), messages().end(),
              [&](const JabberStoredMessage &message) { return message.text == text; });
        },
        timeoutMs);
  }

  // The server has handled the newest stream's initial presence: a presence sent after it is
  // confirmed. A message the peer sends before then may find the account with no available
  // resource and be stored for the next sign-in (ejabberd stores it beside the presence that
  // would have fetched it).
  bool presenceInForce() {
    static int probes = 0;
    const QString id = QStringLiteral("in-force-%1").arg(++probes);
    if (transports.isEmpty() || !transports.last())
      return false;
    bool confirmed = false;
    QList<QMetaObject::Connection> watches;
    for (XmppClientStream *stream : transports.last()->findChildren<XmppClientStream *>())
      watches << QObject::connect(
          stream, &XmppClientStream::sent,
          [&confirmed, id](const QString &sent) { confirmed = confirmed || sent == id; });
    const bool written = !transports.last()->send(
        QStringLiteral("<presence id='%1'><priority>0</priority></presence>").arg(id));
    const bool inForce = written && testsupport::waitUntil([&] { return confirmed; }, 30000);
    for (const QMetaObject::Connection &watch : watches)
      QObject::disconnect(watch);
    return inForce;
  }

  // The relay lets the app's bytes through again: every message reads "sent" and the peer has
  // this one, once.
  ::testing::AssertionResult releasedAndSent(const QString &text) {
    relay->holdAppBytes(false);
    if (!testsupport::waitUntil([&] { return allOutgoing(MessageDeliveryState::sent); }))
      return ::testing::AssertionFailure()
             << session->chatError().value_or(QString()).toStdString();
    if (!testsupport::waitUntil([&] { return peerGot(text) == 1; }))
      return ::testing::AssertionFailure() << "the peer has it " << peerGot(text) << " times";
    return ::testing::AssertionSuccess();
  }

  // The event loop's pulse, for a failure to tell whether its timers and its posted calls went
  // round: a timer ticks each 100 ms and posts a call at each tick.
  void startPulse() {
    QObject::connect(&pulse, &QTimer::timeout, [this] {
      ++pulse.ticks;
      pulse.last = QTime::currentTime();
      ++pulse.posted;
      QMetaObject::invokeMethod(
          &pulse, [this] { ++pulse.ran; }, Qt::QueuedConnection);
    });
    pulse.start(100);
  }
  struct Pulse : QTimer {
    int ticks = 0;
    int posted = 0;
    int ran = 0;
    QTime last;
  } pulse;

  // What happened when, for a failure to tell.
  void note(const QString &what) {
    notes << QStringLiteral("%1 %2").arg(QTime::currentTime().toString("HH:mm:ss.zzz"), what);
  }
  QStringList notes;

  // What a failed peerReachesSession() leaves to read: the peer's stream, what came back to it,
  // the session's streams, and the server's own account of its sessions.
  QString whereThePeersMessageWent() const {
    QStringList lines = notes;
    lines << QStringLiteral("pulse: %1 ticks, the last at %2; %3 calls posted, %4 ran")
                 .arg(pulse.ticks)
                 .arg(pulse.last.toString("HH:mm:ss.zzz"))
                 .arg(pulse.posted)
                 .arg(pulse.ran);
    lines << QStringLiteral("peer signed in: %1").arg(peerStream->isAuthenticated());
    QMap<QString, int> peerKinds;
    for (const XmlElement &stanza : peerReceived)
      ++peerKinds[stanza.name + "/" + stanza.attribute("type")];
    for (auto it = peerKinds.begin(); it != peerKinds.end(); ++it)
      lines << QStringLiteral("peer got %1: %2").arg(it.key()).arg(it.value());
    for (const XmlElement &stanza : peerReceived)
      if (stanza.attribute("type") == "error")
        lines
            << QStringLiteral("peer got an error: %1 %2").arg(stanza.name, stanza.attribute("id"));
    for (const QPointer<XMPPJabberTransport> &transport : transports)
      if (transport)
        for (const XmppClientStream *stream : transport->findChildren<XmppClientStream *>())
          lines << QStringLiteral("a stream %1: signed in %2, ended %3, %4")
                       .arg(stream->boundJid())
                       .arg(stream->isAuthenticated())
                       .arg(stream->hasConnectionEnded())
                       .arg(stream->handOnState());
    const QList<QByteArray> log = server.log().split('\n');
    for (qsizetype i = std::max<qsizetype>(0, log.size() - 200); i < log.size(); ++i)
      lines << QString::fromUtf8(log[i]);
    return QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
  }

  std::unique_ptr<testsupport::XmppTestServer> serverOwned;
  testsupport::XmppTestServer &server;
  testsupport::TempPreferences preferences;
  // Every failed state the session went through, in order.
  QStringList failures;
  JabberTestAccount me;
  JabberTestAccount peer;
  QList<XmlElement> peerReceived;
  std::unique_ptr<XmppClientStream> peerStream;
  std::unique_ptr<JabberTestRelay> relay;
  std::unique_ptr<JabberSession> session;
  QString chatID;
  // The relay serves one connection at a time: a test where one connection closes while the
  // next opens goes to the server itself.
  bool throughRelay = true;
  std::chrono::milliseconds answerBound = kDeliveryAnswerBound;
  std::chrono::microseconds appCostPerStanza{0};
  // Every transport the sessions made, in order (only the last ones may still be alive).
  QList<QPointer<XMPPJabberTransport>> transports;
};

QString numberedText(const char *head, int index, qsizetype size = 0) {
  const QString text = QStringLiteral("%1 %2 ").arg(QLatin1String(head)).arg(index);
  return text + QString(std::max<qsizetype>(0, size - text.size()), u'x');
}

class JabberDeliveryProsodyTest : public ::testing::TestWithParam<DeliveryServer> {
protected:
  void SetUp() override { ASSERT_TRUE(jabber.start()); }
  JabberDelivery jabber{GetParam()};
};

TEST_P(JabberDeliveryProsodyTest, MessagesReadSentOnlyOnceTheServerConfirmedThem) {
  // The server's words are kept from the app: it has the messages, and cannot say so.
  jabber.relay->holdServerBytes(true);
  constexpr int count = 3;
  for (int i = 0; i < count; ++i)
    ASSERT_TRUE(jabber.session->sendText(numberedText("confirmed", i), jabber.chatID));
  ASSERT_TRUE(testsupport::waitUntil([&] {
    for (int i = 0; i < count; ++i)
      if (jabber.peerGot(numberedText("confirmed", i)) != 1)
        return false;
    return true;
  }));
  EXPECT_EQ(jabber.outgoingDeliveries(),
            QList<MessageDeliveryState>(count, MessageDeliveryState::sending));

  QElapsedTimer confirming;
  confirming.start();
  jabber.relay->holdServerBytes(false);
  ASSERT_TRUE(testsupport::waitUntil([&] {
    return jabber.allOutgoing(MessageDeliveryState::sent);
  })) << jabber.session->chatError().value_or(QString()).toStdString();
  const qint64 afterRelease = confirming.elapsed();

  // The ordinary path: from the send to "sent", nothing held.
  QElapsedTimer ordinary;
  ordinary.start();
  ASSERT_TRUE(jabber.session->sendText(QStringLiteral("ordinary"), jabber.chatID));
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return jabber.allOutgoing(MessageDeliveryState::sent); }));
  RecordProperty("ms_sent_after_release", QString::number(afterRelease).toStdString());
  RecordProperty("ms_send_to_sent", QString::number(ordinary.elapsed()).toStdString());
  ASSERT_TRUE(testsupport::waitUntil([&] { return jabber.peerGot("ordinary") == 1; }));
  for (int i = 0; i < count; ++i)
    EXPECT_EQ(jabber.peerGot(numberedText("confirmed", i)), 1) << i;
  EXPECT_FALSE(jabber.session->chatError());
}

TEST_P(JabberDeliveryProsodyTest, AServerThatStopsReadingLeavesNothingSentAndTheLossFailed) {
  jabber.relay->holdAppBytes(true);
  // One small message, then more than the system's buffers take at their default sizes.
  QStringList texts{numberedText("stalled", 0)};
  for (int i = 1; i <= 40; ++i)
    texts.append(numberedText("stalled", i, 60 * 1024));
  for (const QString &text : std::as_const(texts))
    ASSERT_TRUE(jabber.session->sendText(text, jabber.chatID));
  // The way back still works: by the time the peer's message is in, the system has long taken
  // what it could of the app's bytes.
  ASSERT_TRUE(jabber.peerReachesSession(QStringLiteral("are you there?")));
  EXPECT_EQ(jabber.outgoingDeliveries(),
            QList<MessageDeliveryState>(texts.size(), MessageDeliveryState::sending));

  // The network fails: what was never confirmed failed, and says why.
  jabber.relay->drop();
  ASSERT_TRUE(testsupport::waitUntil([&] {
    return jabber.allOutgoing(MessageDeliveryState::failed);
  })) << jabber.outgoingDeliveries().count(MessageDeliveryState::sending)
      << " still sending";
  EXPECT_EQ(jabber.session->chatError(),
            QLatin1String(JabberMessages::failedPrefix) +
                QLatin1String(XMPPJabberTransport::unconfirmedStanzaText) +
                QLatin1String(JabberMessages::failedSuffix));
  ASSERT_TRUE(jabberServerHandledEverythingSent(*jabber.peerStream, jabber.peerReceived,
                                                jabber.server.domain()));
  for (const QString &text : std::as_const(texts))
    EXPECT_EQ(jabber.peerGot(text), 0) << text.left(12).toStdString();
}

// Messages with an extension nested past what the reader builds: a stranger's (an account in no
// one's roster) 42 deep, and the peer's XHTML-IM messages with lists 20 and 40 deep, as servers
// pass them on. Each shows its body (the deep part left out), once: the stream stays, and the
// server does not hand any over again at the next sign-in.
TEST_P(JabberDeliveryProsodyTest, MessagesNestedTooDeepKeepTheirBodyOnce) {
  const JabberTestAccount strangerAccount = registerJabberTestAccount(jabber.server, "stranger");
  QList<XmlElement> strangerReceived;
  const std::unique_ptr<XmppClientStream> stranger = signInJabberPeer(
      jabber.server, strangerAccount.user, strangerAccount.password, strangerReceived);
  const auto nested = [](const QString &name, const QString &inner, int depth) {
    XmlElement element = XmlElement::make(inner).withText("deepest");
    for (int level = 1; level < depth; ++level)
      element = XmlElement::make(level % 2 ? name : inner).withChild(std::move(element));
    return element;
  };
  const auto deepMessage = [&](const QString &id, const QString &body, XmlElement extension) {
    return XmlElement::make("message")
        .withAttribute("to", jabber.me.address)
        .withAttribute("type", "chat")
        .withAttribute("id", id)
        .withChild(XmlElement::make("body").withText(body))
        .withChild(std::move(extension));
  };
  ASSERT_TRUE(stranger->send(
      deepMessage("deep", "deep",
                  XmlElement::make("x", "urn:quorvex:test:deep").withChild(nested("x", "x", 41)))));
  ASSERT_TRUE(
      jabberServerHandledEverythingSent(*stranger, strangerReceived, jabber.server.domain()));
  for (const int lists : {20, 40})
    ASSERT_TRUE(jabber.peerStream->send(deepMessage(
        QStringLiteral("lists-%1").arg(lists), QStringLiteral("lists %1 deep").arg(lists),
        XmlElement::make("html", "http://jabber.org/protocol/xhtml-im")
            .withChild(XmlElement::make("body", "http://www.w3.org/1999/xhtml")
                           .withChild(nested("ul", "li", 2 * lists))))));
  ASSERT_TRUE(jabber.peerReachesSession(QStringLiteral("after the deep ones")));
  const auto bodies = [&] {
    QStringList texts;
    for (const JabberConversation &conversation : jabber.session->conversations().conversations())
      for (const JabberStoredMessage &message : conversation.messages)
        texts.append(message.text.toString());
    return texts;
  };
  EXPECT_EQ(bodies().count("deep"), 1);
  EXPECT_EQ(bodies().count("lists 20 deep"), 1);
  EXPECT_EQ(bodies().count("lists 40 deep"), 1);

  jabber.session->reconnectAfterWake();
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return jabber.session->state().kind == JabberSession::State::Kind::connected; },
      10000));
  ASSERT_TRUE(jabber.presenceInForce());
  ASSERT_TRUE(jabber.peerReachesSession(QStringLiteral("after signing in again")));
  EXPECT_EQ(jabber.failures, QStringList());
  EXPECT_EQ(bodies().count("deep"), 1);
  EXPECT_EQ(bodies().count("lists 20 deep"), 1);
  EXPECT_EQ(bodies().count("lists 40 deep"), 1);
}

// 20,000 messages from the peer at 5,000 a second, a sender that never waits for the app: far
// beyond ejabberd's queue of 5,000 unacknowledged stanzas, each arrives, once.
TEST_P(JabberDeliveryProsodyTest, ABurstOfTwentyThousandMessagesArrivesWholeAndOnce) {
  constexpr int count = 20000;
  constexpr int perSecond = 5000;
  constexpr int step = 100;
  const auto incoming = [&] {
    return std::count_if(jabber.messages().begin(), jabber.messages().end(),
                         [](const JabberStoredMessage &message) { return !message.outgoing; });
  };
  QElapsedTimer pace;
  pace.start();
  for (int i = 0; i < count; ++i) {
    // The pace by the clock: the peer writes what is due, whatever the app has taken.
    if (i % step == 0)
      testsupport::waitUntil([&] { return pace.elapsed() >= qint64(i) * 1000 / perSecond; });
    ASSERT_TRUE(jabber.peerStream->send(
        XmlElement::make("message")
            .withAttribute("to", jabber.me.address)
            .withAttribute("type", "chat")
            .withAttribute("id", QStringLiteral("burst-%1").arg(i))
            .withChild(XmlElement::make("body").withText(numberedText("burst", i)))));
  }
  ASSERT_TRUE(testsupport::waitUntil([&] { return incoming() >= count; }, 150000))
      << incoming() << " of " << count << "; " << jabber.failures.join(" | ").toStdString();
  QSet<QString> texts;
  for (const JabberStoredMessage &message : jabber.messages())
    texts.insert(message.text.toString());
  EXPECT_EQ(texts.size(), count);
  EXPECT_EQ(incoming(), count);
  EXPECT_EQ(jabber.failures, QStringList());
  EXPECT_EQ(jabber.session->state().kind, JabberSession::State::Kind::connected);
}

// The server reads nothing of the app's for longer than the answer bound (as 60 s and 90 s are
// to the app's minute), while it still talks: a contact's messages keep coming. Alive is what
// moves: the stream stays, and the message reads "sent" once the server reads again.
TEST_P(JabberDeliveryProsodyTest, AServerThatStopsReadingLongerThanTheBoundButTalksConfirmsLate) {
  for (const double stall : {1.2, 1.8}) {
    SCOPED_TRACE(stall);
    const QString text = QStringLiteral("held %1 bounds").arg(stall);
    jabber.relay->holdAppBytes(true);
    ASSERT_TRUE(jabber.session->sendText(text, jabber.chatID));
    QElapsedTimer held;
    held.start();
    for (int said = 0; held.elapsed() < stall * kDeliveryAnswerBound.count(); ++said) {
      const qint64 next = held.elapsed() + kDeliveryAnswerBound.count() / 5;
      ASSERT_TRUE(
          jabber.peerReachesSession(QStringLiteral("still here %1 %2").arg(stall).arg(said)))
          << jabber.failures.join(" | ").toStdString();
      testsupport::waitUntil([&] { return held.elapsed() >= next; });
    }
    EXPECT_EQ(jabber.outgoingDeliveries().last(), MessageDeliveryState::sending);
    ASSERT_TRUE(jabber.releasedAndSent(text));
  }
  EXPECT_EQ(jabber.failures, QStringList());
  EXPECT_FALSE(jabber.session->chatError());
}

// The server reads nothing of the app's and says nothing, then reads again: for longer than a
// roster change may wait, and for 60 s and 90 s as they are to the app's own bound. The message
// reads "sent" once the server confirms it.
TEST_P(JabberDeliveryProsodyTest, AServerThatStopsReadingAWhileConfirmsLateAndTheMessageReadsSent) {
  const std::pair<const char *, std::chrono::milliseconds> stalls[] = {
      {"three request time-outs", 3 * kDeliveryRequestTimeout},
      {"60 s", kDeliveryAnswerBound * 60000 / XmppClientSettings::kAnswerTimeout.count()},
      {"90 s", kDeliveryAnswerBound * 90000 / XmppClientSettings::kAnswerTimeout.count()}};
  for (const auto &[name, stall] : stalls) {
    SCOPED_TRACE(name);
    const QString text = QStringLiteral("held %1").arg(QLatin1String(name));
    jabber.relay->holdAppBytes(true);
    ASSERT_TRUE(jabber.session->sendText(text, jabber.chatID));
    QElapsedTimer held;
    held.start();
    testsupport::waitUntil([&] { return held.elapsed() >= stall.count(); });
    EXPECT_EQ(jabber.outgoingDeliveries().last(), MessageDeliveryState::sending);
    ASSERT_TRUE(jabber.releasedAndSent(text));
  }
  EXPECT_EQ(jabber.failures, QStringList());
  EXPECT_FALSE(jabber.session->chatError());
}

// The server reads nothing of the app's any more: the keep-alive finds the stream dead within its
// bound, and the message fails with the connection's sentence.
TEST_P(JabberDeliveryProsodyTest, AServerThatStopsForGoodFailsTheMessageWithinTheAnswerBound) {
  jabber.relay->holdAppBytes(true);
  QElapsedTimer waited;
  waited.start();
  ASSERT_TRUE(jabber.session->sendText(QStringLiteral("into the void"), jabber.chatID));
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return jabber.allOutgoing(MessageDeliveryState::failed); },
                             int((kDeliveryAnswerBound + kDeliveryKeepAlive).count() + 5000)));
  EXPECT_GE(waited.elapsed(), kDeliveryAnswerBound.count());
  EXPECT_EQ(jabber.session->chatError(),
            QLatin1String(JabberMessages::failedPrefix) +
                QLatin1String(XMPPJabberTransport::unconfirmedStanzaText) +
                QLatin1String(JabberMessages::failedSuffix));
  EXPECT_EQ(jabber.failures.value(0), QLatin1String(XMPPJabberTransport::disconnectedPrefix) +
                                          QLatin1String(XmppClientStream::kUnansweredText));
}

// A message handed over in the very turn the app leaves: the close waits for its confirmation
// (without stream management the server may end the session on the closing tag before it
// answers a ping in front of it).
TEST_P(JabberDeliveryProsodyTest, AMessageWrittenInTheQuitsTurnReadsSentOnceConfirmed) {
  XMPPJabberTransport transport(jabber.server.caCertificates());
  QList<JabberTransportEvent> events;
  transport.onEvent = [&](const JabberTransportEvent &event) { events.append(event); };
  ASSERT_EQ(transport.connect(jabber.me.on(jabber.server)), std::nullopt);
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return events.contains(JabberTransportEvent::connected()); }, 10000));
  ASSERT_EQ(transport.send("<message to='" + jabber.peer.address +
                           "' type='chat' id='quit-turn'><body>quit turn</body></message>"),
            std::nullopt);
  bool ended = false;
  transport.leave([&] { ended = true; });
  ASSERT_TRUE(testsupport::waitUntil([&] { return ended; }, 10000));
  EXPECT_TRUE(events.contains(JabberTransportEvent::sent("quit-turn")));
  ASSERT_TRUE(jabberServerHandledEverythingSent(*jabber.peerStream, jabber.peerReceived,
                                                jabber.server.domain()));
  EXPECT_EQ(jabber.peerGot("quit turn"), 1);
}

// 3,000 messages stored for the user while offline arrive at sign-in, and the app leaves while
// it works through them: the user removes the account and adds it again, the computer wakes and
// the session connects again, or the app quits and starts again. With stream management every
// message is in the chat exactly once, at once or after the next sign-in; without it, no message
// shows twice, and every one the stream handed on is in the chat.
class JabberDeliveryEndsProsodyTest : public ::testing::TestWithParam<DeliveryServer> {
protected:
  // Exempt from ejabberd's shaper and its cap of 100 stored messages: "unshaped" names.
  void SetUp() override {
    jabber.throughRelay = false;
    ASSERT_TRUE(jabber.start("unshapedme", false));
  }
  JabberDelivery jabber{GetParam()};
};

TEST_P(JabberDeliveryEndsProsodyTest, MessagesStoredAtSignInAreKeptWhicheverWayTheAppLeaves) {
  enum class End { SignOut, Wake, Quit };
  const std::pair<End, const char *> ends[] = {
      {End::SignOut, "sign-out"}, {End::Wake, "wake"}, {End::Quit, "quit"}};
  constexpr int count = 3000;
  const bool exactlyOnce = GetParam().streamManagement;
  for (const auto &[end, name] : ends) {
    SCOPED_TRACE(name);
    const QString head = QStringLiteral("stored %1").arg(QLatin1String(name));
    const auto inChat = [&] {
      QMap<QString, int> texts;
      if (jabber.session)
        for (const JabberStoredMessage &message : jabber.messages())
          if (!message.outgoing && message.text.toString().startsWith(head))
            ++texts[message.text.toString()];
      return texts;
    };
    const auto total = [&] {
      int sum = 0;
      for (const int each : inChat())
        sum += each;
      return sum;
    };
    for (int i = 0; i < count; ++i)
      ASSERT_TRUE(jabber.peerStream->send(
          XmlElement::make("message")
              .withAttribute("to", jabber.me.address)
              .withAttribute("type", "chat")
              .withAttribute("id", QStringLiteral("%1-%2").arg(QLatin1String(name)).arg(i))
              .withChild(XmlElement::make("body").withText(numberedText(qPrintable(head), i)))));
    // A ping answered after them: the server has stored them all (ejabberd takes its time).
    const QString stored = QStringLiteral("stored-%1").arg(QLatin1String(name));
    ASSERT_TRUE(jabber.peerStream->send(XmlElement::make("iq")
                                            .withAttribute("to", jabber.server.domain())
                                            .withAttribute("type", "get")
                                            .withAttribute("id", stored)
                                            .withChild(XmlElement::make("ping", "urn:xmpp:ping"))));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
          return std::any_of(
              jabber.peerReceived.begin(), jabber.peerReceived.end(),
              [&](const XmlElement &each) { return each.attribute("id") == stored; });
        },
        120000));

    // An app that takes a millisecond over each stanza, as a busy one does, and falls behind;
    // the one that quits takes its ordinary time, and quits as the first messages show.
    jabber.appCostPerStanza = std::chrono::microseconds(end == End::Quit ? 0 : 1000);
    const int shownBeforeTheEnd = end == End::Quit ? 1 : 100;
    if (!jabber.session) {
      ASSERT_TRUE(jabber.signIn());
    } else {
      jabber.session->connect(jabber.account());
      jabber.slowDownLatestStream();
      ASSERT_TRUE(testsupport::waitUntil([&] { return jabber.connected(); }, 10000));
    }
    // The stream that hands the app what it reads, for the count of what it handed on.
    int handedOn = 0;
    ASSERT_NE(jabber.transports.value(jabber.transports.size() - 1), nullptr);
    for (XmppClientStream *stream : jabber.transports.last()->findChildren<XmppClientStream *>())
      QObject::connect(stream, &XmppClientStream::stanzaReceived, [&](const XmlElement &stanza) {
        const XmlElement *body = stanza.child("body");
        if (stanza.name == "message" && body && body->text.startsWith(head))
          ++handedOn;
      });
    ASSERT_TRUE(testsupport::waitUntil([&] { return total() >= shownBeforeTheEnd; }, 60000))
        << total();
    const int shown = total();
    switch (end) {
    case End::SignOut:
      jabber.session->connect(std::nullopt);
      jabber.session->connect(jabber.account());
      jabber.slowDownLatestStream();
      break;
    case End::Wake:
      jabber.note(QStringLiteral("wake at %1 in the chat").arg(total()));
      jabber.session->reconnectAfterWake();
      jabber.slowDownLatestStream();
      break;
    case End::Quit:
      QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
      QuitDrain::shared().finish();
      // What the quit saved is all the app keeps: the process ends here.
      EXPECT_GE(total(), handedOn) << "handed on after the quit's save";
      EXPECT_GE(total(), shown);
      // The app starts again: its session reads the history the quit saved.
      jabber.session.reset();
      jabber.preferences->waitForWrites();
      ASSERT_TRUE(jabber.signIn());
      break;
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return jabber.connected(); }, 10000));
    ASSERT_TRUE(jabber.presenceInForce());
    // Whatever the server still holds comes after the next sign-in, before the peer's next word.
    ASSERT_TRUE(jabber.peerReachesSession(QStringLiteral("after the %1").arg(name), 120000))
        << jabber.failures.join(" | ").toStdString() << "; " << total() << " shown, " << shown
        << " before the end, " << handedOn << " handed on by the stream that ended"
        << jabber.whereThePeersMessageWent().toStdString();
    // What the server kept for the account while the old connection closed beside the new one
    // comes at the sign-in after.
    jabber.note(QStringLiteral("after the %1: %2 in the chat").arg(name).arg(total()));
    if (exactlyOnce && total() < count) {
      jabber.session->reconnectAfterWake();
      jabber.slowDownLatestStream();
      ASSERT_TRUE(testsupport::waitUntil([&] { return jabber.connected(); }, 10000));
    }
    if (exactlyOnce) {
      ASSERT_TRUE(testsupport::waitUntil([&] { return total() >= count; }, 60000))
          << total() << " shown, " << shown << " before the end, " << handedOn
          << " handed on by the first stream; bounced to the peer: "
          << std::count_if(
                 jabber.peerReceived.begin(), jabber.peerReceived.end(),
                 [](const XmlElement &stanza) { return stanza.attribute("type") == "error"; })
          << jabber.whereThePeersMessageWent().toStdString() << "\nmissing: " << [&] {
               QStringList missing;
               const QMap<QString, int> texts = inChat();
               for (int i = 0; i < count; ++i)
                 if (!texts.contains(numberedText(qPrintable(head), i)))
                   missing << QString::number(i);
               return missing.join(' ').toStdString();
             }();
    }
    const QMap<QString, int> texts = inChat();
    EXPECT_LT(shown, count) << "the app had taken everything before the end";
    EXPECT_EQ(total(), texts.size()) << "a message shows twice";
    if (exactlyOnce)
      EXPECT_EQ(texts.size(), count);
    else
      EXPECT_GE(texts.size(), handedOn);
    EXPECT_EQ(jabber.failures, QStringList());
    RecordProperty(std::string("in_chat_after_") + name, texts.size());
  }
}

INSTANTIATE_TEST_SUITE_P(, JabberDeliveryEndsProsodyTest, ::testing::ValuesIn(kDeliveryServers),
                         [](const auto &test) { return std::string(test.param.name); });

INSTANTIATE_TEST_SUITE_P(, JabberDeliveryProsodyTest, ::testing::ValuesIn(kDeliveryServers),
                         [](const auto &test) { return std::string(test.param.name); });

// A text near the largest the app takes goes through ejabberd's shaper as Debian ships it (3,000
// bytes a second): over a minute on its way, while the server takes the app's bytes a window at a
// time and says nothing. The stream stays, and the message reads "sent" and is at the peer.
// Open: with stream management ejabberd itself ends the session a minute after it asked for an
// acknowledgement ("The remote host closed the connection"): the answer waits behind the text in
// the bytes its shaper reads.
TEST(JabberDeliveryShaperTest, ALargeTextThroughEjabberdsShaperReadsSentAndArrives) {
  for (const bool streamManagement : {false}) {
    SCOPED_TRACE(streamManagement ? "stream management" : "ping");
    JabberDelivery jabber(DeliveryServer{"", true, streamManagement});
    // A bound shorter than the text's way through the shaper (about 84 s), so that only what
    // moves keeps the stream: between two of the shaper's windows a half minute may pass.
    jabber.answerBound = std::chrono::minutes(1);
    jabber.throughRelay = false;
    ASSERT_TRUE(jabber.start());
    const QString text = numberedText("shaped", 0, 245 * 1024);
    QElapsedTimer sending;
    sending.start();
    ASSERT_TRUE(jabber.session->sendText(text, jabber.chatID));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return jabber.outgoingDeliveries() != QList{MessageDeliveryState::sending}; },
        240000));
    EXPECT_EQ(jabber.outgoingDeliveries(), QList{MessageDeliveryState::sent})
        << jabber.failures.join(" | ").toStdString();
    EXPECT_GE(sending.elapsed(), jabber.answerBound.count())
        << "the shaper did not hold the text past the answer bound";
    ASSERT_TRUE(testsupport::waitUntil([&] { return jabber.peerGot(text) == 1; }, 60000));
    EXPECT_EQ(jabber.failures, QStringList());
    RecordProperty(streamManagement ? "ms_to_sent_sm" : "ms_to_sent_ping",
                   QString::number(sending.elapsed()).toStdString());
  }
}

// A contact's avatar as its notification carries it (1.5 MiB of XEP-0084 data), through a
// server that takes stanzas that large: the stream reads it and goes on, and the chat shows no
// error and the contact's next message.
TEST(JabberDeliveryLimitTest, ALargeAvatarNotificationIsReadAndTheStreamGoesOn) {
  JabberDelivery jabber(ProsodyServer::Options{.stanzaSizeLimit = 4 * 1024 * 1024});
  ASSERT_TRUE(jabber.start());
  const XmlElement avatar =
      XmlElement::make("message")
          .withAttribute("to", jabber.me.address)
          .withAttribute("type", "headline")
          .withChild(
              XmlElement::make("event", "http://jabber.org/protocol/pubsub#event")
                  .withChild(
                      XmlElement::make("items")
                          .withAttribute("node", "urn:xmpp:avatar:data")
                          .withChild(XmlElement::make("item")
                                         .withAttribute("id", "avatar-hash")
                                         .withChild(XmlElement::make("data", "urn:xmpp:avatar:data")
                                                        .withText(QString(1536 * 1024, u'A'))))));
  int avatarsRead = 0;
  for (XmppClientStream *stream : jabber.transports.last()->findChildren<XmppClientStream *>())
    QObject::connect(stream, &XmppClientStream::stanzaReceived, [&](const XmlElement &stanza) {
      if (stanza.child("event", "http://jabber.org/protocol/pubsub#event"))
        ++avatarsRead;
    });
  ASSERT_TRUE(jabber.peerStream->send(avatar));
  ASSERT_TRUE(jabber.peerReachesSession(QStringLiteral("after the avatar"), 30000))
      << jabber.failures.join(" | ").toStdString();
  EXPECT_EQ(avatarsRead, 1);
  EXPECT_FALSE(jabber.session->chatError());
  EXPECT_EQ(jabber.failures, QStringList());
  EXPECT_TRUE(jabber.connected());
}

TEST(JabberDeliveryLimitTest, AMessageLargerThanTheServerTakesIsRefusedBeforeItIsStored) {
  JabberDelivery jabber(ProsodyServer::Options{});
  ASSERT_TRUE(jabber.start());
  struct Case {
    const char *name;
    QString text;
    bool refused;
  };
  // The limit is on the stanza as written: escaping and multi-byte characters grow it.
  const Case cases[] = {
      {"300 KB of letters", QString(300 * 1024, u'x'), true},
      {"66,000 angle brackets, 4 bytes each", QString(66000, u'<'), true},
      {"90,000 euro signs, 3 bytes each", QString(90000, QChar(0x20AC)), true},
      {"200 KB of letters", QString(200 * 1024, u'y'), false},
  };
  qsizetype stored = 0;
  for (const Case &c : cases) {
    const bool handedOver = jabber.session->sendText(c.text, jabber.chatID);
    EXPECT_EQ(handedOver, !c.refused) << c.name;
    stored += handedOver;
    EXPECT_EQ(jabber.messages().size(), stored) << c.name;
    const QString error = jabber.session->chatError().value_or(QString());
    EXPECT_EQ(error.startsWith("Message not sent: it takes ") &&
                  error.endsWith(" KB, more than the 252 KB a Jabber server takes in one message. "
                                 "Shorten it and try again. Your draft has been kept."),
              c.refused)
        << c.name << ": " << error.toStdString();
  }
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return jabber.allOutgoing(MessageDeliveryState::sent); }));
  EXPECT_EQ(jabber.session->state().kind, JabberSession::State::Kind::connected);
  ASSERT_TRUE(testsupport::waitUntil([&] { return jabber.peerGot(cases[3].text) == 1; }));
  for (const Case &c : cases)
    EXPECT_EQ(jabber.peerGot(c.text), c.refused ? 0 : 1) << c.name;
}

TEST(JabberDeliveryLimitTest, AMessageTheServerEndsTheStreamOverFailsWithItsOwnSentence) {
  // Below what the session knows of: the server's refusal is the only word on it.
  JabberDelivery jabber(ProsodyServer::Options{.stanzaSizeLimit = 16 * 1024});
  ASSERT_TRUE(jabber.start());
  ASSERT_TRUE(jabber.session->sendText(QStringLiteral("small first"), jabber.chatID));
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return jabber.allOutgoing(MessageDeliveryState::sent); }));
  const QString large(20 * 1024, u'z');
  ASSERT_TRUE(jabber.session->sendText(large, jabber.chatID));
  ASSERT_TRUE(testsupport::waitUntil([&] {
    return jabber.outgoingDeliveries().value(1) == MessageDeliveryState::failed;
  })) << jabber.session->state().failure.toStdString();
  EXPECT_EQ(
      jabber.outgoingDeliveries(),
      QList<MessageDeliveryState>({MessageDeliveryState::sent, MessageDeliveryState::failed}));
  EXPECT_EQ(jabber.session->chatError(), QLatin1String(JabberMessages::failedPrefix) +
                                             QLatin1String(XmppClientStream::kStanzaTooLargeText) +
                                             QLatin1String(JabberMessages::failedSuffix));
  EXPECT_EQ(jabber.session->state().kind, JabberSession::State::Kind::failed);
  EXPECT_TRUE(jabber.session->state().failure.contains("XML stanza is too big"))
      << jabber.session->state().failure.toStdString();
  EXPECT_EQ(jabber.peerGot("small first"), 1);
  EXPECT_EQ(jabber.peerGot(large), 0);
}

} // namespace
