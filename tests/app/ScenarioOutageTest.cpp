// A server that goes away while the window shows: the window stays responsive, shows the lost
// connection and keeps the history; once the server is back, connecting again (from the options
// window for IRC, with the requests sheet's "Reconnect" for Jabber) works.
#include "AppTestSupport.h"
#include "GateWindow.h"
#include "app/ChatListModel.h"
#include "app/ChatListView.h"
#include "app/ContentView.h"
#include "conversation/ComposerTextField.h"
#include "irc/IRCAccountWrites.h"
#include "irc/IRCCredentialStore.h"
#include "jabber/JabberAccountWrites.h"
#include "jabber/JabberCredentialStore.h"
#include "jabber/JabberMessages.h"
#include "jabber/JabberRequestsView.h"
#include "preferences/IRCAccountSettingsView.h"
#include "preferences/MessageStyleSettingsView.h"
#include "support/NgircdServer.h"
#include "support/ProsodyServer.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

bool outageChatHolds(const apptest::GateWindow &g, const QString &text) {
  const std::optional<Chat> chat = g.chatTitled("#outage");
  return chat && std::any_of(chat->messages.begin(), chat->messages.end(),
                             [&](const Message &message) { return message.text == text; });
}

// Another user joins #outage, writes the text and leaves once it is sent.
void peerWrites(testsupport::NgircdServer &ircd, const QString &text) {
  testsupport::IrcTestClient peer;
  ASSERT_TRUE(peer.connectTo(ircd.port(), "peer"));
  peer.send("JOIN #outage");
  ASSERT_TRUE(peer.waitFor("366"));
  peer.send("PRIVMSG #outage :" + text);
  peer.send("QUIT");
  ASSERT_TRUE(peer.waitFor("ERROR"));
}

bool chatHolds(const std::optional<Chat> &chat, const QString &text) {
  return chat && std::any_of(chat->messages.begin(), chat->messages.end(),
                             [&](const Message &message) { return message.text == text; });
}

// The listed chat with that Jabber contact.
std::optional<Chat> jabberChatWith(const apptest::GateWindow &g, const QString &address) {
  for (const Chat &chat : g.root().chatViewModel().chats())
    if (chat.id.startsWith("jabber:") && chat.id.endsWith(":" + address))
      return chat;
  return std::nullopt;
}

// Bob signed in on prosody from another client, with his presence sent.
std::unique_ptr<XmppClientStream> signInBob(const testsupport::ProsodyServer &prosody,
                                            QList<XmlElement> &received) {
  std::unique_ptr<XmppClientStream> bob = signInJabberPeer(prosody, "bob", "bob-secret", received);
  EXPECT_TRUE(bob->send(XmlElement::make("presence")));
  return bob;
}

bool bobWrites(XmppClientStream &bob, const QString &text) {
  return bob.send(XmlElement::make("message")
                      .withAttribute("to", "alice@quorvex.test")
                      .withAttribute("type", "chat")
                      .withChild(XmlElement::make("body").withText(text)));
}

} // namespace

TEST(ScenarioOutage, AnIrcServerKilledAndBackIsToldKeptAndConnectedAgain) {
  apptest::ScenarioShots shots("irc-outage");
  testsupport::NgircdServer ircd;
  ASSERT_TRUE(ircd.start()) << ircd.error().toStdString();
  approot::RootWorld world;
  world.preferences->setString(PreferenceKeys::initialProtocolChoice, "jabber");
  {
    IRCCredentialStore irc(true, std::make_unique<IRCKeychainStorage>(world.keyring));
    ASSERT_TRUE(testsupport::loaded(irc));
    ASSERT_EQ(irctest::saved(irc, std::nullopt, "127.0.0.1", QString::number(ircd.port()), "steady",
                             "steady", "Outage scenario", "#outage", "", false)
                  .error,
              std::nullopt);
  }
  apptest::GateWindow g(world);
  g.open();
  IRCConnectionManager &irc = g.root().ircSession();
  ASSERT_TRUE(testsupport::waitUntil([&] { return irc.rooms().size() == 1; }, 15000));
  peerWrites(ircd, "before the outage");
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return outageChatHolds(g, "before the outage"); }, 10000));
  shots.take(g.window.get(), "connected");

  // The server dies: the session leaves "online", the chat keeps its messages, and the window
  // still answers a click.
  ircd.stop();
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return irc.state().kind != IRCSession::State::Kind::online; }, 15000));
  EXPECT_TRUE(outageChatHolds(g, "before the outage"));
  g.selectChat(g.chatTitled("#outage")->id);
  shots.take(g.window.get(), "server-gone");

  // The options window tells the failure; back on its port, "Save and Connect" connects again.
  IRCAccountSettingsView *pane = g.openIrcOptions();
  ASSERT_NE(pane, nullptr);
  QWidget *options = pane->window();
  EXPECT_NE(pane->status().title, "Online");
  shots.take(options, "options-tell-the-failure");
  ASSERT_TRUE(ircd.start()) << ircd.error().toStdString();
  QTest::mouseClick(apptest::child<QAbstractButton>(*pane, "ircSaveAndConnectButton"),
                    Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil(
      [&] {
        return irc.state().kind == IRCSession::State::Kind::online && irc.rooms().size() == 1;
      },
      15000))
      << irc.chatError().value_or("").toStdString();
  shots.take(options, "connected-again");
  options->close();

  peerWrites(ircd, "after the outage");
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return outageChatHolds(g, "after the outage"); }, 10000));
  EXPECT_TRUE(outageChatHolds(g, "before the outage"));
  shots.take(g.window.get(), "after-the-outage");
}

