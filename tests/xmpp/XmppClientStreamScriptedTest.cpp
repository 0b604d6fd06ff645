/*
 * Drives an XmppClientStream against a scripted server that sends exactly the bytes a test
 * chooses, and checks what the client writes back and which events it reports. The helpers take a
 * connection through the stream header, the SASL offer, PLAIN sign-in and resource binding, so
 * that a test can start at the stage it is about. The server's received bytes accumulate until
 * they are cleared, so tests clear them between steps; a later wait or "does not contain" check
 * then sees only what followed. The event log keeps the order of events, and many tests compare it
 * whole.
 */
#include "ScriptedXmppServer.h"
#include "XmppStreamEvents.h"
#include "xmpp/XmppClientStream.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace {

// The %1 is filled with the <mechanism> elements by scriptedMechanisms().
constexpr char kScriptedSaslMechanisms[] = "<mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>%1"
                                           "</mechanisms>";

// Keeps the order of the names and inserts them unescaped, so they must be plain mechanism names.
// {"PLAIN"} gives one <mechanism>PLAIN</mechanism> inside the wrapper.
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
  // The client is handed the scripted server's own authorities, as its certificate is made for the
  // tests and no public authority vouches for it.
  settings.caCertificates = server.caCertificates();
  return settings;
}

// Brings the stream to connected() with the given SASL mechanisms on offer.
::testing::AssertionResult negotiateWithScript(ScriptedXmppServer &server, XmppClientStream &stream,
                                               const XmppStreamEvents &events,
                                               const QStringList &offered) {
  // Checked first, because without a listening server the waits below would only run into their
  // timeouts and hide the cause.
  if (!server.ready())
    return ::testing::AssertionFailure() << "the scripted server did not start";
  // The wait runs only if the connection attempt was accepted. The server must see the client's
  // header before it answers, as the client opens the XMPP stream.
  if (!stream.connectToServer() || !server.waitForReceived("<stream:stream"))
    return ::testing::AssertionFailure() << "no stream header came";
  server.sendHeaderAndFeatures(scriptedMechanisms(offered));
  // On failure the whole event log becomes the message, so a disconnect reason shows up in the
  // test output.
  if (!events.waitFor("connected"))
    return ::testing::AssertionFailure() << events.log.join(" | ").toStdString();
  return ::testing::AssertionSuccess();
}

// Returns the last single-quoted id in the bytes, or an empty string when there is none. With "<iq
// id='a'/><iq id='b'/>" the loop ends on b. Callers read it before they clear the received bytes,
// since the server's result must carry the id of the request.
QString lastScriptedId(const QByteArray &received) {
  QString id;
  QRegularExpressionMatchIterator it =
      QRegularExpression("id='([^']+)'").globalMatch(QString::fromUtf8(received));
  while (it.hasNext())
    id = it.next().captured(1);
  return id;
}

// SASL carries challenge data as base64 inside the element, so callers pass the bare SCRAM
// message.
QByteArray scriptedChallenge(const QByteArray &data) {
  return "<challenge xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>" + data.toBase64() + "</challenge>";
}

// A server-first message that continues the SCRAM exchange the client's <auth> began.
QByteArray scriptedServerFirst(const QByteArray &received, const QByteArray &iterations) {
  // Needs the complete <auth> element, so callers wait for "</auth>" first; a half-received one
  // would not match and the nonce would be lost.
  const QRegularExpressionMatch auth =
      QRegularExpression("<auth [^>]*>([^<]*)</auth>").match(QString::fromUtf8(received));
  const QByteArray clientFirst = QByteArray::fromBase64(auth.captured(1).toLatin1());
  // The nonce is the rest of the message after ",r=". In "n,,n=alice,r=abc" the marker is at index
  // 10, so mid(13) gives "abc".
  const QByteArray clientNonce = clientFirst.mid(clientFirst.indexOf(",r=") + 3);
  // SCRAM requires the server's nonce to begin with the client's, so the client's nonce is
  // extended, not replaced: "abc" and 4096 give "r=abcserver,s=QSXCR+Q6sek8bf92,i=4096". The
  // iteration count is passed as text so that a case can choose a value out of range.
  return "r=" + clientNonce + "server,s=QSXCR+Q6sek8bf92,i=" + iterations;
}

