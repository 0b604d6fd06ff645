#include "JabberTestPeers.h"
#include "JabberTransportEventLog.h"
#include "jabber/XMPPJabberTransport.h"
#include "support/ProsodyServer.h"
#include "xmpp/XmppClientStream.h"
#include "xmpp/XmppSrvResolver.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace {

using testsupport::ProsodyServer;

JabberAccount prosodyAccount(const ProsodyServer &server, const QString &user,
                             const QString &password) {
  return {user + "@" + server.domain(), QStringLiteral("127.0.0.1"), server.port(), password};
}

class XMPPJabberTransportProsodyTest : public testsupport::ProsodySuite {
protected:
  // Connects alice's transport and waits for the outcome.
  void connectAlice(XMPPJabberTransport &transport, JabberTransportEventLog &log,
                    const QString &password = QLatin1String(kAlicePassword)) {
    log.listen(transport);
    ASSERT_EQ(transport.connect(prosodyAccount(*server, "alice", password)), std::nullopt);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !log.lines.isEmpty(); }, 10000));
  }

  std::unique_ptr<XmppClientStream> signInBob(QList<XmlElement> &received) {
    return signInJabberPeer(*server, "bob", QLatin1String(kBobPassword), received);
  }
};

TEST_F(XMPPJabberTransportProsodyTest, SignsInWithAFreshResourceAndForgetsThePassword) {
  QStringList resources;
  for (int attempt = 0; attempt < 2; ++attempt) {
    XMPPJabberTransport transport(server->caCertificates());
    JabberTransportEventLog log;
    connectAlice(transport, log);
    EXPECT_EQ(log.lines, QStringList{"connected"});
    EXPECT_FALSE(transport.hasPassword());
    EXPECT_TRUE(transport.boundJid().startsWith("alice@quorvex.test/Quorvex-"))
        << transport.boundJid().toStdString();
    EXPECT_EQ(transport.resource().size(), QStringLiteral("Quorvex-").size() + 8);
    resources.append(transport.resource());
    // A disconnect the session asks for reports nothing.
    transport.onEvent = nullptr;
    transport.disconnect();
  }
  EXPECT_NE(resources[0], resources[1]);
}

TEST_F(XMPPJabberTransportProsodyTest, AWrongPasswordEndsInTheSignInSentenceWithoutRetry) {
  XMPPJabberTransport transport(server->caCertificates());
  JabberTransportEventLog log;
  connectAlice(transport, log, "not-the-password");
  ASSERT_TRUE(testsupport::waitUntil([&] { return !log.matching("disconnected").isEmpty(); }));
  EXPECT_EQ(log.lines, QStringList{"disconnected (final): " +
                                   QLatin1String(XMPPJabberTransport::signInFailedText)});
  EXPECT_FALSE(transport.hasPassword());
}

TEST(XMPPJabberTransportIterationTest, TooFewScramIterationsEndInTheirOwnSentenceWithoutRetry) {
  ProsodyServer weak(ProsodyServer::Options{.scramIterations = 1000});
  ASSERT_TRUE(weak.registerAccount("alice", "alice-secret") && weak.start())
      << weak.error().toStdString();
  XMPPJabberTransport transport(weak.caCertificates());
  JabberTransportEventLog log;
  log.listen(transport);
  ASSERT_EQ(transport.connect(prosodyAccount(weak, "alice", "alice-secret")), std::nullopt);
  ASSERT_TRUE(log.waitFor("disconnected"));
  EXPECT_EQ(log.lines,
            QStringList{"disconnected (final): Jabber sign-in failed. The server asks to hash the "
                        "password 1,000 times (SCRAM iterations); this client accepts 4,096 to "
                        "1,000,000."});
  EXPECT_FALSE(transport.hasPassword());
}

TEST_F(XMPPJabberTransportProsodyTest, AServerWithoutEncryptionIsLeftWithARetry) {
  ProsodyServer plain(ProsodyServer::Options{.tls = false});
  ASSERT_TRUE(plain.registerAccount("alice", kAlicePassword) && plain.start())
      << plain.error().toStdString();
  XMPPJabberTransport transport(plain.caCertificates());
  JabberTransportEventLog log;
  log.listen(transport);
  ASSERT_EQ(transport.connect(prosodyAccount(plain, "alice", kAlicePassword)), std::nullopt);
  ASSERT_TRUE(log.waitFor("disconnected"));
  ASSERT_EQ(log.lines.size(), 1) << log.lines.join(" | ").toStdString();
  EXPECT_TRUE(log.lines[0].startsWith("disconnected (retry): Jabber disconnected. "))
      << log.lines[0].toStdString();
}

TEST_F(XMPPJabberTransportProsodyTest, RefusesToStartWithAnAddressTheStreamCannotUse) {
  XMPPJabberTransport transport(server->caCertificates());
  JabberTransportEventLog log;
  log.listen(transport);
  const std::optional<JabberError> error =
      transport.connect({"not an address", "127.0.0.1", server->port(), "x"});
  ASSERT_TRUE(error.has_value());
  EXPECT_FALSE(error->message.isEmpty());
  EXPECT_TRUE(log.lines.isEmpty());
}

