#include "XmppStreamEvents.h"
#include "support/ProsodyServer.h"
#include "xmpp/XmppClientStream.h"

#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using testsupport::ProsodyServer;

XmppClientSettings prosodySettings(const ProsodyServer &server, const QString &user, quint16 port) {
  XmppClientSettings settings =
      XmppClientSettings::forAccount(user + "@" + server.domain(), "127.0.0.1", port);
  settings.caCertificates = server.caCertificates();
  settings.directTls = port == server.directTlsPort();
  return settings;
}

// Connects and signs in; false (with the events so far in the failure message) otherwise.
::testing::AssertionResult signInOnProsody(XmppClientStream &stream, XmppStreamEvents &events,
                                           const QString &password) {
  if (!stream.connectToServer())
    return ::testing::AssertionFailure() << stream.errorString().toStdString();
  if (!events.waitFor("connected") || !stream.authenticate(password) ||
      !events.waitFor("authenticated"))
    return ::testing::AssertionFailure() << events.log.join(" | ").toStdString();
  return ::testing::AssertionSuccess();
}

XmlElement prosodyChatMessage(const QString &to, const QString &id, const QString &body) {
  XmlElement message = XmlElement::make("message")
                           .withAttribute("to", to)
                           .withAttribute("type", "chat")
                           .withChild(XmlElement::make("body").withText(body));
  if (!id.isEmpty())
    message = std::move(message).withAttribute("id", id);
  return message;
}

class XmppClientStreamProsodyTest : public testsupport::ProsodySuite {};

// Alice on the STARTTLS port and Bob on the direct-TLS port, both signed in.
class XmppClientStreamProsodyPairTest : public testsupport::ProsodySuite {
protected:
  void SetUp() override {
    ASSERT_TRUE(signInOnProsody(alice, aliceEvents, kAlicePassword));
    ASSERT_TRUE(signInOnProsody(bob, bobEvents, kBobPassword));
  }

  XmppClientStream alice{prosodySettings(*server, "alice", server->port())};
  XmppClientStream bob{prosodySettings(*server, "bob", server->directTlsPort())};
  XmppStreamEvents aliceEvents{alice};
  XmppStreamEvents bobEvents{bob};
};

TEST_F(XmppClientStreamProsodyTest, SignsInAndBindsOnTheStartTlsAndTheDirectTlsPort) {
  for (const quint16 port : {server->port(), server->directTlsPort()}) {
    XmppClientStream stream(prosodySettings(*server, "alice", port));
    XmppStreamEvents events(stream);
    ASSERT_TRUE(signInOnProsody(stream, events, kAlicePassword)) << "port " << port;
    EXPECT_TRUE(stream.isSecure());
    EXPECT_TRUE(stream.isAuthenticated());
    EXPECT_TRUE(stream.boundJid().startsWith("alice@quorvex.test/Quorvex-"))
        << stream.boundJid().toStdString();
    stream.disconnectFromServer();
    EXPECT_EQ(events.log, QStringList({"connected", "authenticated", "disconnected: "}));
    EXPECT_FALSE(stream.isAuthenticated());
  }
}

TEST_F(XmppClientStreamProsodyTest, TheEventLoopTurnsWhileTheKeyForProsodysCountIsDerived) {
  XmppClientStream stream(prosodySettings(*server, "alice", server->port()));
  XmppStreamEvents events(stream);
  int turnsWhileDeriving = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { turnsWhileDeriving += stream.isDerivingKey(); });
  timer.start(0);
  ASSERT_TRUE(signInOnProsody(stream, events, kAlicePassword));
  EXPECT_GT(turnsWhileDeriving, 0);
  EXPECT_FALSE(stream.isDerivingKey());
}