// With direct TLS off and no STARTTLS among the features, the client has no way to encrypt, so it
// must leave before it sends any credentials, even though the server offers mechanisms it knows.
TEST(XmppClientStreamScriptedTest, APlainServerWithoutStartTlsGetsNothingButTheHeader) {
  ScriptedXmppServer server(ScriptedXmppServer::Transport::Plain);
  ASSERT_TRUE(server.ready());
  XmppClientSettings settings = scriptedSettings(server);
  settings.directTls = false;
  XmppClientStream stream(settings);
  XmppStreamEvents events(stream);
  ASSERT_TRUE(stream.connectToServer());
  ASSERT_TRUE(server.waitForReceived("<stream:stream"));
  // Taken before the features are sent, so that the comparison at the end shows that nothing was
  // written in answer to them.
  const QByteArray header = server.received();
  server.sendHeaderAndFeatures(scriptedMechanisms({"PLAIN", "SCRAM-SHA-1"}));
  ASSERT_TRUE(events.waitFor("disconnected"));
  // The log holds the disconnect alone: "connected" must not be reported for a stream that was
  // never encrypted.
  EXPECT_EQ(events.log, QStringList({"disconnected: The server does not offer an encrypted "
                                     "connection (STARTTLS)."}));
  // A password handed over after the refusal must not be taken either; the byte comparison below
  // covers this call too.
  EXPECT_FALSE(stream.authenticate("pencil"));
  EXPECT_FALSE(stream.isSecure());
  EXPECT_EQ(server.received(), header);
}

TEST(XmppClientStreamScriptedTest, KeepsTheConnectionAliveWithSingleSpaces) {
  ScriptedXmppServer server;
  XmppClientSettings settings = scriptedSettings(server);
  // A short interval lets three keep-alives arrive within about 60 ms.
  settings.keepAliveInterval = std::chrono::milliseconds(20);
  XmppClientStream stream(settings);
  XmppStreamEvents events(stream);
  ASSERT_TRUE(negotiateWithScript(server, stream, events, {"PLAIN"}));
  // Must come after the negotiation: the client's stream header would otherwise count towards the
  // three bytes and break the comparison with spaces.
  server.clearReceived();
  ASSERT_TRUE(testsupport::waitUntil([&] { return server.received().size() >= 3; }));
  // The expected value is as long as what arrived, so extra spaces do no harm, while any other
  // byte fails the test.
  EXPECT_EQ(server.received(), QByteArray(server.received().size(), ' '));
}

