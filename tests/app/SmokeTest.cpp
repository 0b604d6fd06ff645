// Starts the real quorvex5 on the test display and drives it as a user would.
#include "AppProcess.h"
#include "irc/IRCAccountWrites.h"
#include "irc/IRCCredentialStore.h"
#include "irc/IRCHistoryStore.h"
#include "platform/Preferences.h"
#include "support/NgircdServer.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

// Xlib's macros (Bool, Status, None, ...) stay below everything else.
#include <X11/Xlib.h>

namespace {

QString xdotool(const QStringList &arguments) {
  QProcess process;
  process.start(QStringLiteral("xdotool"), arguments);
  process.waitForFinished(10000);
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Other tests may have windows of their own on the display.
QStringList visibleWindowsOf(const QProcess &app, const QString &title) {
  return xdotool({"search", "--all", "--onlyvisible", "--pid", QString::number(app.processId()),
                  "--name", title})
      .split('\n', Qt::SkipEmptyParts);
}

// What a window manager sends when the user clicks a window's close button.
void askWindowToClose(const QString &window) {
  Display *display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window.toULong();
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XCloseDisplay(display);
}

bool hasDisplay() {
  return !qEnvironmentVariableIsEmpty("DISPLAY");
}

// Whether a stored IRC history of the user holds the text.
bool ircHistoryHolds(const appprocess::UserSession &user, const QByteArray &text) {
  Preferences stored(user.preferencesFile());
  for (const QString &key : stored.keys(IRCHistoryStore::keyPrefix))
    if (!key.endsWith(".backup") && stored.bytesValue(key).contains(text))
      return true;
  return false;
}

} // namespace

// A first start: the welcome sheet is over the window. The window manager's close does not
// dismiss it, and the Quit key quits from it.
TEST(Smoke, MainWindowAppearsAndQuitsCleanly) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    if (qEnvironmentVariableIsSet("QUORVEX_TEST_SANDBOX"))
      FAIL() << "the test environment has no X display";
    GTEST_SKIP() << "needs the X display that scripts/test provides";
  }

  // A user of its own: tests running beside it write the shared home's preferences and data.
  const appprocess::UserSession user;
  QProcess app;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), user.runtime);
  environment.insert(QStringLiteral("XDG_DATA_HOME"), user.data);
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), user.config);
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  app.setProcessEnvironment(environment);
  app.setProcessChannelMode(QProcess::ForwardedChannels);
  app.start(QStringLiteral(QUORVEX_APP_BINARY), {});
  ASSERT_TRUE(app.waitForStarted(10000));
  // A failed step leaves no app behind.
  const auto stop = qScopeGuard([&app] {
    if (app.state() != QProcess::NotRunning) {
      app.kill();
      app.waitForFinished(5000);
    }
  });

  // The window, then the welcome over it once the window has been drawn.
  QStringList windows;
  for (int attempt = 0; attempt < 200 && windows.size() < 2; ++attempt) {
    windows = visibleWindowsOf(app, "^Quorvex 5$");
    if (windows.size() < 2)
      QTest::qWait(100);
  }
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

  askWindowToClose(welcome);
  QTest::qWait(500);
  EXPECT_TRUE(visibleWindowsOf(app, "^Quorvex 5$").contains(welcome));

  // Quit through the menu's shortcut, as a user would, on the sheet that has the keyboard.
  xdotool({"windowfocus", "--sync", welcome});
  xdotool({"key", "--clearmodifiers", "ctrl+q"});
  ASSERT_TRUE(app.waitForFinished(15000)) << "the app did not quit";
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app.exitCode(), 0);
}

// From a data home that holds an IRC account, the app joins its channel on ngircd, takes in
// what another user writes there and keeps it across quitting by SIGTERM and from the menu.
TEST(Smoke, JoinsItsChannelAndKeepsWhatWasSaidAcrossQuits) {
  if (!hasDisplay()) {
    if (qEnvironmentVariableIsSet("QUORVEX_TEST_SANDBOX"))
      FAIL() << "the test environment has no X display";
    GTEST_SKIP() << "needs the X display that scripts/test provides";
  }
  testsupport::NgircdServer ircd;
  ASSERT_TRUE(ircd.start()) << ircd.error().toStdString();
  appprocess::UserSession user;
  // The account is the app's own keyring item: the real binary reads no other.
  IRCCredentialStore accounts(true, std::make_unique<IRCKeychainStorage>());
  ASSERT_TRUE(testsupport::loaded(accounts));
  const auto saved =
      irctest::saved(accounts, std::nullopt, "127.0.0.1", QString::number(ircd.port()), "smoker",
                     "smoker", "Smoke test", "#smoke", "", false);
  ASSERT_EQ(saved.error, std::nullopt);
  const auto forget = qScopeGuard([&] { irctest::removed(accounts, *saved.id); });
  {
    Preferences preferences(user.preferencesFile());
    preferences.setString(PreferenceKeys::initialProtocolChoice, "jabber");
    preferences.sync();
  }
  testsupport::IrcTestClient peer;
  ASSERT_TRUE(peer.connectTo(ircd.port(), "peer"));
  peer.send("JOIN #smoke");
  ASSERT_TRUE(peer.waitFor("366"));

  QProcess app;
  const auto stop = qScopeGuard([&app] {
    if (app.state() != QProcess::NotRunning) {
      app.kill();
      app.waitForFinished(5000);
    }
  });
  user.launch(app, {}, "xcb");
  ASSERT_TRUE(app.waitForStarted(10000));
  ASSERT_TRUE(peer.waitFor(":smoker!", 20000)) << "the app did not join #smoke";
  ASSERT_TRUE(peer.waitFor("JOIN", 5000));
  peer.send("PRIVMSG #smoke :smoke signal");
  ASSERT_TRUE(testsupport::waitUntil([&] { return ircHistoryHolds(user, "smoke signal"); }, 10000))
      << "the message never reached the history";
  peer.clear();
  ASSERT_EQ(::kill(pid_t(app.processId()), SIGTERM), 0);
  ASSERT_TRUE(app.waitForFinished(15000)) << "the app did not quit on SIGTERM";
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app.exitCode(), 0);
  EXPECT_TRUE(peer.waitFor("QUIT", 5000));
  EXPECT_TRUE(ircHistoryHolds(user, "smoke signal"));

  // Started again, it joins again; Quit from the menu's shortcut ends it, the history kept.
  peer.clear();
  user.launch(app, {}, "xcb");
  ASSERT_TRUE(app.waitForStarted(10000));
  ASSERT_TRUE(peer.waitFor("JOIN", 20000));
  QStringList windows;
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return !(windows = visibleWindowsOf(app, "^Quorvex 5$")).isEmpty(); }, 20000));
  xdotool({"windowfocus", "--sync", windows.first()});
  xdotool({"key", "--clearmodifiers", "ctrl+q"});
  ASSERT_TRUE(app.waitForFinished(15000)) << "the app did not quit from the menu";
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app.exitCode(), 0);
  EXPECT_TRUE(ircHistoryHolds(user, "smoke signal"));
}