TEST_F(XmppClientStreamProsodyPairTest, ABurstThatPiledUpWhileTheAppWasBusyArrivesWholeInPieces) {
  // Stanzas of three times the read buffer (below prosody's stanza limit) between small ones.
  const int stanzaCount = 600;
  const auto bodyOf = [](int i) {
    const qsizetype size = i % 20 == 0 ? 3 * XmppClientStream::kReadBufferBytes : 40;
    return QString(size, QChar(u'a' + i % 26)) + QString::number(i);
  };
  // What each turn of the event loop hands over, in body text.
  qsizetype bodyBytesThisTurn = 0;
  qsizetype mostBodyBytesInATurn = 0;
  QObject::connect(&alice, &XmppClientStream::stanzaReceived, [&](const XmlElement &stanza) {
    if (const XmlElement *body = stanza.child("body"))
      bodyBytesThisTurn += body->text.size();
  });
  QTimer turns;
  QObject::connect(&turns, &QTimer::timeout, [&] {
    mostBodyBytesInATurn = std::max(mostBodyBytesInATurn, std::exchange(bodyBytesThisTurn, 0));
  });
  turns.start(0);
  for (int i = 0; i < stanzaCount; ++i)
    ASSERT_TRUE(bob.send(prosodyChatMessage(alice.boundJid(), QString::number(i), bodyOf(i))));
  ASSERT_TRUE(bobEvents.waitFor("sent: " + QString::number(stanzaCount - 1), 60000));
  // The app is busy while the server goes on sending: what it sends waits in the network.
  QThread::msleep(500);
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return aliceEvents.stanzas.size() >= stanzaCount || aliceEvents.ended(); }, 60000))
      << aliceEvents.stanzas.size() << " of " << stanzaCount;
  ASSERT_EQ(aliceEvents.stanzas.size(), stanzaCount) << aliceEvents.log.join(" | ").toStdString();
  for (int i = 0; i < stanzaCount; ++i) {
    const XmlElement &received = aliceEvents.stanzas[i];
    ASSERT_EQ(received.attribute("id"), QString::number(i));
    ASSERT_NE(received.child("body"), nullptr) << i;
    ASSERT_EQ(received.child("body")->text, bodyOf(i)) << i;
  }
  // A turn reads one buffer at a time, which completes at most one large stanza and some small
  // ones, never everything that piled up.
  EXPECT_LE(mostBodyBytesInATurn, 5 * XmppClientStream::kReadBufferBytes);
}

TEST_F(XmppClientStreamProsodyPairTest,
       MessagesTravelBetweenTwoAccountsAndWrittenStanzasAreReported) {
  ASSERT_TRUE(alice.send(XmlElement::make("presence").withAttribute("id", "presence-1")));
  ASSERT_TRUE(alice.send(prosodyChatMessage(bob.boundJid(), {}, "no id")));
  ASSERT_TRUE(alice.send(prosodyChatMessage(bob.boundJid(), "message-1", "Hello <Bob> & co")));
  ASSERT_TRUE(alice.send(XmlElement::make("iq")
                             .withAttribute("type", "get")
                             .withAttribute("id", "ping-1")
                             .withChild(XmlElement::make("ping", "urn:xmpp:ping"))));
  ASSERT_TRUE(aliceEvents.waitFor("sent: message-1"));
  ASSERT_TRUE(testsupport::waitUntil([&] { return bobEvents.stanzas.size() >= 2; }));
  // Written iq stanzas and stanzas without an id are not reported; the ping's answer arrives.
  const auto pingAnswer = [&]() -> const XmlElement * {
    for (const XmlElement &stanza : aliceEvents.stanzas)
      if (stanza.name == "iq" && stanza.attribute("id") == "ping-1")
        return &stanza;
    return nullptr;
  };
  ASSERT_TRUE(testsupport::waitUntil([&] { return pingAnswer() != nullptr; }));
  EXPECT_EQ(pingAnswer()->attribute("type"), "result");
  EXPECT_EQ(aliceEvents.log,
            QStringList({"connected", "authenticated", "sent: presence-1", "sent: message-1"}));

  const XmlElement &received = bobEvents.stanzas.last();
  EXPECT_EQ(received.name, "message");
  EXPECT_EQ(received.ns, "jabber:client");
  EXPECT_EQ(received.attribute("id"), "message-1");
  EXPECT_EQ(received.attribute("from"), alice.boundJid());
  ASSERT_NE(received.child("body"), nullptr);
  EXPECT_EQ(received.child("body")->text, "Hello <Bob> & co");
}