// Each case gives the client a different reason to refuse the server in the middle of a SCRAM
// exchange. All of them must end in a failed authentication with its own text, with no proof sent
// and no second attempt on the same stream.
TEST(XmppClientStreamScriptedTest, TheStrongestMechanismIsUsedAndTheServerMustProveThePassword) {
  struct Case {
    const char *name;
    // From what the client sent since it was asked to authenticate.
    std::function<QByteArray(const QByteArray &)> serverAnswer;
    QString reason;
    // True where the client breaks off an exchange that is still open. After <success> the server
    // has already ended the exchange, so there is nothing left to abort.
    bool clientAborts;
  };
  // The accepted range is 4,096 to 1,000,000 iterations; 1000 falls below it and 2147483647, the
  // largest signed 32-bit number, lies above it. The other two cases fail before the iteration
  // count matters: one never gets a challenge, the other gets a nonce that is not the client's.
  const Case cases[] = {
      {"success without the server's proof",
       [](const QByteArray &) {
         return QByteArray("<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>");
       },
       "The server could not prove that it knows the password.", false},
      {"a challenge for another exchange",
       [](const QByteArray &) {
         // The iteration count is acceptable here, so only the foreign nonce can be the reason for
         // the refusal.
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
    // Drops the first stream header, so that the check for "<stream:stream" further down can only
    // find a newly opened stream.
    server.clearReceived();
    ASSERT_TRUE(stream.authenticate("pencil")) << c.name;
    ASSERT_TRUE(server.waitForReceived("</auth>")) << c.name;
    // PLAIN and SCRAM-SHA-1 were offered ahead of it, so the choice does not follow the server's
    // order.
    EXPECT_TRUE(server.received().contains("mechanism='SCRAM-SHA-256'")) << c.name;
    // The answer is built from the received <auth>, as a challenge can only continue the exchange
    // if it repeats that client nonce.
    server.send(c.serverAnswer(server.received()));
    ASSERT_TRUE(events.waitFor("authentication failed")) << c.name;
    EXPECT_EQ(events.line("authentication failed"), "authentication failed: " + c.reason) << c.name;
    EXPECT_FALSE(stream.isAuthenticated()) << c.name;
    // The abort is written in the same turn as the failure, but reaches the server later.
    if (c.clientAborts)
      EXPECT_TRUE(server.waitForReceived("<abort")) << c.name;
    else
      EXPECT_FALSE(server.received().contains("<abort")) << c.name;
    // A <response> would carry the client's proof, which a server could use to test password
    // guesses offline. It must not be sent to a server that was refused.
    EXPECT_FALSE(server.received().contains("<response")) << c.name;
    // No new stream is opened after a success that did not prove itself.
    EXPECT_FALSE(server.received().contains("<stream:stream")) << c.name;
    // A failed sign-in is final for this stream; a second call is turned down even with the same
    // password.
    EXPECT_FALSE(stream.authenticate("pencil")) << c.name;
  }
}

// The key is derived on a worker thread while the event loop goes on, so the stream can be closed
// or destroyed before the result is there. The late result must then cause no event and touch no
// destroyed object.
TEST(XmppClientStreamScriptedTest, AStreamThatEndsWhileTheKeyIsDerivedDropsTheKey) {
  struct Case {
    const char *name;
    bool destroyed; // otherwise closed
  };
  for (const Case &c : {Case{"closed", false}, Case{"destroyed", true}}) {
    ScriptedXmppServer server;
    // Held by pointer so that the "destroyed" case can end its life in the middle of the
    // derivation.
    auto stream = std::make_unique<XmppClientStream>(scriptedSettings(server));
    XmppStreamEvents events(*stream);
    ASSERT_TRUE(negotiateWithScript(server, *stream, events, {"SCRAM-SHA-1"})) << c.name;
    server.clearReceived();
    ASSERT_TRUE(stream->authenticate("pencil")) << c.name;
    ASSERT_TRUE(server.waitForReceived("</auth>")) << c.name;
    // The highest accepted iteration count makes the derivation last long enough to be caught
    // while it is running.
    server.send(scriptedChallenge(scriptedServerFirst(
        server.received(), QByteArray::number(XmppSaslScram::kMaximumIterations))));
    // Seen from the event loop: the derivation does not hold it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return stream->isDerivingKey(); })) << c.name;
    // The two ways out differ in what can be checked afterwards: a closed stream can still be
    // asked whether it is deriving, a destroyed one can only be judged by the log.
    if (c.destroyed) {
      stream.reset();
    } else {
      stream->disconnectFromServer();
      EXPECT_FALSE(stream->isDerivingKey()) << c.name;
    }
    // The order matters. The pool must first finish the derivation, and only then can
    // processEvents() deliver a result it may have queued. Comparing the log earlier would pass
    // without having tested anything.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // Closing reports a disconnect with no reason after the colon, while destruction reports
    // nothing more. In neither case does an authentication event follow.
    EXPECT_EQ(events.log, c.destroyed ? QStringList({"connected"})
                                      : QStringList({"connected", "disconnected: "}))
        << c.name;
  }
}

// Walks through PLAIN sign-in step by step, so that each request of the client can be checked.
// After binding, a session is requested only if the server offers one without marking it
// <optional/>.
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
    // The length is given because the text contains NUL bytes and would otherwise end at the
    // first: 1 + 5 (alice) + 1 + 6 (pencil) = 13. The empty part before the first NUL means that
    // no separate authorization identity is asked for.
    EXPECT_TRUE(server.received().contains(
        "mechanism='PLAIN'>" + QByteArray("\0alice\0pencil", 13).toBase64() + "</auth>"))
        << c.name;
    // Cleared before <success> is sent, so the header awaited next must be that of the new stream
    // which the client opens after sign-in.
    server.clearReceived();
    server.send("<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>");
    ASSERT_TRUE(server.waitForReceived("<stream:stream")) << c.name;
    server.clearReceived();
    server.sendHeaderAndFeatures("<bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/>" +
                                 c.sessionFeature);
    ASSERT_TRUE(server.waitForReceived("</iq>")) << c.name;
    EXPECT_TRUE(server.received().contains("<resource>Quorvex-")) << c.name;
    // Read before the clear below, which would drop the id the result has to repeat.
    const QString bindId = lastScriptedId(server.received());
    server.clearReceived();
    // The server assigns the resource "Chosen" although the client asked for one beginning with
    // "Quorvex-". The client has to adopt the server's choice, as the check of boundJid() shows.
    server.send("<iq type='result' id='" + bindId.toUtf8() +
                "'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>"
                "<jid>alice@quorvex.test/Chosen</jid></bind></iq>");
    if (c.sessionRequested) {
      ASSERT_TRUE(server.waitForReceived("xmpp-session")) << c.name;
      // While the session request is unanswered, the stream must not count as signed in.
      EXPECT_FALSE(stream.isAuthenticated()) << c.name;
      server.send("<iq type='result' id='" + lastScriptedId(server.received()).toUtf8() + "'/>");
    }
    ASSERT_TRUE(events.waitFor("authenticated")) << c.name;
    EXPECT_EQ(stream.boundJid(), "alice@quorvex.test/Chosen") << c.name;
    // The bytes were cleared after the bind request, so this sees everything written since. It
    // also catches a session request that the optional or missing feature should not cause.
    EXPECT_EQ(server.received().contains("xmpp-session"), c.sessionRequested) << c.name;
  }
}

