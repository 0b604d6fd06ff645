#pragma once

#include "AppProcess.h"
#include "irc/IRCCredentialStore.h"
#include "irc/IRCHistoryTypes.h"
#include "support/NgircdServer.h"

#include <QByteArray>
#include <QImage>
#include <QLockFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <optional>

// The X display as a user at it meets the real quorvex5: its windows, keys and clicks through
// xdotool, what a window manager would send, and what the app stored for its user.
namespace appdesktop {

// How long a step of the real app may take on a starved machine (starting, signing in to the
// server, showing its window, answering a ping, quitting): a bound on waiting for the step's
// event, never a time waited.
constexpr int appStepWaitMs = 60000;

// The real app as a process of the test; one still running when the test ends is killed.
class AppUnderTest : public QProcess {
public:
  ~AppUnderTest() override {
    if (state() != QProcess::NotRunning) {
      kill();
      waitForFinished(5000);
    }
  }
};

// Tests of the real binary share what it reads of the user's desktop: the app's own keyring
// items (an account one test stores is seen by every app started meanwhile: its app would sign
// in to that test's server under the same name). Every test that starts the real binary, on the
// X display or offscreen, holds its turn for its whole run, so that they go one after the other
// while ctest runs tests side by side (tests/app/CMakeLists.txt names them as DESKTOP).
// The turn also brings a display of its own with a window manager, as a user's desktop has one:
// DISPLAY names it until the turn ends, so the app, xdotool and the display helpers below meet
// there, and no window of another test takes the focus or the keys meant for the app.
class DesktopTurn {
public:
  DesktopTurn();
  ~DesktopTurn();
  DesktopTurn(const DesktopTurn &) = delete;
  DesktopTurn &operator=(const DesktopTurn &) = delete;
  bool held() const { return held_; }

private:
  bool startDisplay();

  QLockFile lock_;
  bool held_ = false;
  QByteArray sharedDisplay_;
  QProcess server_;
  QProcess windowManager_;
};

// A user whose data home holds one IRC account on a ngircd of the test, stored as the app's own
// keyring item (the real binary reads no other, and the item is removed at the end), and a peer
// already in the account's channels.
class IrcUser {
public:
  ~IrcUser();
  // Starts the server, stores the account and brings the peer in; the reason when one failed.
  std::optional<QString> start(const QString &nickname, const QString &channels);

  DesktopTurn turn;
  testsupport::NgircdServer ircd;
  appprocess::UserSession user;
  testsupport::IrcTestClient peer;

private:
  IRCCredentialStore accounts_{true, std::make_unique<IRCKeychainStorage>()};
  std::optional<QUuid> accountID_;
};

bool hasDisplay();
// The window the window manager keeps `window` above (its WM_TRANSIENT_FOR), if any.
std::optional<QString> transientFor(const QString &window);
// The window manager's managed windows, from the bottom of the stack to the top.
QStringList stackingOrder();
QString xdotool(const QStringList &arguments);
// The visible windows of the process with a title that matches the pattern (other tests may
// have windows of their own on the display).
QStringList visibleWindowsOf(const QProcess &app, const QString &titlePattern);
// The visible main window of the process (the 1280-wide one), once it is there.
std::optional<QString> mainWindowOf(const QProcess &app, int timeoutMs);
// What a window manager sends when the user clicks a window's close button.
bool askWindowToClose(const QString &window);
// A window manager's ping: true once the app has answered it. The app answers in the order the
// display sent it events, so everything sent to it before (keys, clicks) has been handled by then.
bool pingAnswered(const QString &window, int timeoutMs);

// What the window shows now, as the display has it; null when it cannot be read.
QImage windowPicture(const QString &window);
// The text on the display's clipboard, asked for as a program would paste it.
std::optional<QString> clipboardText(int timeoutMs);

// Whether a stored IRC history of the user holds the bytes.
bool ircHistoryHolds(const appprocess::UserSession &user, const QByteArray &bytes);
// The conversations of the user's one IRC account as the app loads them at start.
IRCConversations storedIrcConversations(const appprocess::UserSession &user);

} // namespace appdesktop

// In a test body: the test needs the X display. Under scripts/test (which always provides one)
// a missing display fails the test; run by hand without one, the test is skipped.
#define QUORVEX_REQUIRE_DISPLAY()                                                                  \
  do {                                                                                             \
    if (!appdesktop::hasDisplay()) {                                                               \
      if (qEnvironmentVariableIsSet("QUORVEX_TEST_SANDBOX"))                                       \
        FAIL() << "the test environment has no X display";                                         \
      GTEST_SKIP() << "needs the X display that scripts/test provides";                            \
    }                                                                                              \
  } while (false)
