// Quitting and starting again on the same data home, as a person does: the first run is a
// process of its own that chats on ngircd and quits in the very turn after the last keystrokes;
// the second start shows no gate and the same chats, histories, drafts and unread counts. A
// history damaged between two runs is told and its bytes are kept.
#include "AppTestSupport.h"
#include "GateWindow.h"
#include "app/ChatListModel.h"
#include "app/ChatListView.h"
#include "app/ContentView.h"
#include "app/HistoryNotice.h"
#include "conversation/ComposerTextField.h"
#include "irc/IRCAccountWrites.h"
#include "irc/IRCCredentialStore.h"
#include "irc/IRCHistoryStore.h"
#include "support/ChildProcess.h"
#include "support/NgircdServer.h"

#include <QLabel>
#include <QListView>
#include <gtest/gtest.h>

namespace {

constexpr auto restartPreferences = "QUORVEX_SCENARIO_RESTART_PREFERENCES";
constexpr auto restartData = "QUORVEX_SCENARIO_RESTART_DATA";
constexpr auto restartService = "QUORVEX_SCENARIO_RESTART_SERVICE";
constexpr auto restartPort = "QUORVEX_SCENARIO_RESTART_PORT";

constexpr auto lastWords = "see you after the restart";
constexpr auto halfAThought = "and one more th";
constexpr auto whileAway = "written in the other channel";

bool holdsText(const Chat &chat, const QString &text) {
  return std::any_of(chat.messages.begin(), chat.messages.end(),
                     [&](const Message &message) { return message.text == text; });
}

// The first run, in a process of its own: the account joins its two channels; a peer writes in
// #second; the user selects #launch, sends a message, starts the next one and quits in the turn
// after the last keystroke.
void firstRunChatsAndQuits() {
  Preferences preferences(qEnvironmentVariable(restartPreferences));
  const QString data = qEnvironmentVariable(restartData);
  testsupport::TempDataHome home(data);
  apptest::GateWindow g(preferences, SecretStore(qEnvironmentVariable(restartService)),
                        data + "/Quorvex5/TDLib");
  g.open();
  ASSERT_FALSE(g.gate().isVisible());
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return g.root().ircSession().rooms().size() == 2; }, 15000))
      << g.root().ircSession().chatError().value_or("").toStdString();

  testsupport::IrcTestClient peer;
  ASSERT_TRUE(peer.connectTo(quint16(qEnvironmentVariableIntValue(restartPort)), "peer"));
  peer.send("JOIN #launch,#second");
  ASSERT_TRUE(peer.waitFor("366"));
  peer.send(QStringLiteral("PRIVMSG #second :") + whileAway);
  ASSERT_TRUE(testsupport::waitUntil([&] {
    const std::optional<Chat> second = g.chatTitled("#second");
    return second && second->unreadCount == 1;
  }, 10000));

  g.selectChat(g.chatTitled("#launch")->id);
  ComposerTextField *field = g.composer();
  ASSERT_NE(field, nullptr);
  QTest::keyClicks(field, lastWords);
  QTest::keyClick(field, Qt::Key_Return);
  QTest::keyClicks(field, halfAThought);
  QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  QApplication::exec();
}

} // namespace

TEST(ScenarioRestart, WhatTheUserLeftIsThereAfterQuittingAndStartingAgain) {
  if (qEnvironmentVariableIsSet("QUORVEX_TEST_CHILD")) {
    firstRunChatsAndQuits();
    return;
  }
  testsupport::NgircdServer ngircd;
  ASSERT_TRUE(ngircd.start()) << ngircd.error().toStdString();
  approot::RootWorld world;
  {
    IRCCredentialStore irc(true, std::make_unique<IRCKeychainStorage>(world.keyring));
    ASSERT_TRUE(testsupport::loaded(irc));
    ASSERT_EQ(irctest::saved(irc, std::nullopt, "127.0.0.1", QString::number(ngircd.port()),
                             "restarter", "restarter", "Restart scenario", "#launch, #second", "",
                             false)
                  .error,
              std::nullopt);
  }
  // Jabber was chosen on an earlier start and set aside since; IRC is what this user has.
  world.preferences->setString(PreferenceKeys::initialProtocolChoice, "jabber");
  world.preferences->sync();
  apptest::ScenarioShots shots("restart");
  ASSERT_TRUE(testsupport::exitsCleanlyInChild(
      "ScenarioRestart.WhatTheUserLeftIsThereAfterQuittingAndStartingAgain", {{restartPreferences, world.preferences.path()},
                                        {restartData, world.dataHome.dir.path()},
                                        {restartService, world.keyring.service()},
                                        {restartPort, QString::number(ngircd.port())}}));

  // The second start: no gate, the same chats with their history, draft and unread count.
  const std::unique_ptr<Preferences> stored = world.preferences.reopen();
  {
    apptest::GateWindow g(*stored, world.keyring, world.tdlibFolder);
    g.open();
    EXPECT_FALSE(g.gate().isVisible());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return g.chatTitled("#launch") && g.chatTitled("#second"); }, 15000));
    const Chat launch = *g.chatTitled("#launch");
    const Chat second = *g.chatTitled("#second");
    EXPECT_TRUE(holdsText(launch, lastWords));
    EXPECT_EQ(launch.draftText, halfAThought);
    EXPECT_TRUE(holdsText(second, whileAway));
    EXPECT_EQ(second.unreadCount, 1);
    EXPECT_FALSE(g.window->signInGate().historyNotice().isVisible());
    shots.take(g.window.get(), "started-again");
  }

  // A history damaged between two runs, its backup as well: told at the bottom, and the bytes
  // stay as they were (and are set aside besides).
  QStringList historyKeys = stored->keys(IRCHistoryStore::keyPrefix);
  historyKeys.removeIf([](const QString &key) { return key.endsWith(".backup"); });
  ASSERT_EQ(historyKeys.size(), 1);
  const QString historyKey = historyKeys.first();
  const QByteArray damaged = "{\"not\": a history";
  ASSERT_TRUE(stored->setBytes(historyKey, damaged));
  ASSERT_TRUE(stored->setBytes(historyKey + ".backup", damaged));
  stored->waitForWrites();
  {
    apptest::GateWindow g(*stored, world.keyring, world.tdlibFolder);
    g.open();
    HistoryNotice &notice = g.window->signInGate().historyNotice();
    ASSERT_TRUE(testsupport::waitUntil([&] { return apptest::shown(&notice); }, 15000));
    EXPECT_FALSE(notice.label()->text().isEmpty());
    shots.take(g.window.get(), "damaged-history");
  }
  const std::unique_ptr<Preferences> afterwards = world.preferences.reopen();
  EXPECT_EQ(afterwards->bytesValue(historyKey), damaged);
  EXPECT_EQ(afterwards->bytesValue(historyKey + ".unreadable"), damaged);
}