TEST(ScenarioOutage, AJabberServerKilledAndBackIsToldKeptAndReconnected) {
  apptest::ScenarioShots shots("jabber-outage");
  testsupport::ProsodyServer prosody;
  ASSERT_TRUE(prosody.registerAccount("alice", "alice-secret") &&
              prosody.registerAccount("bob", "bob-secret") && prosody.start())
      << prosody.error().toStdString();
  approot::RootWorld world;
  world.preferences->setString(PreferenceKeys::initialProtocolChoice, "jabber");
  {
    JabberCredentialStore stored(world.keyring);
    ASSERT_EQ(jabbertest::saved(stored, "alice@quorvex.test", "127.0.0.1",
                                QString::number(prosody.port()), "alice-secret"),
              std::nullopt);
  }
  apptest::GateWindow g(world);
  g.open(prosody.caCertificates());
  JabberSession &jabber = g.root().jabberSession();
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return jabber.state() == JabberSession::State::connected(); }, 15000))
      << jabber.state().failure.toStdString();
  QList<XmlElement> bobReceived;
  std::unique_ptr<XmppClientStream> bob = signInBob(prosody, bobReceived);
  ASSERT_TRUE(bobWrites(*bob, "before the outage"));
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return chatHolds(jabberChatWith(g, "bob@quorvex.test"), "before the outage"); },
      10000));
  const QString chatID = jabberChatWith(g, "bob@quorvex.test")->id;
  g.selectChat(chatID);
  shots.take(g.window.get(), "connected");

  // A text longer than a Jabber server takes is refused before it is sent, as IRC's over-long
  // lines are: the reason in red under the transcript, the draft kept.
  {
    ComposerTextField *field = g.composer();
    ASSERT_NE(field, nullptr);
    const QString pasted(300 * 1024, u'x');
    field->insertPlainText(pasted); // as a paste puts it in
    QTest::keyClick(field, Qt::Key_Return);
    auto *error = apptest::child<QLabel>(*g.window, "messagingErrorLabel");
    ASSERT_TRUE(testsupport::waitUntil([&] { return apptest::shown(error); }));
    EXPECT_TRUE(error->text().startsWith("Message not sent: it takes 301 KB, more than the 252 KB"))
        << error->text().toStdString();
    EXPECT_EQ(field->text(), pasted);
    EXPECT_FALSE(chatHolds(jabberChatWith(g, "bob@quorvex.test"), pasted));
    shots.take(g.window.get(), "too-long-refused");
    field->clear();
  }

  // The server dies without closing a stream: the session fails with the reason, the chat keeps
  // its messages, and the window still answers clicks and keys.
  bob.reset();
  prosody.kill();
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return jabber.state().kind == JabberSession::State::Kind::failed; }, 15000));
  EXPECT_TRUE(jabber.state().failure.startsWith("Jabber disconnected. "))
      << jabber.state().failure.toStdString();
  EXPECT_TRUE(chatHolds(jabberChatWith(g, "bob@quorvex.test"), "before the outage"));
  g.selectChat(chatID);

  // Writing now is refused with the reason, and the draft stays in the composer.
  ComposerTextField *field = g.composer();
  ASSERT_NE(field, nullptr);
  QTest::keyClicks(field, "are you back?");
  QTest::keyClick(field, Qt::Key_Return);
  auto *error = apptest::child<QLabel>(*g.window, "messagingErrorLabel");
  ASSERT_TRUE(testsupport::waitUntil([&] { return apptest::shown(error); }));
  EXPECT_EQ(error->text(), JabberMessages::notConnectedText);
  EXPECT_EQ(field->text(), "are you back?");
  shots.take(g.window.get(), "server-gone");

  // The requests sheet from the toolbar tells the failed connection and offers "Reconnect".
  QTest::mouseClick(apptest::child<QAbstractButton>(*g.window, "jabberRequestsActionButton"),
                    Qt::LeftButton);
  QPointer<JabberRequestsView> sheet;
  ASSERT_TRUE(testsupport::waitUntil([&] {
    sheet = g.window->findChild<JabberRequestsView *>();
    return sheet && sheet->isVisible();
  }));
  auto *status = apptest::child<QLabel>(*sheet, "statusLabel");
  // (The session's own retry may be under way for a moment.)
  EXPECT_TRUE(testsupport::waitUntil([&] {
    return apptest::shown(status) && status->text() == "Connection failed";
  })) << status->text().toStdString();
  shots.take(sheet, "requests-tell-the-failure");

  // Back on its ports: "Reconnect" connects again (whether or not the session's own retry came
  // first), and the kept draft goes out.
  ASSERT_TRUE(prosody.start()) << prosody.error().toStdString();
  QTest::mouseClick(apptest::child<QPushButton>(*sheet, "reconnectButton"), Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return jabber.state() == JabberSession::State::connected(); }, 15000))
      << jabber.state().failure.toStdString();
  EXPECT_FALSE(apptest::shown(status));
  shots.take(sheet, "connected-again");
  QTest::mouseClick(apptest::child<QPushButton>(*sheet, "doneButton"), Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil([&] { return !sheet || !sheet->isVisible(); }));

  bob = signInBob(prosody, bobReceived);
  field = g.composer();
  ASSERT_NE(field, nullptr);
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_TRUE(testsupport::waitUntil(
      [&] { return apptest::receivedBody(bobReceived, "are you back?"); }, 10000));
  ASSERT_TRUE(bobWrites(*bob, "after the outage"));
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return chatHolds(jabberChatWith(g, "bob@quorvex.test"), "after the outage"); }, 10000));
  EXPECT_TRUE(chatHolds(jabberChatWith(g, "bob@quorvex.test"), "before the outage"));
  shots.take(g.window.get(), "after-the-outage");
}