// Signs in with PLAIN and binds the resource, the server's features after sign-in being
// <bind/> and `features`; stops where the client has answered the bind result.
::testing::AssertionResult signInWithScript(ScriptedXmppServer &server, XmppClientStream &stream,
                                            const XmppStreamEvents &events,
                                            const QByteArray &features) {
  // A failed negotiation is passed on as it is, so its message reaches the caller's assertion.
  if (auto negotiated = negotiateWithScript(server, stream, events, {"PLAIN"}); !negotiated)
    return negotiated;
  if (!stream.authenticate("pencil") || !server.waitForReceived("</auth>"))
    return ::testing::AssertionFailure() << "no sign-in";
  // Removes the first stream's header; the wait below would otherwise be satisfied by it at once.
  server.clearReceived();
  server.send("<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>");
  if (!server.waitForReceived("<stream:stream"))
    return ::testing::AssertionFailure() << "no stream after sign-in";
  server.clearReceived();
  server.sendHeaderAndFeatures("<bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/>" + features);
  if (!server.waitForReceived("</iq>"))
    return ::testing::AssertionFailure() << "no bind";
  const QString bindId = lastScriptedId(server.received());
  server.clearReceived();
  // The function returns as soon as this result is sent, so callers must wait for what follows:
  // <enable> with stream management, or the "authenticated" event without it.
  server.send("<iq type='result' id='" + bindId.toUtf8() +
              "'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>"
              "<jid>alice@quorvex.test/Chosen</jid></bind></iq>");
  return ::testing::AssertionSuccess();
}

