#include "JabberTestPeers.h"
#include "jabber/JabberSession.h"
#include "jabber/XMPPJabberTransport.h"
#include "platform/Preferences.h"
#include "support/ChildProcess.h"
#include "support/ProsodyServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

// What the session keeps of the messages a real server hands it: every kind of message stanza,
// messages that waited offline on the server, and the history across a restart of the process.
// The other people are client streams of our own.
namespace {

using testsupport::ProsodyServer;

// The user's session on the server; the latest transport stays in reach for its full address.
struct SessionOnProsody {
  QPointer<XMPPJabberTransport> transport;
  std::unique_ptr<JabberSession> session;

  SessionOnProsody(Preferences &preferences, const QList<QSslCertificate> &authorities) {
    session = std::make_unique<JabberSession>(
        preferences, [this, authorities]() -> std::unique_ptr<JabberTransport> {
          auto made = std::make_unique<XMPPJabberTransport>(authorities);
          transport = made.get();
          return made;
        });
  }
  bool online() {
    return testsupport::waitUntil(
        [this] { return session->state().kind == JabberSession::State::Kind::connected; }, 10000);
  }
  const JabberConversation *conversation(const QString &jid) const {
    const JabberConversationTable &table = session->conversations().conversations();
    const auto found = table.constFind(jid);
    return found == table.cend() ? nullptr : &*found;
  }
  QStringList texts(const QString &jid) const {
    QStringList shown;
    if (const JabberConversation *talk = conversation(jid))
      for (const JabberStoredMessage &message : talk->messages)
        shown.append(message.text.toString());
    return shown;
  }
  bool hasText(const QString &jid, const QString &text) const { return texts(jid).contains(text); }
};

XmlElement chatMessage(const QString &to, const QString &id, const QString &text) {
  return XmlElement::make("message")
      .withAttribute("to", to)
      .withAttribute("type", "chat")
      .withAttribute("id", id)
      .withChild(XmlElement::make("body").withText(text));
}

class JabberSessionMessagesProsodyTest : public testsupport::ProsodySuite {
protected:
  testsupport::TempPreferences preferences;
  JabberTestAccount me = registerJabberTestAccount(*server, "reader");
  JabberTestAccount peer = registerJabberTestAccount(*server, "writer");
  SessionOnProsody client{*preferences, server->caCertificates()};
  QList<XmlElement> peerReceived;
};

// One message stanza the peer sends; `kept` says whether it becomes a message of the chat.
struct IncomingMessageCase {
  const char *name;
  const char *type; // null: no type attribute ("normal")
  const char *id;   // null: no id
  const char *body; // null: no body element
  bool kept;
};

const IncomingMessageCase kIncomingMessages[] = {
    {"ChatWithID", "chat", "m-1", "one", true},
    {"SameIDAgain", "chat", "m-1", "one again", false},
    {"NormalWithID", "normal", "m-2", "two", true},
    {"NoTypeNoID", nullptr, nullptr, "three", true},
    {"ChatWithoutID", "chat", nullptr, "four", true},
    {"ChatWithoutIDAgain", "chat", nullptr, "four", true},
    {"Headline", "headline", "m-3", "news", false},
    {"Groupchat", "groupchat", "m-4", "room talk", false},
    {"EmptyBody", "chat", "m-5", "", false},
    {"NoBody", "chat", "m-6", nullptr, false},
    {"ErrorForNothingSent", "error", "m-7", "bounced", false},
};

TEST_F(JabberSessionMessagesProsodyTest, MessagesOfEveryKindAreKeptOnceAndCountedUnread) {
  client.session->connect(me.on(*server));
  ASSERT_TRUE(client.online()) << client.session->state().failure.toStdString();
  // Addressed to the session's own resource, so that the server hands over every kind.
  const QString myFullAddress = client.transport->boundJid();
  std::unique_ptr<XmppClientStream> writer =
      signInJabberPeer(*server, peer.user, peer.password, peerReceived);

  QStringList expected;
  for (const IncomingMessageCase &c : kIncomingMessages) {
    XmlElement message = XmlElement::make("message").withAttribute("to", myFullAddress);
    if (c.type)
      message = std::move(message).withAttribute("type", c.type);
    if (c.id)
      message = std::move(message).withAttribute("id", c.id);
    if (c.body)
      message = std::move(message).withChild(XmlElement::make("body").withText(c.body));
    ASSERT_TRUE(writer->send(message)) << c.name;
    if (c.kept)
      expected.append(c.body);
  }
  ASSERT_TRUE(writer->send(chatMessage(myFullAddress, "m-last", "last")));
  expected.append("last");
  ASSERT_TRUE(testsupport::waitUntil([&] { return client.hasText(peer.address, "last"); }));
  EXPECT_EQ(client.texts(peer.address), expected);
  EXPECT_EQ(client.conversation(peer.address)->unreadCount, expected.size());

  // The chat in front reads what is there and what comes while it is in front.
  const QString chatID = client.session->conversations().chatID(peer.address);
  client.session->setActiveChat(chatID);
  EXPECT_EQ(client.conversation(peer.address)->unreadCount, 0);
  ASSERT_TRUE(writer->send(chatMessage(me.address, "m-read", "read at once")));
  ASSERT_TRUE(testsupport::waitUntil([&] { return client.hasText(peer.address, "read at once"); }));
  EXPECT_EQ(client.conversation(peer.address)->unreadCount, 0);
  client.session->setActiveChat(std::nullopt);
  ASSERT_TRUE(writer->send(chatMessage(me.address, "m-unread", "waits")));
  ASSERT_TRUE(testsupport::waitUntil([&] { return client.hasText(peer.address, "waits"); }));
  EXPECT_EQ(client.conversation(peer.address)->unreadCount, 1);
  ASSERT_EQ(client.session->chats().size(), 1);
  EXPECT_EQ(client.session->chats()[0].unreadCount, 1);
}

TEST_F(JabberSessionMessagesProsodyTest, MessagesThatWaitedOnTheServerKeepTheirTime) {
  std::unique_ptr<XmppClientStream> writer =
      signInJabberPeer(*server, peer.user, peer.password, peerReceived);
  ASSERT_TRUE(writer->send(chatMessage(me.address, "w-1", "while you were out")));
  ASSERT_TRUE(writer->send(chatMessage(me.address, "w-2", "still out?")));
  ASSERT_TRUE(jabberServerHandledEverythingSent(*writer, peerReceived, server->domain()));
  // Stored by the server before this moment; a message dated on arrival would be later, as the
  // session only connects now.
  const QDateTime stored = QDateTime::currentDateTimeUtc();

  client.session->connect(me.on(*server));
  ASSERT_TRUE(client.online()) << client.session->state().failure.toStdString();
  ASSERT_TRUE(testsupport::waitUntil([&] { return client.texts(peer.address).size() == 2; }));
  const JabberConversation *talk = client.conversation(peer.address);
  EXPECT_EQ(client.texts(peer.address), QStringList({"while you were out", "still out?"}));
  for (const JabberStoredMessage &message : talk->messages) {
    const std::string shown = message.text.toString().toStdString() + " dated " +
                              message.date.toString(Qt::ISODateWithMs).toStdString() +
                              ", stored by " + stored.toString(Qt::ISODateWithMs).toStdString();
    EXPECT_LE(message.date, stored) << shown;
    EXPECT_GT(message.date, stored.addSecs(-60)) << shown;
  }
  EXPECT_EQ(talk->unreadCount, 2);
}

constexpr auto kRestartPreferences = "QUORVEX_JABBER_RESTART_PREFERENCES";
constexpr auto kRestartAuthorities = "QUORVEX_JABBER_RESTART_CA";
constexpr auto kRestartPort = "QUORVEX_JABBER_RESTART_PORT";
constexpr auto kRestartAccount = "QUORVEX_JABBER_RESTART_ACCOUNT";

// The child's part: the session takes in the messages that waited, answers one, and the
// application quits as soon as the answer is out; no destructor runs after that.
[[noreturn]] void answerAndQuit() {
  auto *preferences = new Preferences(qEnvironmentVariable(kRestartPreferences));
  auto *client = new SessionOnProsody(
      *preferences, QSslCertificate::fromPath(qEnvironmentVariable(kRestartAuthorities)));
  const QStringList account = qEnvironmentVariable(kRestartAccount).split(' ');
  const QString peerAddress = account.value(2);
  client->session->connect(JabberAccount{
      account.value(0), "127.0.0.1", qEnvironmentVariable(kRestartPort).toInt(), account.value(1)});
  const bool arrived =
      testsupport::waitUntil([&] { return client->texts(peerAddress).size() == 2; }, 10000);
  const std::optional<QString> chatID = client->session->openChat(peerAddress);
  const bool handedOver = arrived && chatID && client->session->sendText("back now", *chatID);
  const bool sent = handedOver && testsupport::waitUntil([&] {
                      return client->conversation(peerAddress)->messages.last().delivery ==
                             MessageDeliveryState::sent;
                    });
  QTimer::singleShot(0, [] { QCoreApplication::quit(); });
  QCoreApplication::exec();
  std::_Exit(sent ? 0 : 1);
}

TEST(JabberHistoryAcrossRestart, MessagesReceivedAndSentAreThereAfterARestart) {
  if (qEnvironmentVariableIsSet("QUORVEX_TEST_CHILD"))
    answerAndQuit();

  ProsodyServer server;
  ASSERT_TRUE(server.start()) << server.error().toStdString();
  const JabberTestAccount me = registerJabberTestAccount(server, "restarted");
  const JabberTestAccount peer = registerJabberTestAccount(server, "caller");
  QList<XmlElement> peerReceived;
  std::unique_ptr<XmppClientStream> writer =
      signInJabberPeer(server, peer.user, peer.password, peerReceived);
  ASSERT_TRUE(writer->send(XmlElement::make("presence"))); // so that the answer reaches it
  ASSERT_TRUE(writer->send(chatMessage(me.address, "r-1", "are you there?")));
  ASSERT_TRUE(writer->send(chatMessage(me.address, "r-2", "call me")));
  ASSERT_TRUE(jabberServerHandledEverythingSent(*writer, peerReceived, server.domain()));

  QTemporaryDir dir;
  const QString path = dir.filePath("prefs.conf");
  QFile authorities(dir.filePath("ca.pem"));
  ASSERT_TRUE(authorities.open(QIODevice::WriteOnly));
  for (const QSslCertificate &certificate : server.caCertificates())
    authorities.write(certificate.toPem());
  authorities.close();
  ASSERT_TRUE(testsupport::exitsCleanlyInChild(
      QStringLiteral("JabberHistoryAcrossRestart.*"),
      {{kRestartPreferences, path},
       {kRestartAuthorities, authorities.fileName()},
       {kRestartPort, QString::number(server.port())},
       {kRestartAccount, me.address + ' ' + me.password + ' ' + peer.address}}));
  ASSERT_TRUE(testsupport::waitUntil([&] {
    return std::any_of(peerReceived.begin(), peerReceived.end(), [](const XmlElement &stanza) {
      const XmlElement *body = stanza.child("body");
      return body && body->text == "back now";
    });
  }));

  // Read back before any connection: the account's history as the child left it.
  Preferences restarted(path);
  SessionOnProsody again(restarted, server.caCertificates());
  again.session->connect(JabberAccount{me.address, "127.0.0.1", 1, me.password});
  EXPECT_EQ(again.texts(peer.address), QStringList({"are you there?", "call me", "back now"}));
  ASSERT_EQ(again.session->chats().size(), 1);
  EXPECT_EQ(again.session->chats()[0].unreadCount, 2);
  const QList<JabberStoredMessage> kept = again.conversation(peer.address)->messages;
  ASSERT_EQ(kept.size(), 3);
  EXPECT_EQ(kept[0].remoteID, "r-1");
  EXPECT_TRUE(kept[2].outgoing);
  EXPECT_EQ(kept[2].delivery, MessageDeliveryState::sent);
}

} // namespace
