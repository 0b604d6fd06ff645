/*
 * Runs a chat over a real Prosody server: alice uses the full session with its XMPP transport, bob
 * a bare client stream that collects the stanzas he gets. One test follows a message to bob, his
 * reply, and a message to an account that doesn't exist. Everything arrives asynchronously, so
 * each step polls for its result before the next one builds on it.
 */
#include "jabber/JabberMessages.h"

#include "JabberTestPeers.h"
#include "jabber/JabberConversations.h"
#include "jabber/JabberSession.h"
#include "jabber/XMPPJabberTransport.h"
#include "support/ProsodyServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

// Chat messages between alice (our session, her conversations and messages) and bob (a client
// stream of our own) on a real server.
namespace {

using testsupport::ProsodyServer;

// Alice's side: her session, which sends and receives her messages into its conversations.
struct ProsodyMessagesClient {
  // Declared before the session, which is given these preferences, so that they are destroyed
  // after it.
  testsupport::TempPreferences preferences;
  std::unique_ptr<JabberSession> session;
  // Owned by the session and valid only as long as it lives.
  JabberConversations *conversations = nullptr;

  ProsodyMessagesClient(const ProsodyServer &server, const QString &user, const char *password) {
    const QList<QSslCertificate> authorities = server.caCertificates();
    // The factory captures the certificates by value, because the session may call it after this
    // constructor has returned.
    session = std::make_unique<JabberSession>(
        *preferences, [authorities]() -> std::unique_ptr<JabberTransport> {
          return std::make_unique<XMPPJabberTransport>(authorities);
        });
    conversations = &session->conversations();
    session->connect(
        JabberAccount{user + "@" + server.domain(), "127.0.0.1", server.port(), password});
  }
  // The constructor only asks for the connection, so tests wait here before sending; false means
  // the wait ran out.
  bool online() {
    return testsupport::waitUntil(
        [this] { return session->state().kind == JabberSession::State::Kind::connected; });
  }
  // A chat that can't be opened turns into an empty string.
  QString chatWith(const QString &jid) { return conversations->openChat(jid).value_or(QString()); }
  // Returns null when there is no conversation with that jid. The pointer reaches into the
  // session's own table, so the test asks again on each poll and doesn't keep it.
  const JabberConversation *conversation(const QString &jid) const {
    const auto found = conversations->conversations().constFind(jid);
    return found == conversations->conversations().cend() ? nullptr : &*found;
  }
};

class JabberMessagesProsodyTest : public testsupport::ProsodySuite {};

TEST_F(JabberMessagesProsodyTest, AMessageReachesThePeerIsSentAndTheReplyAndABounceComeBack) {
  ProsodyMessagesClient alice(*server, "alice", kAlicePassword);
  ASSERT_TRUE(alice.online()) << alice.session->state().failure.toStdString();
  // Declared before bob, whose stream is given this list, so that it outlives him.
  QList<XmlElement> received;
  std::unique_ptr<XmppClientStream> bob =
      signInJabberPeer(*server, "bob", QLatin1String(kBobPassword), received);
  ASSERT_TRUE(
      bob->send(XmlElement::make("presence"))); // available, so the bare address reaches him
  const QString bobAddress = "bob@" + server->domain();

  // Markup characters and an emoji, which must survive the escaping on the way out and the parsing
  // on bob's side.
  const QString text = QStringLiteral("Hello <Bob> & \"friends\" \U0001F600");
  ASSERT_TRUE(alice.session->sendText(text, alice.chatWith(bobAddress)));
  ASSERT_TRUE(testsupport::waitUntil([&] {
    return alice.conversation(bobAddress)->messages.last().delivery == MessageDeliveryState::sent;
  }));
  const QString id = alice.conversation(bobAddress)->messages.last().id.toString();
  // Other stanzas may reach bob too, so his copy is picked by the id alice stored, which also
  // shows that her id travels with the message.
  const auto delivered = [&]() -> const XmlElement * {
    for (const XmlElement &stanza : received)
      if (stanza.name == QLatin1String("message") && stanza.attribute("id") == id)
        return &stanza;
    return nullptr;
  };
  // A wait of its own, as alice may see her message as sent before bob has read it.
  ASSERT_TRUE(testsupport::waitUntil([&] { return delivered() != nullptr; }));
  ASSERT_NE(delivered()->child("body"), nullptr);
  EXPECT_EQ(delivered()->child("body")->text, text);
  EXPECT_EQ(delivered()->attribute("type"), "chat");

  ASSERT_TRUE(bob->send(XmlElement::make("message")
                            .withAttribute("to", alice.session->account()->jid)
                            .withAttribute("type", "chat")
                            .withAttribute("id", "reply-1")
                            .withChild(XmlElement::make("body").withText("Hi Alice"))));
  // Two messages: the one alice sent and the reply.
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return alice.conversation(bobAddress)->messages.size() == 2; }));
  const JabberStoredMessage &reply = alice.conversation(bobAddress)->messages.last();
  EXPECT_EQ(reply.text, "Hi Alice");
  EXPECT_EQ(reply.remoteID, "reply-1");
  EXPECT_FALSE(reply.outgoing);
  // Only the reply counts as unread, not her own message.
  EXPECT_EQ(alice.conversation(bobAddress)->unreadCount, 1);

  // Nobody has that account: the server sends the message back as an error.
  const QString nobodyAddress = "nobody@" + server->domain();
  ASSERT_TRUE(alice.session->sendText("anyone there?", alice.chatWith(nobodyAddress)));
  ASSERT_TRUE(testsupport::waitUntil([&] {
    return alice.conversation(nobodyAddress)->messages.last().delivery ==
           MessageDeliveryState::failed;
  }));
  // Checked without another wait, so the error has to be set by the time the failed state can be
  // seen.
  EXPECT_EQ(alice.conversations->chatError(), QLatin1String(JabberMessages::bouncePrefix) +
                                                  nobodyAddress +
                                                  QLatin1String(JabberMessages::bounceSuffix));
}

} // namespace
