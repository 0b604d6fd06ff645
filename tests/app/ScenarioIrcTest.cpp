// IRC as a person sets it up in the window: an account added in the options window, its channel
// in the merged chat list and in the rooms list under "Groups", messages both ways with another
// user on ngircd (an IRC command typed in the composer kept there, never sent; a line escaped
// with "//" sent with one slash), and a mention in
// another chat, which counts as unread there until that chat is chosen. (System notifications
// are for Telegram messages only; IRC posts none.)
#include "AppTestSupport.h"
#include "GateWindow.h"
#include "app/ChatListModel.h"
#include "app/ChatListView.h"
#include "app/ContentView.h"
#include "conversation/ComposerTextField.h"
#include "irc/IRCChannelEditor.h"
#include "irc/IRCGroupListView.h"
#include "irc/IRCSession.h"
#include "preferences/IRCAccountSettingsView.h"
#include "preferences/MessageStyleSettingsView.h"
#include "support/NgircdServer.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QWindow>
#include <gtest/gtest.h>
#include <string_view>

namespace {

class ScenarioIrc : public testsupport::NgircdSuite {};

// Replaces a field's text as a user does: select all, then type.
void retype(QLineEdit *field, const QString &text) {
  field->setFocus();
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClicks(field, text);
}

// Types a new account on the test's server into the options' IRC pane, without TLS.
void typeAccount(IRCAccountSettingsView &pane, quint16 port, const QString &nickname,
                 const QString &channel) {
  retype(apptest::child<QLineEdit>(pane, "ircServerField"), "127.0.0.1");
  retype(apptest::child<QLineEdit>(pane, "ircPortField"), QString::number(port));
  auto *tls = apptest::child<QCheckBox>(pane, "ircUseTLSToggle");
  if (tls->isChecked())
    QTest::mouseClick(tls, Qt::LeftButton, {}, QPoint(4, tls->height() / 2));
  ASSERT_FALSE(tls->isChecked());
  retype(apptest::child<QLineEdit>(pane, "ircNicknameField"), nickname);
  retype(apptest::child<IRCChannelEditor>(pane, "ircChannelEditor")->nameField(0), channel);
}

} // namespace

TEST_F(ScenarioIrc, AnAccountAddedInTheOptionsChatsInItsChannel) {
  apptest::ScenarioShots shots("irc");
  approot::RootWorld world;
  world.preferences->setString(PreferenceKeys::initialProtocolChoice, "jabber");
  apptest::GateWindow g(world);
  g.open();
  ASSERT_FALSE(g.gate().isVisible());
  // The user looks at the window: on the shared test display, without a window manager, another
  // test's window may hold the activation, and what counts as read depends on it.
  g.root().activity().pin(true);
  shots.take(g.window.get(), "window");

  // The options window from the drawer's "Settings"; its IRC pane, filled in and saved.
  IRCAccountSettingsView *pane = g.openIrcOptions();
  ASSERT_NE(pane, nullptr);
  QWidget *options = pane->window();
  typeAccount(*pane, server->port(), "scenario", "#quorvex");
  shots.take(options, "irc-account-typed");
  QTest::mouseClick(apptest::child<QAbstractButton>(*pane, "ircSaveAndConnectButton"),
                    Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil([&] { return g.chatTitled("#quorvex").has_value(); }, 15000))
      << g.root().ircSession().chatError().value_or("").toStdString();
  const QString channel = g.chatTitled("#quorvex")->id;
  shots.take(options, "irc-account-connected");
  options->close();

  // The channel in the merged list and among the rooms under "Groups".
  ChatListView *list = g.root().content().chatList();
  list->model().refreshNow();
  EXPECT_GE(list->model().rowOf(channel), 0);
  QTest::mouseClick(apptest::child<QAbstractButton>(*g.window, "drawer.Groups"), Qt::LeftButton);
  auto *groups = g.window->findChild<IRCGroupListView *>();
  ASSERT_NE(groups, nullptr);
  ASSERT_TRUE(testsupport::waitUntil([&] {
    const QList<IRCRoom> shown = groups->filteredRooms();
    return std::any_of(shown.begin(), shown.end(),
                       [](const IRCRoom &room) { return room.name == "#quorvex"; });
  }));
  shots.take(g.window.get(), "rooms");

  // Messages both ways with another user in the channel.
  QTest::mouseClick(apptest::child<QAbstractButton>(*g.window, "drawer.Chats"), Qt::LeftButton);
  testsupport::IrcTestClient peer;
  ASSERT_TRUE(peer.connectTo(server->port(), "peer"));
  peer.send("JOIN #quorvex");
  ASSERT_TRUE(peer.waitFor("366"));
  peer.send("PRIVMSG #quorvex :hello scenario");
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return g.chatTitled("#quorvex")->preview.contains("hello scenario"); }, 10000));
  g.selectChat(channel);
  ComposerTextField *field = g.composer();
  ASSERT_NE(field, nullptr);
  // An IRC command typed in the composer is not sent: it stays there with the reason, and the
  // peer hears none of them before the message that follows.
  auto *error = apptest::child<QLabel>(*g.window, "messagingErrorLabel");
  for (const char *command : {"/me waves", "/join #second", "/msg NickServ IDENTIFY secret"}) {
    SCOPED_TRACE(command);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, command);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(testsupport::waitUntil([&] {
      return apptest::shown(error) && error->text() == IRCSession::commandsUnsupportedText;
    })) << error->text().toStdString();
    EXPECT_EQ(field->text().toStdString(), command);
  }
  shots.take(g.window.get(), "command-refused");
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(field, "hello peer");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_TRUE(peer.waitFor("PRIVMSG #quorvex :hello peer", 10000));
  // A line that starts with a path: its doubled slash makes it text, sent with one.
  QTest::keyClicks(field, "//usr/lib is missing");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_TRUE(peer.waitFor("PRIVMSG #quorvex :/usr/lib is missing", 10000));
  for (const QString &line : peer.lines())
    for (const char *word : {"waves", "#second", "IDENTIFY"})
      EXPECT_FALSE(line.contains(word)) << line.toStdString();
  EXPECT_TRUE(field->text().isEmpty());
  shots.take(g.window.get(), "messages-both-ways");

  // The peer names the user in a private message while the channel is shown: the new chat is
  // unread, the shown one is not; choosing its row reads it.
  peer.send("PRIVMSG scenario :scenario, see the topic?");
  std::optional<Chat> talk;
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return (talk = g.chatTitled("peer")).has_value(); }, 10000));
  EXPECT_EQ(talk->unreadCount, 1);
  EXPECT_EQ(g.chatTitled("#quorvex")->unreadCount, 0);
  EXPECT_EQ(g.root().chatViewModel().selectedChatID(), channel);
  shots.take(g.window.get(), "mention-elsewhere");
  g.selectChat(talk->id);
  EXPECT_TRUE(testsupport::waitUntil([&] { return g.chatTitled("peer")->unreadCount == 0; }));
  shots.take(g.window.get(), "mention-read");
}

