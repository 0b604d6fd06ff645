// The real quorvex5 quit in the very turn after the user's last keys, by the Quit key or by the
// end of the desktop session: what the user wrote in that turn is there when it starts again.
#include "AppDesktop.h"
#include "AppTestSupport.h"
#include "irc/IRCNames.h"
#include "support/XcbPlatform.h"

#include <QProcess>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>

using namespace appdesktop;

namespace {

constexpr auto nickname = "writer";
constexpr auto earlierDraft = "a thought for later";
constexpr auto lastWords = "see you after the restart";
constexpr auto halfAThought = "and one more th";

// Where a user clicks in the 1280-wide main window: the chat list's rows (from the top, in the
// order the list shows them) and the composer's text field.
constexpr int rowX = 270;
constexpr int firstRowY = 160;
constexpr int rowHeight = 77;
constexpr int composerX = 840;
constexpr int composerBottomMargin = 35;
constexpr int transcriptX = 860;
constexpr int transcriptY = 450;

enum class QuitBy { quitKey, sigterm };

struct LastTurnQuit {
  const char *name;
  QuitBy by;
};

class AppQuitKeepsWriting : public ::testing::TestWithParam<LastTurnQuit> {};

// The keys that type the text (lower-case letters and spaces).
QStringList keysOf(const QString &text) {
  QStringList keys;
  for (const QChar c : text)
    keys << (c == u' ' ? QStringLiteral("space") : QString(c));
  return keys;
}

void clickRow(const QString &window, int row) {
  xdotool({"mousemove", "--window", window, QString::number(rowX),
           QString::number(firstRowY + row * rowHeight), "click", "1"});
}

void clickComposer(const QString &window) {
  const QString geometry = xdotool({"getwindowgeometry", window});
  const int height = geometry.section('x', 1).section('\n', 0, 0).toInt();
  xdotool({"mousemove", "--window", window, QString::number(composerX),
           QString::number(height - composerBottomMargin), "click", "1"});
}

// The composer's text as the user would copy it.
std::optional<QString> composerText(const QString &window) {
  // No window manager gives the keyboard to a clicked window here.
  xdotool({"windowfocus", "--sync", window});
  clickComposer(window);
  xdotool({"key", "--clearmodifiers", "ctrl+a", "ctrl+c"});
  if (!pingAnswered(window, appStepWaitMs))
    return std::nullopt;
  return clipboardText(appStepWaitMs);
}

const IRCConversation *conversationOf(const IRCConversations &conversations,
                                      const QString &channel) {
  const auto found = conversations.constFind(IRCNames::folded(channel));
  return found == conversations.cend() ? nullptr : &*found;
}

} // namespace