TEST_F(XmppClientStreamProsodyTest, AWrongPasswordFailsAuthenticationWithTheServersCondition) {
  XmppClientStream stream(prosodySettings(*server, "alice", server->port()));
  XmppStreamEvents events(stream);
  ASSERT_TRUE(stream.connectToServer());
  ASSERT_TRUE(events.waitFor("connected"));
  ASSERT_TRUE(stream.authenticate("not-the-password"));
  ASSERT_TRUE(events.waitFor("authentication failed"));
  EXPECT_TRUE(events.line("authentication failed")
                  .startsWith("authentication failed: The address or the password is wrong. "
                              "(not-authorized)"))
      << events.line("authentication failed").toStdString();
  EXPECT_FALSE(stream.isAuthenticated());
  // The refused exchange is not followed by another try on the same stream.
  EXPECT_FALSE(stream.authenticate(kAlicePassword));
  EXPECT_FALSE(stream.send(prosodyChatMessage("bob@quorvex.test", "m", "x")));
  stream.disconnectFromServer();
  EXPECT_EQ(events.log.last(), "disconnected: ");
}

TEST_F(XmppClientStreamProsodyTest, ASecondSignInWithTheSameResourceEndsTheFirstWithAReason) {
  XmppClientSettings settings = prosodySettings(*server, "alice", server->port());
  XmppClientStream first(settings);
  XmppClientStream second(settings);
  XmppStreamEvents firstEvents(first);
  XmppStreamEvents secondEvents(second);
  ASSERT_TRUE(signInOnProsody(first, firstEvents, kAlicePassword));
  ASSERT_TRUE(signInOnProsody(second, secondEvents, kAlicePassword));
  ASSERT_TRUE(firstEvents.waitFor("disconnected"));
  EXPECT_TRUE(
      firstEvents.line("disconnected")
          .startsWith("disconnected: Another client signed in with the same resource. (conflict)"))
      << firstEvents.line("disconnected").toStdString();
  EXPECT_FALSE(secondEvents.ended());
}

// Answers SRV lookups from a table, on the event loop.
class TableSrvResolver : public XmppSrvResolver {
public:
  explicit TableSrvResolver(QList<XmppSrvRecord> records) : records_(std::move(records)) {}
  void resolve(const QString &domain, Done done) override {
    asked = domain;
    QTimer::singleShot(0, [records = records_, done = std::move(done)] { done(records); });
  }
  static inline QString asked;

private:
  QList<XmppSrvRecord> records_;
};

TEST_F(XmppClientStreamProsodyTest, WithoutAHostTheServiceRecordsAreTriedInOrder) {
  const quint16 closedPort = testsupport::freePort();
  XmppClientSettings settings = prosodySettings(*server, "alice", server->port());
  settings.host.clear();
  XmppClientStream stream(settings, nullptr,
                          std::make_unique<TableSrvResolver>(QList<XmppSrvRecord>{
                              {"127.0.0.1", server->port(), 20, 0},
                              {"127.0.0.1", closedPort, 10, 0},
                          }));
  XmppStreamEvents events(stream);
  ASSERT_TRUE(signInOnProsody(stream, events, kAlicePassword));
  EXPECT_EQ(TableSrvResolver::asked, "quorvex.test");
}

TEST_F(XmppClientStreamProsodyTest, ADomainWithoutTheServiceIsNotConnected) {
  XmppClientSettings settings = prosodySettings(*server, "alice", server->port());
  settings.host.clear();
  XmppClientStream stream(settings, nullptr,
                          std::make_unique<TableSrvResolver>(QList<XmppSrvRecord>{{".", 0, 0, 0}}));
  XmppStreamEvents events(stream);
  ASSERT_TRUE(stream.connectToServer());
  ASSERT_TRUE(events.waitFor("disconnected"));
  EXPECT_EQ(events.log,
            QStringList({"disconnected: The domain quorvex.test offers no Jabber service."}));
}

