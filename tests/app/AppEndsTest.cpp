// How the real quorvex5 ends with another of its windows open (About, the options window): the
// window manager's close of the main window and the Quit key in the other window both quit as
// the Quit command does, the sessions closed.
#include "AppDesktop.h"
#include "support/XcbPlatform.h"

#include <gtest/gtest.h>

using namespace appdesktop;

namespace {

constexpr auto endsNickname = "ender";
constexpr auto endsChannel = "#ends";
constexpr auto endsAboutTitle = "^About Quorvex 5$";
constexpr auto endsOptionsTitle = "^Options$";

// Where the application menu's title lies in the main window's menu bar.
constexpr int endsMenuTitleX = 30;
constexpr int endsMenuTitleY = 10;

enum class AppEndsOther { about, options };
enum class AppEndsBy { closeMainWindow, quitKeyInOther };

struct AppEnding {
  const char *name;
  AppEndsOther other;
  AppEndsBy end;
};

class AppEnds : public ::testing::TestWithParam<AppEnding> {};

// Opens the other window as a user would: About from the application menu (its first item),
// the options window by its key. Its X window, once shown.
std::optional<QString> openEndsOther(const AppUnderTest &app, const QString &window,
                                     AppEndsOther other) {
  xdotool({"windowfocus", "--sync", window});
  if (other == AppEndsOther::about) {
    xdotool({"mousemove", "--window", window, QString::number(endsMenuTitleX),
             QString::number(endsMenuTitleY), "click", "1"});
    // Answered once the click, and with it the menu's opening, has been handled.
    if (!pingAnswered(window, appStepWaitMs))
      return std::nullopt;
    xdotool({"key", "--clearmodifiers", "Down", "Return"});
  } else {
    xdotool({"key", "--clearmodifiers", "ctrl+comma"});
  }
  const QString title =
      QLatin1String(other == AppEndsOther::about ? endsAboutTitle : endsOptionsTitle);
  QStringList shown;
  testsupport::waitUntil([&] { return !(shown = visibleWindowsOf(app, title)).isEmpty(); },
                         appStepWaitMs);
  if (shown.isEmpty())
    return std::nullopt;
  return shown.first();
}

} // namespace

TEST_P(AppEnds, TheAppQuitsAsItsQuitCommandDoes) {
  QUORVEX_REQUIRE_DISPLAY();
  IrcUser irc;
  ASSERT_EQ(irc.start(endsNickname, endsChannel), std::nullopt);
  testsupport::IrcTestClient &peer = irc.peer;

  AppUnderTest app;
  irc.user.launch(app, {}, testsupport::xcbPlatform);
  ASSERT_TRUE(app.waitForStarted(appStepWaitMs));
  ASSERT_TRUE(peer.waitFor(QStringLiteral(":%1!").arg(endsNickname), appStepWaitMs));
  peer.send(QStringLiteral("PRIVMSG %1 :before the end").arg(endsChannel));
  ASSERT_TRUE(testsupport::waitUntil([&] { return ircHistoryHolds(irc.user, "before the end"); },
                                     appStepWaitMs));
  const std::optional<QString> window = mainWindowOf(app, appStepWaitMs);
  ASSERT_TRUE(window);
  ASSERT_TRUE(pingAnswered(*window, appStepWaitMs));

  const std::optional<QString> other = openEndsOther(app, *window, GetParam().other);
  ASSERT_TRUE(other) << "the other window did not open";
  peer.clear();
  if (GetParam().end == AppEndsBy::closeMainWindow) {
    ASSERT_TRUE(askWindowToClose(*window));
  } else {
    xdotool({"windowfocus", "--sync", *other});
    xdotool({"key", "--clearmodifiers", "ctrl+q"});
  }
  const bool finished = app.waitForFinished(appStepWaitMs);
  ASSERT_TRUE(finished) << "the app still runs; main window shown: "
                        << !visibleWindowsOf(app, "^Quorvex 5$").isEmpty();
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app.exitCode(), 0);
  // The session ended as the Quit command ends it.
  EXPECT_TRUE(peer.waitFor("QUIT", appStepWaitMs));
}

INSTANTIATE_TEST_SUITE_P(
    , AppEnds,
    ::testing::Values(
        AppEnding{"MainWindowClosedWithAboutOpen", AppEndsOther::about, AppEndsBy::closeMainWindow},
        AppEnding{"MainWindowClosedWithOptionsOpen", AppEndsOther::options,
                  AppEndsBy::closeMainWindow},
        AppEnding{"QuitKeyInAbout", AppEndsOther::about, AppEndsBy::quitKeyInOther},
        AppEnding{"QuitKeyInOptions", AppEndsOther::options, AppEndsBy::quitKeyInOther}),
    [](const auto &test) { return std::string(test.param.name); });
