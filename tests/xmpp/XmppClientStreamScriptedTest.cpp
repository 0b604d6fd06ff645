#include "ScriptedXmppServer.h"
#include "XmppStreamEvents.h"
#include "xmpp/XmppClientStream.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace {

constexpr char kScriptedSaslMechanisms[] = "<mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>%1"
                                           "</mechanisms>";

QByteArray scriptedMechanisms(const QStringList &names) {
  QString list;
  for (const QString &name : names)
    list += "<mechanism>" + name + "</mechanism>";
  return QString::fromLatin1(kScriptedSaslMechanisms).arg(list).toUtf8();
}

XmppClientSettings scriptedSettings(const ScriptedXmppServer &server) {
  XmppClientSettings settings =
      XmppClientSettings::forAccount("alice@quorvex.test", "127.0.0.1", server.serverPort());
  settings.directTls = true;
  settings.caCertificates = server.caCertificates();
  return settings;
}

// Brings the stream to connected() with the given SASL mechanisms on offer.
::testing::AssertionResult negotiateWithScript(ScriptedXmppServer &server, XmppClientStream &stream,
                                               const XmppStreamEvents &events,
                                               const QStringList &offered) {
  if (!server.ready())
    return ::testing::AssertionFailure() << "the scripted server did not start";
  if (!stream.connectToServer() || !server.waitForReceived("<stream:stream"))
    return ::testing::AssertionFailure() << "no stream header came";
  server.sendHeaderAndFeatures(scriptedMechanisms(offered));
  if (!events.waitFor("connected"))
    return ::testing::AssertionFailure() << events.log.join(" | ").toStdString();
  return ::testing::AssertionSuccess();
}

QString lastScriptedId(const QByteArray &received) {
  QString id;
  QRegularExpressionMatchIterator it =
      QRegularExpression("id='([^']+)'").globalMatch(QString::fromUtf8(received));
  while (it.hasNext())
    id = it.next().captured(1);
  return id;
}

QByteArray scriptedChallenge(const QByteArray &data) {
  return "<challenge xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>" + data.toBase64() + "</challenge>";
}

// A server-first message that continues the SCRAM exchange the client's <auth> began.
QByteArray scriptedServerFirst(const QByteArray &received, const QByteArray &iterations) {
  const QRegularExpressionMatch auth =
      QRegularExpression("<auth [^>]*>([^<]*)</auth>").match(QString::fromUtf8(received));
  const QByteArray clientFirst = QByteArray::fromBase64(auth.captured(1).toLatin1());
  const QByteArray clientNonce = clientFirst.mid(clientFirst.indexOf(",r=") + 3);
  return "r=" + clientNonce + "server,s=QSXCR+Q6sek8bf92,i=" + iterations;
}

TEST(XmppClientStreamScriptedTest, APlainServerWithoutStartTlsGetsNothingButTheHeader) {
  ScriptedXmppServer server(ScriptedXmppServer::Transport::Plain);
  ASSERT_TRUE(server.ready());
  XmppClientSettings settings = scriptedSettings(server);
  settings.directTls = false;
  XmppClientStream stream(settings);
  XmppStreamEvents events(stream);
  ASSERT_TRUE(stream.connectToServer());
  ASSERT_TRUE(server.waitForReceived("<stream:stream"));
  const QByteArray header = server.received();
  server.sendHeaderAndFeatures(scriptedMechanisms({"PLAIN", "SCRAM-SHA-1"}));
  ASSERT_TRUE(events.waitFor("disconnected"));
  EXPECT_EQ(events.log, QStringList({"disconnected: The server does not offer an encrypted "
                                     "connection (STARTTLS)."}));
  EXPECT_FALSE(stream.authenticate("pencil"));
  EXPECT_FALSE(stream.isSecure());
  EXPECT_EQ(server.received(), header);
}

TEST(XmppClientStreamScriptedTest, KeepsTheConnectionAliveWithSingleSpaces) {
  ScriptedXmppServer server;
  XmppClientSettings settings = scriptedSettings(server);
  settings.keepAliveInterval = std::chrono::milliseconds(20);
  XmppClientStream stream(settings);
  XmppStreamEvents events(stream);
  ASSERT_TRUE(negotiateWithScript(server, stream, events, {"PLAIN"}));
  server.clearReceived();
  ASSERT_TRUE(testsupport::waitUntil([&] { return server.received().size() >= 3; }));
  EXPECT_EQ(server.received(), QByteArray(server.received().size(), ' '));
}