TEST(XmppClientStreamRefusalTest, ServersThatCannotProveTheDomainOrEncryptAreRefused) {
  struct Case {
    const char *name;
    ProsodyServer::Options options;
    bool directTls;
    QString reasonStart;
  };
  const Case cases[] = {
      {"no STARTTLS",
       {.tls = false},
       false,
       "The server does not offer an encrypted connection (STARTTLS)."},
      {"certificate for another domain, STARTTLS",
       {.certificateForDomain = false},
       false,
       "The server's certificate is not valid for quorvex.test: "},
      {"certificate for another domain, direct TLS",
       {.certificateForDomain = false},
       true,
       "The server's certificate is not valid for quorvex.test: "},
  };
  for (const Case &c : cases) {
    ProsodyServer server(c.options);
    ASSERT_TRUE(server.registerAccount("alice", "alice-secret")) << server.error().toStdString();
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    XmppClientStream stream(
        prosodySettings(server, "alice", c.directTls ? server.directTlsPort() : server.port()));
    XmppStreamEvents events(stream);
    ASSERT_TRUE(stream.connectToServer()) << c.name;
    ASSERT_TRUE(events.waitFor("disconnected")) << c.name;
    ASSERT_EQ(events.log.size(), 1) << c.name << ": " << events.log.join(" | ").toStdString();
    EXPECT_TRUE(events.log.first().startsWith("disconnected: " + c.reasonStart))
        << c.name << ": " << events.log.first().toStdString();
    EXPECT_FALSE(stream.authenticate("alice-secret")) << c.name;
  }
}

// The most a connection's sender and receiver buffers may hold together, and 4 MiB more.
qsizetype largestLoopbackBacklog() {
  qsizetype largest = 4 << 20;
  for (const char *path : {"/proc/sys/net/ipv4/tcp_wmem", "/proc/sys/net/ipv4/tcp_rmem"}) {
    QFile limits(QString::fromLatin1(path));
    const QList<QByteArray> fields = limits.open(QIODevice::ReadOnly)
                                         ? limits.readAll().simplified().split(' ')
                                         : QList<QByteArray>();
    largest += fields.size() == 3 ? fields[2].toLongLong() : 32 << 20;
  }
  return largest;
}

TEST(XmppClientStreamKilledServerTest, AServerThatDiesEndsTheStreamAndFailsWhatWasNotWritten) {
  ProsodyServer server;
  ASSERT_TRUE(server.registerAccount("alice", "alice-secret")) << server.error().toStdString();
  ASSERT_TRUE(server.start()) << server.error().toStdString();
  XmppClientStream stream(prosodySettings(server, "alice", server.port()));
  XmppStreamEvents events(stream);
  ASSERT_TRUE(signInOnProsody(stream, events, "alice-secret"));

  // More than the system's buffers on both sides of the connection can hold at their largest, so
  // that the bytes cannot all be taken before the connection breaks: what the connection took
  // reads sent, the rest failed.
  ASSERT_TRUE(stream.send(
      prosodyChatMessage("bob@quorvex.test", "large", QString(largestLoopbackBacklog(), 'x'))));
  ASSERT_TRUE(stream.send(prosodyChatMessage("bob@quorvex.test", "after", "small")));
  ASSERT_TRUE(stream.send(XmlElement::make("iq")
                              .withAttribute("type", "get")
                              .withAttribute("id", "iq-1")
                              .withChild(XmlElement::make("ping", "urn:xmpp:ping"))));
  server.kill();
  ASSERT_TRUE(events.waitFor("disconnected"));
  const QStringList afterSignIn = events.log.mid(2);
  ASSERT_EQ(afterSignIn.size(), 4) << events.log.join(" | ").toStdString();
  EXPECT_EQ(afterSignIn.mid(0, 3),
            QStringList({"send failed: large", "send failed: after", "send failed: iq-1"}));
  EXPECT_TRUE(afterSignIn.last().size() > QString("disconnected: ").size())
      << afterSignIn.last().toStdString();
  EXPECT_FALSE(stream.send(prosodyChatMessage("bob@quorvex.test", "later", "x")));
}

} // namespace