TEST_P(AppQuitKeepsWriting, ADraftAndAMessageOfTheLastTurnAreThereAfterTheRestart) {
  QUORVEX_REQUIRE_DISPLAY();
  IrcUser irc;
  ASSERT_EQ(irc.start(nickname, "#launch, #second"), std::nullopt);
  const appprocess::UserSession &user = irc.user;
  testsupport::IrcTestClient &peer = irc.peer;

  AppUnderTest app;
  apptest::ScenarioShots shots(QStringLiteral("quit-keeps-writing-") + GetParam().name);
  user.launch(app, {}, testsupport::xcbPlatform);
  ASSERT_TRUE(app.waitForStarted(appStepWaitMs));
  ASSERT_TRUE(peer.waitFor(QStringLiteral(":%1!").arg(nickname), appStepWaitMs));
  ASSERT_TRUE(peer.waitFor("#second", appStepWaitMs)) << "the app did not join #second";
  // The newest chat first: #launch above #second.
  peer.send("PRIVMSG #second :anyone here?");
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return ircHistoryHolds(user, "anyone here?"); }, appStepWaitMs));
  peer.send("PRIVMSG #launch :the launch is at noon");
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return ircHistoryHolds(user, "at noon"); }, appStepWaitMs));
  // The window is made anew once its content is in place: the one seen now is the one to use.
  std::optional<QString> window = mainWindowOf(app, appStepWaitMs);
  ASSERT_TRUE(window);
  xdotool({"windowfocus", "--sync", *window});
  ASSERT_TRUE(pingAnswered(*window, appStepWaitMs));
  shots.take(windowPicture(*window), "joined");

  // A draft in #second, left by selecting #launch.
  clickRow(*window, 1);
  clickComposer(*window);
  xdotool({"type", earlierDraft});
  clickRow(*window, 0);
  clickComposer(*window);
  ASSERT_TRUE(pingAnswered(*window, appStepWaitMs));
  shots.take(windowPicture(*window), "draft-left-in-second");

  // In #launch: a message sent and the next one begun, then the quit right behind the keys.
  // One run of keys without pauses: the display hands them to the app together, and it takes
  // them in one turn, the quit with them.
  QStringList keys{"key", "--delay", "0"};
  keys << keysOf(lastWords) << "Return" << keysOf(halfAThought);
  if (GetParam().by == QuitBy::quitKey)
    keys << "ctrl+q";
  peer.clear();
  xdotool(keys);
  if (GetParam().by == QuitBy::sigterm) {
    // The display has handed the app every key once it answers; the signal follows at once.
    ASSERT_TRUE(pingAnswered(*window, appStepWaitMs));
    ASSERT_EQ(::kill(pid_t(app.processId()), SIGTERM), 0);
  }
  ASSERT_TRUE(app.waitForFinished(appStepWaitMs)) << "the app did not quit";
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app.exitCode(), 0);

  // On disk: both drafts, and the message as sent; the peer got it.
  const IRCConversations stored = storedIrcConversations(user);
  const IRCConversation *launch = conversationOf(stored, "#launch");
  const IRCConversation *second = conversationOf(stored, "#second");
  ASSERT_TRUE(launch && second);
  EXPECT_EQ(launch->draft, halfAThought);
  EXPECT_EQ(second->draft, earlierDraft);
  const auto sent = std::find_if(launch->messages.begin(), launch->messages.end(),
                                 [](const IRCStoredMessage &m) { return m.text == lastWords; });
  ASSERT_NE(sent, launch->messages.end()) << "the message sent last is not in the history";
  EXPECT_TRUE(sent->outgoing);
  EXPECT_EQ(sent->delivery, MessageDeliveryState::sent);
  EXPECT_TRUE(peer.waitFor(QStringLiteral("PRIVMSG #launch :") + lastWords, appStepWaitMs));

  // Started again: the window shows them, #launch selected as the newest chat.
  peer.clear();
  user.launch(app, {}, testsupport::xcbPlatform);
  ASSERT_TRUE(app.waitForStarted(appStepWaitMs));
  ASSERT_TRUE(peer.waitFor("JOIN", appStepWaitMs));
  std::optional<QString> shown;
  const bool draftShown = testsupport::waitUntil(
      [&] {
        window = mainWindowOf(app, 1000);
        shown = window && pingAnswered(*window, 5000) ? composerText(*window) : std::nullopt;
        return shown == QString::fromLatin1(halfAThought);
      },
      appStepWaitMs);
  if (window)
    shots.take(windowPicture(*window), "started-again");
  ASSERT_TRUE(draftShown) << "the composer of #launch shows "
                          << shown.value_or("nothing").toStdString();
  // The page's text as the user copies it: the message, without the mark of a failed send. The
  // page is drawn after the composer shows its draft, on a busy machine well after.
  QString page;
  const bool messageShown = testsupport::waitUntil(
      [&] {
        xdotool({"mousemove", "--window", *window, QString::number(transcriptX),
                 QString::number(transcriptY), "click", "1"});
        xdotool({"key", "--clearmodifiers", "ctrl+a", "ctrl+c"});
        page = pingAnswered(*window, 5000) ? clipboardText(5000).value_or("") : QString();
        return page.contains(lastWords);
      },
      appStepWaitMs);
  EXPECT_TRUE(messageShown) << "the message sent last is not in the transcript";
  EXPECT_FALSE(page.contains("Not sent")) << page.toStdString();
  clickRow(*window, 1);
  EXPECT_EQ(composerText(*window), QString::fromLatin1(earlierDraft));
  shots.take(windowPicture(*window), "draft-of-second");
  ASSERT_EQ(::kill(pid_t(app.processId()), SIGTERM), 0);
  EXPECT_TRUE(app.waitForFinished(appStepWaitMs));
}

INSTANTIATE_TEST_SUITE_P(, AppQuitKeepsWriting,
                         ::testing::Values(LastTurnQuit{"QuitKey", QuitBy::quitKey},
                                           LastTurnQuit{"SIGTERM", QuitBy::sigterm}),
                         [](const auto &test) { return std::string(test.param.name); });