TEST(XmppClientStreamScriptedTest, TheStrongestMechanismIsUsedAndTheServerMustProveThePassword) {
  struct Case {
    const char *name;
    // From what the client sent since it was asked to authenticate.
    std::function<QByteArray(const QByteArray &)> serverAnswer;
    QString reason;
    bool clientAborts;
  };
  const Case cases[] = {
      {"success without the server's proof",
       [](const QByteArray &) {
         return QByteArray("<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>");
       },
       "The server could not prove that it knows the password.", false},
      {"a challenge for another exchange",
       [](const QByteArray &) {
         return scriptedChallenge("r=someone-else,s=QSXCR+Q6sek8bf92,i=4096");
       },
       "The server's SCRAM challenge does not continue this exchange.", true},
      {"too few iterations",
       [](const QByteArray &sent) { return scriptedChallenge(scriptedServerFirst(sent, "1000")); },
       "The server asks to hash the password 1,000 times (SCRAM iterations); this client "
       "accepts 4,096 to 1,000,000.",
       true},
      {"too many iterations",
       [](const QByteArray &sent) {
         return scriptedChallenge(scriptedServerFirst(sent, "2147483647"));
       },
       "The server asks to hash the password 2,147,483,647 times (SCRAM iterations); this "
       "client accepts 4,096 to 1,000,000.",
       true},
  };
  for (const Case &c : cases) {
    ScriptedXmppServer server;
    XmppClientStream stream(scriptedSettings(server));
    XmppStreamEvents events(stream);
    ASSERT_TRUE(
        negotiateWithScript(server, stream, events, {"PLAIN", "SCRAM-SHA-1", "SCRAM-SHA-256"}))
        << c.name;
    server.clearReceived();
    ASSERT_TRUE(stream.authenticate("pencil")) << c.name;
    ASSERT_TRUE(server.waitForReceived("</auth>")) << c.name;
    EXPECT_TRUE(server.received().contains("mechanism='SCRAM-SHA-256'")) << c.name;
    server.send(c.serverAnswer(server.received()));
    ASSERT_TRUE(events.waitFor("authentication failed")) << c.name;
    EXPECT_EQ(events.line("authentication failed"), "authentication failed: " + c.reason) << c.name;
    EXPECT_FALSE(stream.isAuthenticated()) << c.name;
    EXPECT_EQ(server.received().contains("<abort"), c.clientAborts) << c.name;
    EXPECT_FALSE(server.received().contains("<response")) << c.name;
    // No new stream is opened after a success that did not prove itself.
    EXPECT_FALSE(server.received().contains("<stream:stream")) << c.name;
    EXPECT_FALSE(stream.authenticate("pencil")) << c.name;
  }
}

TEST(XmppClientStreamScriptedTest, AStreamThatEndsWhileTheKeyIsDerivedDropsTheKey) {
  struct Case {
    const char *name;
    bool destroyed; // otherwise closed
  };
  for (const Case &c : {Case{"closed", false}, Case{"destroyed", true}}) {
    ScriptedXmppServer server;
    auto stream = std::make_unique<XmppClientStream>(scriptedSettings(server));
    XmppStreamEvents events(*stream);
    ASSERT_TRUE(negotiateWithScript(server, *stream, events, {"SCRAM-SHA-1"})) << c.name;
    server.clearReceived();
    ASSERT_TRUE(stream->authenticate("pencil")) << c.name;
    ASSERT_TRUE(server.waitForReceived("</auth>")) << c.name;
    server.send(scriptedChallenge(scriptedServerFirst(
        server.received(), QByteArray::number(XmppSaslScram::kMaximumIterations))));
    // Seen from the event loop: the derivation does not hold it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return stream->isDerivingKey(); })) << c.name;
    if (c.destroyed) {
      stream.reset();
    } else {
      stream->disconnectFromServer();
      EXPECT_FALSE(stream->isDerivingKey()) << c.name;
    }
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(events.log, c.destroyed ? QStringList({"connected"})
                                      : QStringList({"connected", "disconnected: "}))
        << c.name;
  }
}