// Covers stream management in both directions: the client's count of what it read, and the
// server's count of what it received, which decides whether a sent message is reported as sent or
// as failed.
TEST(XmppClientStreamScriptedTest, StreamManagementCountsBothWaysAndTheServersCountSettlesSends) {
  struct Case {
    const char *name;
    QByteArray serverAnswers;
    // The events expected after "connected" and "authenticated".
    QStringList log;
  };
  // Exactly one stanza, m-1, is sent after counting began. So h='1' settles it, while h='2' claims
  // one stanza too many and ends the stream. The stream error in the last case carries
  // <stanza-too-big>, which gives the failed message a reason of its own.
  const Case cases[] = {
      {"acknowledged", "<a xmlns='urn:xmpp:sm:3' h='1'/>", {"sent: m-1"}},
      {"acknowledged beyond what was sent",
       "<a xmlns='urn:xmpp:sm:3' h='2'/>",
       {"send failed: m-1", "disconnected: The server acknowledged stanzas that were never sent."}},
      {"a stream error for a stanza too large",
       "<stream:error><policy-violation xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>"
       "<text xmlns='urn:ietf:params:xml:ns:xmpp-streams'>XML stanza is too big</text>"
       "<stanza-too-big xmlns='urn:xmpp:errors'/></stream:error>",
       {"send failed: m-1: " + QString(XmppClientStream::kStanzaTooLargeText),
        "disconnected: The server ended the stream for breaking its rules. (policy-violation): "
        "XML stanza is too big"}},
  };
  for (const Case &c : cases) {
    ScriptedXmppServer server;
    XmppClientStream stream(scriptedSettings(server));
    XmppStreamEvents events(stream);
    ASSERT_TRUE(signInWithScript(server, stream, events,
                                 "<sm xmlns='urn:xmpp:sm:3'><optional/></sm>"
                                 "<limits xmlns='urn:xmpp:stream-limits:0'>"
                                 "<max-bytes>10000</max-bytes></limits>"))
        << c.name;
    // Enabled without resumption before the stream counts as signed in.
    ASSERT_TRUE(server.waitForReceived("<enable xmlns='urn:xmpp:sm:3'/>")) << c.name;
    EXPECT_FALSE(server.received().contains("resume")) << c.name;
    EXPECT_FALSE(stream.isAuthenticated()) << c.name;
    server.send("<enabled xmlns='urn:xmpp:sm:3'/>");
    ASSERT_TRUE(events.waitFor("authenticated")) << c.name;
    // The limit is the <max-bytes> value from the features sent after sign-in.
    EXPECT_EQ(stream.stanzaByteLimit(), 10000) << c.name;

    // The server's requests are answered with the count of its stanzas read, once for all the
    // requests in the bytes at hand (twice if the network split them).
    server.clearReceived();
    // One stanza lies between two requests. If the bytes arrive together, a single answer with 1
    // is enough; if they are split after the first request, an answer with 0 may come first. The
    // last answer has to be 1 either way.
    server.send("<r xmlns='urn:xmpp:sm:3'/><message from='bob@quorvex.test/x'><body>hi</body>"
                "</message><r xmlns='urn:xmpp:sm:3'/>");
    ASSERT_TRUE(server.waitForReceived("<a xmlns='urn:xmpp:sm:3' h='1'/>")) << c.name;
    EXPECT_TRUE(server.received().endsWith("<a xmlns='urn:xmpp:sm:3' h='1'/>")) << c.name;
    EXPECT_LE(server.received().count("<a "), 2) << c.name;
    // The message was counted when it was read; its delivery to the app may come later and is
    // awaited separately.
    ASSERT_TRUE(testsupport::waitUntil([&] { return events.stanzas.size() == 1; })) << c.name;

    // A message goes out with a request after it, and waits for the server's count.
    server.clearReceived();
    ASSERT_TRUE(stream.send(XmlElement::make("message")
                                .withAttribute("to", "bob@quorvex.test")
                                .withAttribute("id", "m-1")
                                .withChild(XmlElement::make("body").withText("hello"))))
        << c.name;
    ASSERT_TRUE(server.waitForReceived("</message><r xmlns='urn:xmpp:sm:3'/>")) << c.name;
    // Writing the message to the connection is not yet a success: no "sent" line may appear before
    // the server's count.
    EXPECT_EQ(events.log, QStringList({"connected", "authenticated"})) << c.name;
    server.send(c.serverAnswers);
    // Twelve characters are the length of "disconnected", so the wait uses the event's name
    // without its reason; the shorter "sent: m-1" is kept whole. Waiting for the last expected
    // line means that the earlier ones are in the log too.
    ASSERT_TRUE(events.waitFor(c.log.last().left(12))) << c.name;
    EXPECT_EQ(events.log.mid(2), c.log) << c.name;
  }
}

// Separates two kinds of ending: the server reports an error, or the client finds one in the
// server's bytes. Both must give a reason and close the stream properly.
TEST(XmppClientStreamScriptedTest, StreamErrorsAndBrokenXmlEndTheStreamWithAReason) {
  struct Case {
    const char *name;
    QByteArray serverSends;
    QString reason;
    // True only where the client itself detects the fault. It then owes the server a
    // <stream:error>, but it does not answer the server's error with one.
    bool clientSendsStreamError;
  };
  // In the third case </message> arrives while <body> is still open. The comment in the last case
  // is well-formed XML, but XMPP forbids comments in a stream, hence restricted-xml.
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
    // The closing tag comes last, so once it has arrived a stream error written before it is there
    // as well, and the check below needs no wait.
    ASSERT_TRUE(server.waitForReceived("</stream:stream>")) << c.name;
    EXPECT_EQ(server.received().contains("<stream:error>"), c.clientSendsStreamError) << c.name;
  }
}

// The last count of handled stanzas the server heard; -1 when none.
int lastScriptedCount(const QByteArray &received) {
  // -1 keeps "no answer yet" apart from an answer with h='0'.
  int count = -1;
  QRegularExpressionMatchIterator it = QRegularExpression("<a xmlns='urn:xmpp:sm:3' h='(\\d+)'/>")
                                           .globalMatch(QString::fromUtf8(received));
  while (it.hasNext())
    count = it.next().captured(1).toInt();
  return count;
}

