// Starts the real quorvex5 on the test display and drives it as a user would.
#include "AppDesktop.h"
#include "support/XcbPlatform.h"

#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>

using namespace appdesktop;

namespace {

// The app tells what it did with the channel's lines and its history, with the time, so that a
// failure shows where a message stopped.
void logLinesAndSaves(QProcessEnvironment &environment) {
  environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                     QStringLiteral("quorvex.irc.debug=true;quorvex.preferences.debug=true"));
  environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
                     QStringLiteral("quorvex5 %{time process} %{category}: %{message}"));
}

} // namespace

// A first start: the welcome sheet is over the window. The window manager's close does not
// dismiss it, and the Quit key quits from it.
TEST(Smoke, MainWindowAppearsAndQuitsCleanly) {
  QUORVEX_REQUIRE_DISPLAY();

  // No other real app's keyring account in the way: this is a first start.
  const DesktopTurn turn;
  ASSERT_TRUE(turn.held());
  // A user of its own: tests running beside it write the shared home's preferences and data.
  const appprocess::UserSession user;
  AppUnderTest app;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), user.runtime);
  environment.insert(QStringLiteral("XDG_DATA_HOME"), user.data);
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), user.config);
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                     QString::fromLatin1(testsupport::xcbPlatform));
  app.setProcessEnvironment(environment);
  app.setProcessChannelMode(QProcess::ForwardedChannels);
  app.start(QStringLiteral(QUORVEX_APP_BINARY), {});
  ASSERT_TRUE(app.waitForStarted(appStepWaitMs));

  // The window, then the welcome over it once the window has been drawn.
  QStringList windows;
  testsupport::waitUntil(
      [&] { return (windows = visibleWindowsOf(app, "^Quorvex 5$")).size() >= 2; }, appStepWaitMs);
  ASSERT_EQ(windows.size(), 2) << "expected the window and the welcome sheet";
  const QRegularExpression mainSize("Geometry: 1280x8[0-9][0-9]");
  const auto isMain = [&](const QString &id) {
    return xdotool({"getwindowgeometry", id}).contains(mainSize);
  };
  const QString window = isMain(windows[0]) ? windows[0] : windows[1];
  const QString welcome = window == windows[0] ? windows[1] : windows[0];
  ASSERT_TRUE(isMain(window)) << xdotool({"getwindowgeometry", window}).toStdString();
  EXPECT_FALSE(isMain(welcome));
  EXPECT_EQ(xdotool({"getwindowpid", window}), QString::number(app.processId()));

  ASSERT_TRUE(askWindowToClose(welcome));
  // Answered once the close has been handled.
  ASSERT_TRUE(pingAnswered(welcome, appStepWaitMs));
  EXPECT_TRUE(visibleWindowsOf(app, "^Quorvex 5$").contains(welcome));

  // Quit through the menu's shortcut, as a user would, on the sheet that has the keyboard.
  xdotool({"windowfocus", "--sync", welcome});
  xdotool({"key", "--clearmodifiers", "ctrl+q"});
  ASSERT_TRUE(app.waitForFinished(appStepWaitMs)) << "the app did not quit";
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app.exitCode(), 0);
}

// From a data home that holds an IRC account, the app joins its channel on ngircd, takes in
// what another user writes there and keeps it across quitting by SIGTERM and from the menu.
TEST(Smoke, JoinsItsChannelAndKeepsWhatWasSaidAcrossQuits) {
  QUORVEX_REQUIRE_DISPLAY();
  IrcUser irc;
  ASSERT_EQ(irc.start("smoker", "#smoke"), std::nullopt);
  const appprocess::UserSession &user = irc.user;
  testsupport::IrcTestClient &peer = irc.peer;

  AppUnderTest app;
  user.launch(app, {}, testsupport::xcbPlatform, logLinesAndSaves);
  ASSERT_TRUE(app.waitForStarted(appStepWaitMs));
  ASSERT_TRUE(peer.waitFor(":smoker!", appStepWaitMs)) << "the app did not join #smoke";
  ASSERT_TRUE(peer.waitFor("JOIN", appStepWaitMs));
  peer.send("PRIVMSG #smoke :smoke signal");
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return ircHistoryHolds(user, "smoke signal"); }, appStepWaitMs))
      << "the message never reached the history";
  peer.clear();
  ASSERT_EQ(::kill(pid_t(app.processId()), SIGTERM), 0);
  ASSERT_TRUE(app.waitForFinished(appStepWaitMs)) << "the app did not quit on SIGTERM";
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app.exitCode(), 0);
  EXPECT_TRUE(peer.waitFor("QUIT", appStepWaitMs));
  EXPECT_TRUE(ircHistoryHolds(user, "smoke signal"));

  // Started again, it joins again; Quit from the menu's shortcut ends it, the history kept.
  peer.clear();
  user.launch(app, {}, testsupport::xcbPlatform, logLinesAndSaves);
  ASSERT_TRUE(app.waitForStarted(appStepWaitMs));
  ASSERT_TRUE(peer.waitFor("JOIN", appStepWaitMs));
  QStringList windows;
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return !(windows = visibleWindowsOf(app, "^Quorvex 5$")).isEmpty(); }, appStepWaitMs));
  xdotool({"windowfocus", "--sync", windows.first()});
  xdotool({"key", "--clearmodifiers", "ctrl+q"});
  ASSERT_TRUE(app.waitForFinished(appStepWaitMs)) << "the app did not quit from the menu";
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app.exitCode(), 0);
  EXPECT_TRUE(ircHistoryHolds(user, "smoke signal"));
}
