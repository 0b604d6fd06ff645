// A server that goes away while the window shows: the window stays responsive, shows the lost
// connection and keeps the history; once the server is back, connecting again from the options
// window works.
#include "AppTestSupport.h"
#include "GateWindow.h"
#include "app/ChatListModel.h"
#include "app/ChatListView.h"
#include "app/ContentView.h"
#include "irc/IRCCredentialStore.h"
#include "preferences/IRCAccountSettingsView.h"
#include "preferences/MessageStyleSettingsView.h"
#include "support/NgircdServer.h"

#include <QAbstractButton>
#include <QListView>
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
    ASSERT_EQ(irc.save(std::nullopt, "127.0.0.1", QString::number(ircd.port()), "steady",
                       "steady", "Outage scenario", "#outage", "", false)
                  .error,
              std::nullopt);
  }
  apptest::GateWindow g(world);
  g.open();
  IRCConnectionManager &irc = g.root().ircSession();
  ASSERT_TRUE(testsupport::waitUntil([&] { return irc.rooms().size() == 1; }, 15000));
  peerWrites(ircd, "before the outage");
  ASSERT_TRUE(testsupport::waitUntil([&] { return outageChatHolds(g, "before the outage"); }, 10000));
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
      [&] { return irc.state().kind == IRCSession::State::Kind::online && irc.rooms().size() == 1; },
      15000))
      << irc.chatError().value_or("").toStdString();
  shots.take(options, "connected-again");
  options->close();

  peerWrites(ircd, "after the outage");
  ASSERT_TRUE(testsupport::waitUntil([&] { return outageChatHolds(g, "after the outage"); }, 10000));
  EXPECT_TRUE(outageChatHolds(g, "before the outage"));
  shots.take(g.window.get(), "after-the-outage");
}