// A channel added to a connected account in the options: once joined, its chat is the one
// chosen, and what the user types the moment the options close is a message to it, as after a
// click on its row.
TEST_F(ScenarioIrc, AChannelAddedInTheOptionsTakesTheKeysTypedNext) {
  approot::RootWorld world;
  world.preferences->setString(PreferenceKeys::initialProtocolChoice, "jabber");
  apptest::GateWindow g(world);
  g.open();
  g.root().activity().pin(true);
  IRCAccountSettingsView *pane = g.openIrcOptions();
  ASSERT_NE(pane, nullptr);
  QWidget *options = pane->window();
  typeAccount(*pane, server->port(), "adder", "#first");
  auto *rooms = apptest::child<IRCChannelEditor>(*pane, "ircChannelEditor");
  auto *save = apptest::child<QAbstractButton>(*pane, "ircSaveAndConnectButton");
  QTest::mouseClick(save, Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil([&] { return g.chatTitled("#first").has_value(); }, 15000))
      << g.root().ircSession().chatError().value_or("").toStdString();

  QTest::mouseClick(rooms->addButton(), Qt::LeftButton);
  ASSERT_NE(rooms->nameField(1), nullptr);
  retype(rooms->nameField(1), "#added");
  QTest::mouseClick(save, Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil([&] { return g.chatTitled("#added").has_value(); }, 15000))
      << g.root().ircSession().chatError().value_or("").toStdString();
  const QString added = g.chatTitled("#added")->id;
  EXPECT_EQ(g.root().chatViewModel().selectedChatID(), added);
  options->close();
  // At once, through the main window as the display delivers keys.
  for (const char key : std::string_view("at once"))
    QTest::keyClick(g.window->windowHandle(), key);
  EXPECT_TRUE(testsupport::waitUntil([&] {
    return g.root().chatViewModel().composerText() == "at once";
  })) << "the composer holds \""
      << g.root().chatViewModel().composerText().toStdString() << '"';
  EXPECT_EQ(g.root().chatViewModel().selectedChatID(), added);
  auto *search = apptest::child<QLineEdit>(*g.window, "chatSearchField");
  EXPECT_TRUE(search->text().isEmpty());
}
