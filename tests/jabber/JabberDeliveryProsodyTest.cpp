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
#include "support/EjabberdServer.h"

#include <QElapsedTimer>
#include <QSet>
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

  ::testing::AssertionResult start() {
    if (!server.start())
      return ::testing::AssertionFailure() << server.error().toStdString();
    me = registerJabberTestAccount(server, "sender");
    // Exempt from ejabberd's shaper: the peer sends bursts.
    peer = registerJabberTestAccount(server, "unshapedreceiver");
    peerStream = signInAvailableJabberPeer(server, peer.user, peer.password, peerReceived);
    if (!jabberServerHandledEverythingSent(*peerStream, peerReceived, server.domain()))
      return ::testing::AssertionFailure() << "the peer is not signed in";
    relay = std::make_unique<JabberTestRelay>(server.port());
    JabberSession::Timing timing;
    timing.requestTimeout = kDeliveryRequestTimeout;
    session = std::make_unique<JabberSession>(
        *preferences,
        [authorities = server.caCertificates()]() -> std::unique_ptr<JabberTransport> {
          auto transport = std::make_unique<XMPPJabberTransport>(authorities);
          transport->setKeepAlive(kDeliveryKeepAlive, kDeliveryAnswerBound);
          return transport;
        },
        nullptr, timing);
    QObject::connect(session.get(), &JabberSession::stateChanged, [this] {
      if (session->state().kind == JabberSession::State::Kind::failed)
        failures.append(session->state().failure);
    });
    session->connect(JabberAccount{me.address, "127.0.0.1", relay->port(), me.password});
    if (!testsupport::waitUntil(
            [&] { return session->state().kind == JabberSession::State::Kind::connected; }, 10000))
      return ::testing::AssertionFailure() << session->state().failure.toStdString();
    chatID = session->openChat(peer.address).value_or(QString());
    return ::testing::AssertionSuccess();
  }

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
  bool peerReachesSession(const QString &text) {
    if (!peerStream->send(XmlElement::make("message")
                              .withAttribute("to", me.address)
                              .withAttribute("type", "chat")
                              .withChild(XmlElement::make("body").withText(text))))
      return false;
    return testsupport::waitUntil([&] {
      return std::any_of(messages().begin(), messages().end(),
                         [&](const JabberStoredMessage &message) { return message.text == text; });
    });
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
};

QString numberedText(const char *head, int index, qsizetype size = 0) {
  const QString text = QStringLiteral("%1 %2 ").arg(QLatin1String(head)).arg(index);
  return text + QString(std::max<qsizetype>(0, size - text.size()), u'x');
}

class JabberDeliveryProsodyTest : public ::testing::TestWithParam<DeliveryServer> {
protected:
  void SetUp() override {
    // Open: on ejabberd with stream management the burst still ends the session with "Too many
    // unacked stanzas" (8,000 to 13,000 of 20,000 arrive), though every request is answered as
    // it is read, with the relay or without, with the session exempt from the shaper or not.
    ASSERT_TRUE(jabber.start());
  }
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

// A stranger (an account in no one's roster) sends a chat message with an extension nested 42
// deep, past what the reader builds: it is skipped and counted as handled, the stream stays, and
// the server does not hand it over again at the next sign-in.
TEST_P(JabberDeliveryProsodyTest, AStrangersMessageNestedTooDeepNeitherEndsTheStreamNorReturns) {
  const JabberTestAccount strangerAccount = registerJabberTestAccount(jabber.server, "stranger");
  QList<XmlElement> strangerReceived;
  const std::unique_ptr<XmppClientStream> stranger = signInJabberPeer(
      jabber.server, strangerAccount.user, strangerAccount.password, strangerReceived);
  XmlElement extension = XmlElement::make("x");
  for (int depth = 2; depth < 42; ++depth)
    extension = XmlElement::make("x").withChild(std::move(extension));
  ASSERT_TRUE(stranger->send(
      XmlElement::make("message")
          .withAttribute("to", jabber.me.address)
          .withAttribute("type", "chat")
          .withAttribute("id", "deep")
          .withChild(XmlElement::make("body").withText("deep"))
          .withChild(
              XmlElement::make("x", "urn:quorvex:test:deep").withChild(std::move(extension)))));
  ASSERT_TRUE(
      jabberServerHandledEverythingSent(*stranger, strangerReceived, jabber.server.domain()));
  ASSERT_TRUE(jabber.peerReachesSession(QStringLiteral("after the deep one")));

  jabber.session->reconnectAfterWake();
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return jabber.session->state().kind == JabberSession::State::Kind::connected; },
      10000));
  ASSERT_TRUE(jabber.peerReachesSession(QStringLiteral("after signing in again")));
  EXPECT_EQ(jabber.failures, QStringList());
  EXPECT_EQ(jabber.session->conversations().conversations().size(), 1)
      << "the stranger's message is not kept";
}

// 20,000 messages from the peer at up to 5,000 a second, far beyond ejabberd's queue of 5,000
// unacknowledged stanzas. (A peer exempt from the shaper writing all 20,000 at once outruns
// ejabberd's own session process, which then handles the stanzas routed to it ahead of the
// client's answer in its queue, whatever the client does: not a case a client can mend. So does
// a peer that keeps writing while a starved machine gives the client no time to read: the peer
// stays within half that queue of what the client has taken.)
TEST_P(JabberDeliveryProsodyTest, ABurstOfTwentyThousandMessagesArrivesWholeAndOnce) {
  constexpr int count = 20000;
  constexpr int step = 500;
  constexpr int aheadAtMost = 2500;
  const auto incoming = [&] {
    return std::count_if(jabber.messages().begin(), jabber.messages().end(),
                         [](const JabberStoredMessage &message) { return !message.outgoing; });
  };
  for (int i = 0; i < count; ++i) {
    if (i % step == 0) {
      QElapsedTimer pause;
      pause.start();
      testsupport::waitUntil([&] { return pause.elapsed() >= 100; });
      ASSERT_TRUE(testsupport::waitUntil([&] { return incoming() >= i - aheadAtMost; }, 150000))
          << incoming() << " of " << i << "; " << jabber.failures.join(" | ").toStdString();
    }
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

// The server reads nothing of the app's for longer than a roster change may wait, then reads
// again: the message reads "sent" once the server confirms it.
TEST_P(JabberDeliveryProsodyTest, AServerThatStopsReadingAWhileConfirmsLateAndTheMessageReadsSent) {
  jabber.relay->holdAppBytes(true);
  ASSERT_TRUE(jabber.session->sendText(QStringLiteral("held a while"), jabber.chatID));
  QElapsedTimer held;
  held.start();
  testsupport::waitUntil([&] { return held.elapsed() >= 3 * kDeliveryRequestTimeout.count(); });
  EXPECT_EQ(jabber.outgoingDeliveries(),
            QList<MessageDeliveryState>{MessageDeliveryState::sending});
  jabber.relay->holdAppBytes(false);
  ASSERT_TRUE(testsupport::waitUntil([&] {
    return jabber.allOutgoing(MessageDeliveryState::sent);
  })) << jabber.session->chatError().value_or(QString()).toStdString();
  ASSERT_TRUE(testsupport::waitUntil([&] { return jabber.peerGot("held a while") == 1; }));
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

INSTANTIATE_TEST_SUITE_P(, JabberDeliveryProsodyTest, ::testing::ValuesIn(kDeliveryServers),
                         [](const auto &test) { return std::string(test.param.name); });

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