TEST(XmppClientStreamScriptedTest, PlainSignInBindsTheResourceAndStartsARequiredSession) {
  struct Case {
    const char *name;
    QByteArray sessionFeature;
    bool sessionRequested;
  };
  const Case cases[] = {
      {"required session", "<session xmlns='urn:ietf:params:xml:ns:xmpp-session'/>", true},
      {"optional session",
       "<session xmlns='urn:ietf:params:xml:ns:xmpp-session'><optional/></session>", false},
      {"no session", "", false},
  };
  for (const Case &c : cases) {
    ScriptedXmppServer server;
    XmppClientStream stream(scriptedSettings(server));
    XmppStreamEvents events(stream);
    ASSERT_TRUE(negotiateWithScript(server, stream, events, {"PLAIN"})) << c.name;
    server.clearReceived();
    ASSERT_TRUE(stream.authenticate("pencil")) << c.name;
    ASSERT_TRUE(server.waitForReceived("</auth>")) << c.name;
    EXPECT_TRUE(server.received().contains(
        "mechanism='PLAIN'>" + QByteArray("\0alice\0pencil", 13).toBase64() + "</auth>"))
        << c.name;
    server.clearReceived();
    server.send("<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>");
    ASSERT_TRUE(server.waitForReceived("<stream:stream")) << c.name;
    server.clearReceived();
    server.sendHeaderAndFeatures("<bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/>" +
                                 c.sessionFeature);
    ASSERT_TRUE(server.waitForReceived("</iq>")) << c.name;
    EXPECT_TRUE(server.received().contains("<resource>Quorvex-")) << c.name;
    const QString bindId = lastScriptedId(server.received());
    server.clearReceived();
    server.send("<iq type='result' id='" + bindId.toUtf8() +
                "'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>"
                "<jid>alice@quorvex.test/Chosen</jid></bind></iq>");
    if (c.sessionRequested) {
      ASSERT_TRUE(server.waitForReceived("xmpp-session")) << c.name;
      EXPECT_FALSE(stream.isAuthenticated()) << c.name;
      server.send("<iq type='result' id='" + lastScriptedId(server.received()).toUtf8() + "'/>");
    }
    ASSERT_TRUE(events.waitFor("authenticated")) << c.name;
    EXPECT_EQ(stream.boundJid(), "alice@quorvex.test/Chosen") << c.name;
    EXPECT_EQ(server.received().contains("xmpp-session"), c.sessionRequested) << c.name;
  }
}

TEST(XmppClientStreamScriptedTest, StreamErrorsAndBrokenXmlEndTheStreamWithAReason) {
  struct Case {
    const char *name;
    QByteArray serverSends;
    QString reason;
    bool clientSendsStreamError;
  };
  const Case cases[] = {
      {"stream error with text",
       "<stream:error><system-shutdown xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>"
       "<text xmlns='urn:ietf:params:xml:ns:xmpp-streams'>Maintenance</text></stream:error>",
       "The server is shutting down. (system-shutdown): Maintenance", false},
      {"unknown stream error",
       "<stream:error><undefined-condition xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>"
       "</stream:error>",
       "The server ended the stream. (undefined-condition)", false},
      {"broken XML", "<message><body>x</message>",
       "The server sent data that is not a valid XMPP stream (not-well-formed).", true},
      {"a comment", "<!-- hidden -->",
       "The server sent data that is not a valid XMPP stream (restricted-xml).", true},
  };
  for (const Case &c : cases) {
    ScriptedXmppServer server;
    XmppClientStream stream(scriptedSettings(server));
    XmppStreamEvents events(stream);
    ASSERT_TRUE(negotiateWithScript(server, stream, events, {"PLAIN"})) << c.name;
    server.clearReceived();
    server.send(c.serverSends);
    ASSERT_TRUE(events.waitFor("disconnected")) << c.name;
    EXPECT_EQ(events.log, QStringList({"connected", "disconnected: " + c.reason})) << c.name;
    ASSERT_TRUE(server.waitForReceived("</stream:stream>")) << c.name;
    EXPECT_EQ(server.received().contains("<stream:error>"), c.clientSendsStreamError) << c.name;
  }
}

} // namespace