// An app that takes its time over each stanza: the stream reads (and counts) far ahead of it.
// Whichever way the stream ends, every stanza the server was told was handled reaches the app,
// in turns, after the end too; without stream management every stanza the stream read does.
TEST(XmppClientStreamScriptedTest, EveryStanzaCountedReachesTheAppWhicheverWayTheStreamEnds) {
  enum class End { AppCloses, StreamError, ConnectionDrops };
  struct Case {
    const char *name;
    bool streamManagement;
    End end;
  };
  const Case cases[] = {
      {"the app closes, stream management", true, End::AppCloses},
      {"a stream error, stream management", true, End::StreamError},
      {"the connection drops, stream management", true, End::ConnectionDrops},
      {"the app closes, no stream management", false, End::AppCloses},
      {"the connection drops, no stream management", false, End::ConnectionDrops},
  };
  // At 2 ms or more for each stanza the app needs at least 1.2 seconds for 600, far longer than
  // the stream needs to read them.
  constexpr int count = 600;
  for (const Case &c : cases) {
    ScriptedXmppServer server;
    XmppClientStream stream(scriptedSettings(server));
    XmppStreamEvents events(stream);
    // Spins without returning to the event loop, as a slow handler would, so each stanza costs the
    // stream's thread 2 ms.
    QObject::connect(&stream, &XmppClientStream::stanzaReceived, [] {
      QElapsedTimer busy;
      busy.start();
      while (busy.nsecsElapsed() < 2'000'000) {
      }
    });
    bool handedAllOn = false;
    QObject::connect(&stream, &XmppClientStream::handedAllOn, [&] { handedAllOn = true; });
    ASSERT_TRUE(signInWithScript(server, stream, events,
                                 c.streamManagement ? "<sm xmlns='urn:xmpp:sm:3'/>" : ""))
        << c.name;
    if (c.streamManagement) {
      ASSERT_TRUE(server.waitForReceived("<enable xmlns='urn:xmpp:sm:3'/>")) << c.name;
      server.send("<enabled xmlns='urn:xmpp:sm:3'/>");
    }
    ASSERT_TRUE(events.waitFor("authenticated")) << c.name;
    QByteArray burst;
    for (int i = 0; i < count; ++i)
      burst += "<message from='bob@quorvex.test/x' id='b" + QByteArray::number(i) + "'><body>" +
               QByteArray::number(i) + "</body></message>";
    // The request comes last in the burst, so a count of 600 in the answer shows that the stream
    // has read every stanza before it.
    if (c.streamManagement)
      burst += "<r xmlns='urn:xmpp:sm:3'/>";
    server.send(burst);
    // The stream has read it all while the app has taken a fraction.
    if (c.streamManagement)
      ASSERT_TRUE(testsupport::waitUntil([&] {
        // Compares the newest count only; if the burst arrives in pieces, lower counts do not end
        // the wait.
        return lastScriptedCount(server.received()) == count;
      })) << c.name
          << ": " << lastScriptedCount(server.received());
    else
      ASSERT_TRUE(testsupport::waitUntil([&] { return !events.stanzas.isEmpty(); })) << c.name;
    // Must be taken before the stream is ended; it shows how much was still waiting to be handed
    // on at that moment.
    const qsizetype takenBeforeTheEnd = events.stanzas.size();
    switch (c.end) {
    case End::AppCloses:
      stream.disconnectFromServer();
      break;
    case End::StreamError:
      server.send("<stream:error><system-shutdown xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>"
                  "</stream:error></stream:stream>");
      break;
    case End::ConnectionDrops:
      server.closeConnection();
      break;
    }
    ASSERT_TRUE(events.waitFor("disconnected")) << c.name;
    // The disconnect may be reported while stanzas are still waiting, so delivery is awaited on
    // its own. The 20 seconds leave ample room above the 1.2 seconds of handler time.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return events.stanzas.size() == count && handedAllOn; }, 20000))
        << c.name << ": " << events.stanzas.size();
    // If the app had already taken all 600, nothing would have been left to hand on after the end,
    // and the case would have proved nothing.
    EXPECT_LT(takenBeforeTheEnd, count) << c.name << ": the app was not slower than the stream";
    // Ids b0 to b599 must appear at their own index, which rules out loss, repetition and
    // reordering. The size was asserted above, so the index stays in range.
    for (int i = 0; i < count; ++i)
      EXPECT_EQ(events.stanzas[i].attribute("id"), "b" + QString::number(i)) << c.name;
    EXPECT_TRUE(stream.hasHandedAllOn()) << c.name;
  }
}

