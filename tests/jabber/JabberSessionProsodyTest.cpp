#include "JabberTestPeers.h"
#include "jabber/JabberSession.h"
#include "jabber/XMPPJabberTransport.h"
#include "support/ProsodyServer.h"
#include "support/TestSupport.h"
#include "xmpp/XmppClientStream.h"

#include <QPointer>
#include <gtest/gtest.h>

// The session on a real server, with bob as the peer through a client stream of our own.
namespace {

using namespace std::chrono_literals;
using testsupport::ProsodyServer;
using SessionStateKind = JabberSession::State::Kind;

// A session whose transports trust the server's test CA; the latest transport stays in reach.
struct ProsodySession {
  testsupport::TempPreferences preferences;
  QPointer<XMPPJabberTransport> transport;
  std::unique_ptr<JabberSession> session;

  ProsodySession(const ProsodyServer &server, JabberSession::Timing timing = {}) {
    const QList<QSslCertificate> authorities = server.caCertificates();
    session = std::make_unique<JabberSession>(
        *preferences,
        [this, authorities]() -> std::unique_ptr<JabberTransport> {
          auto made = std::make_unique<XMPPJabberTransport>(authorities);
          transport = made.get();
          return made;
        },
        nullptr, timing);
  }
  bool waitFor(SessionStateKind kind, int timeoutMs = 10000) {
    return testsupport::waitUntil([&] { return session->state().kind == kind; }, timeoutMs);
  }
};

JabberAccount aliceOn(const ProsodyServer &server, const QString &password) {
  return {"alice@" + server.domain(), "127.0.0.1", server.port(), password};
}

class JabberSessionProsodyTest : public testsupport::ProsodySuite {
protected:
  std::unique_ptr<XmppClientStream> signInBob(QList<XmlElement> &received) {
    return signInJabberPeer(*server, "bob", QLatin1String(kBobPassword), received);
  }
};

const XmlElement *stanzaWithID(const QList<XmlElement> &stanzas, const QString &id) {
  for (const XmlElement &stanza : stanzas)
    if (stanza.attribute("id") == id)
      return &stanza;
  return nullptr;
}

TEST_F(JabberSessionProsodyTest, AnswersAPeersPingAndRefusesWhatItDoesNotKnow) {
  ProsodySession alice(*server);
  alice.session->connect(aliceOn(*server, kAlicePassword));
  ASSERT_TRUE(alice.waitFor(SessionStateKind::connected))
      << alice.session->state().failure.toStdString();
  const QString aliceFull = alice.transport->boundJid();

  QList<XmlElement> received;
  std::unique_ptr<XmppClientStream> bob = signInBob(received);
  ASSERT_TRUE(bob->send(XmlElement::make("iq")
                            .withAttribute("to", aliceFull)
                            .withAttribute("type", "get")
                            .withAttribute("id", "ping-1")
                            .withChild(XmlElement::make("ping", "urn:xmpp:ping"))));
  ASSERT_TRUE(bob->send(XmlElement::make("iq")
                            .withAttribute("to", aliceFull)
                            .withAttribute("type", "get")
                            .withAttribute("id", "version-1")
                            .withChild(XmlElement::make("query", "jabber:iq:version"))));
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return stanzaWithID(received, "ping-1") && stanzaWithID(received, "version-1"); }));
  const XmlElement *pong = stanzaWithID(received, "ping-1");
  EXPECT_EQ(pong->attribute("type"), "result");
  EXPECT_EQ(pong->attribute("from"), aliceFull);
  EXPECT_TRUE(pong->children.isEmpty());
  const XmlElement *refusal = stanzaWithID(received, "version-1");
  EXPECT_EQ(refusal->attribute("type"), "error");
  ASSERT_NE(refusal->child("error"), nullptr);
  EXPECT_EQ(refusal->child("error")->attribute("type"), "cancel");
  EXPECT_NE(
      refusal->child("error")->child("service-unavailable", "urn:ietf:params:xml:ns:xmpp-stanzas"),
      nullptr);
}

TEST_F(JabberSessionProsodyTest, RequestsToTheServerAndSendsToAPeerComplete) {
  ProsodySession alice(*server);
  alice.session->connect(aliceOn(*server, kAlicePassword));
  ASSERT_TRUE(alice.waitFor(SessionStateKind::connected));
  QList<XmlElement> received;
  std::unique_ptr<XmppClientStream> bob = signInBob(received);

  JabberOutcomes outcomes;
  alice.session->sendIQ("get", JabberSession::namespacedElement("query", "jabber:iq:roster"),
                        outcomes.completion());
  alice.session->sendIQ("get", JabberSession::namespacedElement("nothing", "urn:quorvex:none"),
                        outcomes.completion());
  alice.session->sendTracked(XmlElement::make("message")
                                 .withAttribute("id", "M-1")
                                 .withAttribute("to", bob->boundJid())
                                 .withAttribute("type", "chat")
                                 .withChild(XmlElement::make("body").withText("Hello Bob")),
                             outcomes.completion());
  ASSERT_TRUE(testsupport::waitUntil([&] { return outcomes.lines.size() == 3; }));
  EXPECT_TRUE(outcomes.lines.contains("ok: iq")) << outcomes.lines.join(" | ").toStdString();
  EXPECT_TRUE(outcomes.lines.contains("ok: sent")) << outcomes.lines.join(" | ").toStdString();
  const QStringList refused = outcomes.lines.filter("failed: Jabber server: ");
  EXPECT_EQ(refused.size(), 1) << outcomes.lines.join(" | ").toStdString();
  ASSERT_TRUE(testsupport::waitUntil([&] { return stanzaWithID(received, "M-1"); }));
  EXPECT_EQ(stanzaWithID(received, "M-1")->child("body")->text, "Hello Bob");
}