// Answers for the DNS with one record, and tells which domain it was asked for.
class OneRecordResolver : public XmppSrvResolver {
public:
  OneRecordResolver(XmppSrvRecord record, QString &asked) : record_(record), asked_(asked) {}
  void resolve(const QString &domain, Done done) override {
    asked_ = domain;
    QTimer::singleShot(0, [record = record_, done = std::move(done)] { done({record}); });
  }

private:
  XmppSrvRecord record_;
  QString &asked_;
};

TEST_F(XMPPJabberTransportProsodyTest, WithoutAServerTheDomainsServiceRecordIsFollowed) {
  QString asked;
  XMPPJabberTransport transport(server->caCertificates(), [&]() {
    return std::make_unique<OneRecordResolver>(XmppSrvRecord{"127.0.0.1", server->port(), 0, 0},
                                               asked);
  });
  JabberTransportEventLog log;
  log.listen(transport);
  // The port given is not the one served: only the record leads to the server.
  ASSERT_EQ(transport.connect({"alice@" + server->domain(), "", 9, kAlicePassword}), std::nullopt);
  ASSERT_TRUE(log.waitFor("connected")) << log.lines.join(" | ").toStdString();
  EXPECT_EQ(asked, server->domain());
  transport.onEvent = nullptr;
  transport.disconnect();
}

TEST_F(XMPPJabberTransportProsodyTest, SendsOnlyOnceOnlineAndOnlyOneWellFormedElement) {
  XMPPJabberTransport transport(server->caCertificates());
  EXPECT_EQ(transport.send("<presence/>"),
            JabberError{QLatin1String(XMPPJabberTransport::notConnectedText)});
  JabberTransportEventLog log;
  connectAlice(transport, log);
  for (const QString &bad : {QStringLiteral("<message>"), QStringLiteral("<a/><b/>"),
                             QStringLiteral("plain text"), QStringLiteral("")}) {
    const std::optional<JabberError> error = transport.send(bad);
    EXPECT_TRUE(error.has_value()) << bad.toStdString();
  }
}

TEST_F(XMPPJabberTransportProsodyTest, ReportsWrittenMessagesAndPresencesAndPassesStanzasOn) {
  XMPPJabberTransport transport(server->caCertificates());
  JabberTransportEventLog log;
  connectAlice(transport, log);
  QList<XmlElement> bobReceived;
  std::unique_ptr<XmppClientStream> bob = signInBob(bobReceived);

  const QString to = bob->boundJid();
  ASSERT_EQ(transport.send("<presence id='P1'><priority>0</priority></presence>"), std::nullopt);
  ASSERT_EQ(transport.send("<message to='" + to + "' type='chat'><body>no id</body></message>"),
            std::nullopt);
  ASSERT_EQ(transport.send("<iq type='get' id='Q1'><ping xmlns='urn:xmpp:ping'/></iq>"),
            std::nullopt);
  ASSERT_EQ(transport.send("<message to='" + to +
                           "' type='chat' id='M1'><body>Hello &lt;Bob&gt;</body></message>"),
            std::nullopt);
  ASSERT_TRUE(log.waitFor("sent: M1"));
  EXPECT_EQ(log.matching("sent"), QStringList({"sent: P1", "sent: M1"}));
  // The ping's answer comes back as a stanza; the iq itself was never reported as sent.
  ASSERT_TRUE(log.waitFor("stanza: <iq"));
  EXPECT_TRUE(log.matching("stanza: <iq")[0].contains("id=\"Q1\"") ||
              log.matching("stanza: <iq")[0].contains("id='Q1'"))
      << log.matching("stanza: <iq")[0].toStdString();
  ASSERT_TRUE(testsupport::waitUntil([&] { return bobReceived.size() >= 2; }));
  EXPECT_EQ(bobReceived.last().child("body")->text, "Hello <Bob>");

  // What bob sends arrives as XML text that reads back as the stanza.
  bob->send(XmlElement::make("message")
                .withAttribute("to", transport.boundJid())
                .withAttribute("id", "B1")
                .withChild(XmlElement::make("body").withText("Hi & bye")));
  ASSERT_TRUE(log.waitFor("stanza: <message"));
  EXPECT_TRUE(log.matching("stanza: <message")[0].contains("Hi &amp; bye"))
      << log.matching("stanza: <message")[0].toStdString();
  transport.onEvent = nullptr;
  transport.disconnect();
}

TEST_F(XMPPJabberTransportProsodyTest, AServerThatGoesAwayEndsWithARetryAndNothingFollowsTheClose) {
  ProsodyServer own;
  ASSERT_TRUE(own.registerAccount("alice", kAlicePassword) && own.start())
      << own.error().toStdString();
  XMPPJabberTransport transport(own.caCertificates());
  JabberTransportEventLog log;
  log.listen(transport);
  ASSERT_EQ(transport.connect(prosodyAccount(own, "alice", kAlicePassword)), std::nullopt);
  ASSERT_TRUE(log.waitFor("connected"));
  own.kill();
  ASSERT_TRUE(log.waitFor("disconnected"));
  const QString last = log.lines.last();
  EXPECT_TRUE(last.startsWith("disconnected (retry): Jabber disconnected. ")) << last.toStdString();
  // Nothing follows once the transport is closed.
  const qsizetype seen = log.lines.size();
  transport.disconnect();
  EXPECT_EQ(log.lines.size(), seen);
}

} // namespace