// The stream is dead only when nothing moved for the whole bound while a request waits: a
// server that keeps sending while it leaves the request unanswered longer than the bound is
// alive, and its late answer confirms the message; one that falls silent is found dead once the
// bound has passed since its last byte.
TEST(XmppClientStreamScriptedTest, AStreamIsDeadOnlyWhenNothingMovedForTheWholeBound) {
  constexpr std::chrono::milliseconds bound{1500};
  for (const bool talking : {true, false}) {
    SCOPED_TRACE(talking ? "the server keeps talking" : "the server falls silent");
    ScriptedXmppServer server;
    XmppClientSettings settings = scriptedSettings(server);
    // Set before the stream is built from the settings; the test then measures its own times
    // against the same bound.
    settings.answerTimeout = bound;
    XmppClientStream stream(settings);
    XmppStreamEvents events(stream);
    ASSERT_TRUE(signInWithScript(server, stream, events, "<sm xmlns='urn:xmpp:sm:3'/>"));
    ASSERT_TRUE(server.waitForReceived("<enable xmlns='urn:xmpp:sm:3'/>"));
    server.send("<enabled xmlns='urn:xmpp:sm:3'/>");
    ASSERT_TRUE(events.waitFor("authenticated"));
    server.clearReceived();
    ASSERT_TRUE(stream.send(XmlElement::make("message")
                                .withAttribute("to", "bob@quorvex.test")
                                .withAttribute("id", "m-1")
                                .withChild(XmlElement::make("body").withText("hello"))));
    ASSERT_TRUE(server.waitForReceived("<r xmlns='urn:xmpp:sm:3'/>"));
    // Started once the request has reached the server, so the silence that is measured begins
    // after the client's last write.
    QElapsedTimer since;
    since.start();
    if (talking) {
      // A space now and then, for twice the bound, and no answer.
      while (since.elapsed() < 2 * bound.count()) {
        server.send(" ");
        QElapsedTimer pause;
        pause.start();
        // Waits 1500 / 5 = 300 ms between spaces while events go on being handled. Each gap is
        // well below the bound, yet the loop runs for 3000 ms, twice the bound, with the request
        // unanswered.
        testsupport::waitUntil([&] { return pause.elapsed() >= bound.count() / 5; });
        // Checked in every round, so a stream given up too early fails here with its log and not
        // later at the missing "sent".
        ASSERT_FALSE(events.ended()) << events.log.join(" | ").toStdString();
      }
      server.send("<a xmlns='urn:xmpp:sm:3' h='1'/>");
      ASSERT_TRUE(events.waitFor("sent: m-1")) << events.log.join(" | ").toStdString();
      EXPECT_FALSE(events.ended());
    } else {
      // Allows 4 * 1500 = 6000 ms for the disconnect; the next check makes sure that it did not
      // come before the bound had passed.
      ASSERT_TRUE(events.waitFor("disconnected", int(4 * bound.count())));
      EXPECT_GE(since.elapsed(), bound.count());
      EXPECT_EQ(events.line("disconnected"),
                "disconnected: " + QString(XmppClientStream::kUnansweredText));
      // The message was never confirmed, so it is reported as failed and not silently dropped.
      EXPECT_EQ(events.line("send failed"), "send failed: m-1");
    }
  }
}