TEST_F(JabberSessionProsodyTest, ARequestTheServerLeavesUnansweredExpires) {
  JabberSession::Timing timing;
  timing.requestTimeout = 300ms;
  ProsodySession alice(*server, timing);
  alice.session->connect(aliceOn(*server, kAlicePassword));
  ASSERT_TRUE(alice.waitFor(SessionStateKind::connected));
  // A server answers no "result": this one waits in vain, beside one that is answered.
  JabberOutcomes unanswered, answered;
  alice.session->sendIQ("result", JabberSession::namespacedElement("query", "urn:quorvex:none"),
                        unanswered.completion());
  alice.session->sendIQ("get", JabberSession::namespacedElement("query", "jabber:iq:roster"),
                        answered.completion());
  ASSERT_TRUE(testsupport::waitUntil([&] { return !unanswered.lines.isEmpty(); }));
  EXPECT_EQ(unanswered.lines,
            QStringList{"failed: " + QLatin1String(JabberPendingRequests::timeoutText)});
  EXPECT_EQ(answered.lines, QStringList{"ok: iq"});
  EXPECT_EQ(alice.session->state().kind, SessionStateKind::connected);
}

TEST_F(JabberSessionProsodyTest, StopsCleanlyFailingWhatIsStillOpen) {
  ProsodySession alice(*server);
  alice.session->connect(aliceOn(*server, kAlicePassword));
  ASSERT_TRUE(alice.waitFor(SessionStateKind::connected));
  QPointer<XMPPJabberTransport> transport = alice.transport;
  JabberOutcomes outcomes;
  alice.session->sendIQ("get", JabberSession::namespacedElement("query", "jabber:iq:roster"),
                        outcomes.completion());
  int stateChanges = 0;
  QObject::connect(alice.session.get(), &JabberSession::stateChanged, [&] { ++stateChanges; });
  alice.session->connect(std::nullopt);
  EXPECT_EQ(outcomes.lines,
            QStringList{"failed: " + QLatin1String(JabberSession::disconnectedText)});
  EXPECT_EQ(alice.session->state(), JabberSession::State::notConfigured());
  // The dropped transport goes once the event loop is back; its closing reports nothing.
  ASSERT_TRUE(testsupport::waitUntil([&] { return transport.isNull(); }));
  EXPECT_EQ(stateChanges, 1);
  EXPECT_EQ(outcomes.lines.size(), 1);
}

TEST_F(JabberSessionProsodyTest, AWrongPasswordFailsWithoutARetry) {
  ProsodySession alice(*server);
  alice.session->connect(aliceOn(*server, "wrong"));
  ASSERT_TRUE(alice.waitFor(SessionStateKind::failed));
  EXPECT_EQ(alice.session->state().failure, QLatin1String(XMPPJabberTransport::signInFailedText));
  EXPECT_FALSE(alice.session->retryScheduled());
}

TEST_F(JabberSessionProsodyTest, ReconnectsWithTheBackOffWhenTheServerComesBack) {
  ProsodyServer own;
  ASSERT_TRUE(own.registerAccount("alice", kAlicePassword) && own.start())
      << own.error().toStdString();
  JabberSession::Timing timing;
  timing.backoffSecond = 10ms;
  timing.stableConnection = 100ms;
  ProsodySession alice(own, timing);
  QStringList failures;
  QList<int> waits;
  QObject::connect(alice.session.get(), &JabberSession::stateChanged, [&] {
    if (alice.session->state().kind == SessionStateKind::failed) {
      failures.append(alice.session->state().failure);
      waits.append(alice.session->retryDelay());
    }
  });
  alice.session->connect(aliceOn(own, kAlicePassword));
  ASSERT_TRUE(alice.waitFor(SessionStateKind::connected));

  own.kill();
  // The stream's end, then retries against a closed port: each waits longer than the last.
  ASSERT_TRUE(testsupport::waitUntil([&] { return failures.size() >= 3; }))
      << failures.join(" | ").toStdString();
  for (const QString &failure : failures)
    EXPECT_TRUE(failure.startsWith("Jabber disconnected. ")) << failure.toStdString();
  EXPECT_EQ(waits.mid(0, 3), QList<int>({5, 10, 20}));

  ASSERT_TRUE(own.start()) << own.error().toStdString();
  ASSERT_TRUE(alice.waitFor(SessionStateKind::connected, 15000))
      << alice.session->state().failure.toStdString();
  // Once the connection stood a while, the back-off starts over.
  EXPECT_TRUE(testsupport::waitUntil(
      [&] { return alice.session->retryDelay() == JabberSession::firstRetryDelay; }));
}

} // namespace
