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

std::optional<Chat> outageChat(const ChatViewModel &model, const QString &title) {
  for (const Chat &chat : model.chats())
    if (chat.title == title)
      return chat;
  return std::nullopt;
}

bool outageChatHolds(const ChatViewModel &model, const QString &title, const QString &text) {
  const std::optional<Chat> chat = outageChat(model, title);
  return chat && std::any_of(chat->messages.begin(), chat->messages.end(),
                             [&](const Message &message) { return message.text == text; });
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
    ASSERT_EQ(irc.save(std::nullopt, "127.0.0.1", QString::number(ircd.port()), "steady",
                       "steady", "Outage scenario", "#outage", "", false)
                  .error,
              std::nullopt);
  }
  apptest::GateWindow g(world);
  g.open();
  ChatViewModel &model = g.root().chatViewModel();
  IRCConnectionManager &irc = g.root().ircSession();
  ASSERT_TRUE(testsupport::waitUntil([&] { return irc.rooms().size() == 1; }, 15000));
  {
    testsupport::IrcTestClient peer;
    ASSERT_TRUE(peer.connectTo(ircd.port(), "peer"));
    peer.send("JOIN #outage");
    ASSERT_TRUE(peer.waitFor("366"));
    peer.send("PRIVMSG #outage :before the outage");
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return outageChatHolds(model, "#outage", "before the outage"); }, 10000));
  }
  shots.take(g.window.get(), "connected");

  // The server dies: the session leaves "online", the chat keeps its messages, and the window
  // still answers a click.
  ircd.stop();
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return irc.state().kind != IRCSession::State::Kind::online; }, 15000));
  EXPECT_TRUE(outageChatHolds(model, "#outage", "before the outage"));
  ChatListView *list = g.root().content().chatList();
  const QString channel = outageChat(model, "#outage")->id;
  list->model().refreshNow();
  apptest::clickRow(&list->list(), list->model().rowOf(channel));
  ASSERT_TRUE(testsupport::waitUntil([&] { return model.selectedChatID() == channel; }));
  shots.take(g.window.get(), "server-gone");

  // The options window tells the failure; back on its port, "Save and Connect" connects again.
  QTest::mouseClick(apptest::child<QAbstractButton>(*g.window, "drawer.Settings"), Qt::LeftButton);
  MessageStyleSettingsView *options = nullptr;
  ASSERT_TRUE(testsupport::waitUntil([&] {
    options = g.window->findChild<MessageStyleSettingsView *>();
    return options && options->isVisible();
  }));
  options->selectSection(SettingsSection::irc);
  auto *pane = qobject_cast<IRCAccountSettingsView *>(options->pane());
  ASSERT_NE(pane, nullptr);
  ASSERT_TRUE(testsupport::waitUntil([&] { return apptest::shown(pane); }));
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

  testsupport::IrcTestClient peer;
  ASSERT_TRUE(peer.connectTo(ircd.port(), "peer"));
  peer.send("JOIN #outage");
  ASSERT_TRUE(peer.waitFor("366"));
  peer.send("PRIVMSG #outage :after the outage");
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return outageChatHolds(model, "#outage", "after the outage"); }, 10000));
  EXPECT_TRUE(outageChatHolds(model, "#outage", "before the outage"));
  shots.take(g.window.get(), "after-the-outage");
}