// A stanza the reader refuses (a comment inside it) is still answered as it must be: a request
// with an error (RFC 6120), and the answer to one of the app's requests becomes an error for it,
// at once and in its place among the stanzas around it; a message is told as unreadable.
TEST(XmppClientStreamScriptedTest, RefusedStanzasAreAnsweredFailTheirRequestOrAreTold) {
  ScriptedXmppServer server;
  XmppClientStream stream(scriptedSettings(server));
  XmppStreamEvents events(stream);
  ASSERT_TRUE(signInWithScript(server, stream, events, ""));
  ASSERT_TRUE(events.waitFor("authenticated"));
  server.clearReceived();
  QList<XmlElement> unreadable;
  QObject::connect(&stream, &XmppClientStream::messageUnreadable,
                   [&](const XmlElement &stanza) { unreadable.append(stanza); });
  // Four stanzas in one go, three of them with a comment inside. The intact message stands between
  // the refused ones, to show that reading goes on after a refusal and that the order is kept.
  server.send("<iq type='get' id='q1' from='bob@quorvex.test/x'>"
              "<query xmlns='jabber:iq:version'><!-- x --></query></iq>"
              "<message from='bob@quorvex.test/x' type='chat'><body><!-- x --></body></message>"
              "<message from='bob@quorvex.test/x'><body>between</body></message>"
              "<iq type='result' id='r1' from='quorvex.test'>"
              "<query xmlns='jabber:iq:roster'><!-- x --></query></iq>");
  // Two of the four reach the app as stanzas: the message "between" and the error made from the
  // result r1. The request q1 is answered by the stream itself, and the refused message is told
  // through messageUnreadable.
  ASSERT_TRUE(testsupport::waitUntil([&] { return events.stanzas.size() == 2; }));
  EXPECT_EQ(events.stanzas[0].name, "message");
  EXPECT_EQ(events.stanzas[1].name, "iq");
  EXPECT_EQ(events.stanzas[1].attribute("type"), "error");
  EXPECT_EQ(events.stanzas[1].attribute("id"), "r1");
  // Asserted, not merely expected, because the next line follows the pointer.
  ASSERT_NE(events.stanzas[1].child("error"), nullptr);
  EXPECT_NE(events.stanzas[1].child("error")->child("not-acceptable"), nullptr);
  ASSERT_TRUE(server.waitForReceived("not-acceptable"));
  const QString reply = QString::fromUtf8(server.received());
  // The dots around the values match either kind of quote, so the check does not depend on how the
  // writer quotes attributes.
  EXPECT_TRUE(reply.contains(QRegularExpression("<iq[^>]*type=.error.")));
  EXPECT_TRUE(reply.contains(QRegularExpression("<iq[^>]*id=.q1.")));
  // The error goes back to the sender of the request, under the request's own id.
  EXPECT_TRUE(reply.contains(QRegularExpression("<iq[^>]*to=.bob@quorvex.test/x.")));
  // The unreadable message is told, with its sender.
  ASSERT_EQ(unreadable.size(), 1);
  EXPECT_EQ(unreadable[0].attribute("from"), "bob@quorvex.test/x");
  // Only the start tag's data is passed on; no part of the refused content is kept.
  EXPECT_TRUE(unreadable[0].children.isEmpty());
  // A refused stanza costs only itself, whereas a comment between stanzas ends the whole stream,
  // as the test of broken XML shows.
  EXPECT_FALSE(events.ended());
}

// What servers and peers send is read whole: a roster of 12,000 contacts (1.35 MB) and a vCard
// whose photo is 1.5 MiB (2 MiB in base64).
TEST(XmppClientStreamScriptedTest, LargeRostersAndAvatarsAreRead) {
  ScriptedXmppServer server;
  XmppClientStream stream(scriptedSettings(server));
  XmppStreamEvents events(stream);
  ASSERT_TRUE(signInWithScript(server, stream, events, ""));
  ASSERT_TRUE(events.waitFor("authenticated"));
  constexpr int contacts = 12000;
  QByteArray roster = "<iq type='result' id='roster'><query xmlns='jabber:iq:roster'>";
  for (int i = 0; i < contacts; ++i)
    roster += "<item jid='contact" + QByteArray::number(i) +
              "@quorvex.test' subscription='both' name='A contact with a name'>"
              "<group>Friends</group></item>";
  roster += "</query></iq>";
  // Makes sure the roster really exceeds 1 MiB, should the text of an item ever be shortened.
  ASSERT_GT(roster.size(), 1024 * 1024);
  // 1536 * 1024 = 1,572,864 bytes is divisible by 3, so base64 gives exactly 2,097,152 characters
  // without padding.
  const QByteArray photo = QByteArray(1536 * 1024, 'p').toBase64();
  server.send(roster +
              "<iq type='result' id='vcard'><vCard xmlns='vcard-temp'><PHOTO>"
              "<TYPE>image/png</TYPE><BINVAL>" +
              photo + "</BINVAL></PHOTO></vCard></iq>");
  ASSERT_TRUE(testsupport::waitUntil([&] { return events.stanzas.size() == 2; }, 30000))
      << events.stanzas.size();
  // The number of items and the length of the photo text are compared with what was sent, so
  // content cut short on the way would be noticed.
  EXPECT_EQ(events.stanzas[0].child("query")->children.size(), contacts);
  EXPECT_EQ(events.stanzas[1].child("vCard")->child("PHOTO")->child("BINVAL")->text.size(),
            photo.size());
  EXPECT_FALSE(events.ended());
}

} // namespace
