// The composer of an IRC channel in the active window, typed into with keys as the window system
// hands them to the window: a line that reads as an IRC command is refused with a red sentence
// under the transcript, and the sentence goes as the user erases the line it was about.
#include "AppRootFixture.h"
#include "AppTestSupport.h"
#include "app/ChatListModel.h"
#include "app/ChatListView.h"
#include "app/ContentView.h"
#include "irc/IRCAccountWrites.h"
#include "irc/IRCConnectionManager.h"
#include "irc/IRCCredentialStore.h"
#include "irc/IRCSession.h"

#include <QLabel>
#include <QListView>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// The root view in a window of its own, whose IRC sessions write their command lines down
// instead of sending them.
struct RefusingComposerWindow : approot::WindowedRecordingRoot {
  IRCSession *irc = nullptr;
  QStringList ircCommands;
  QString channel;
  QLabel *error = nullptr;

  void adjust(AppRootParts &parts) override {
    parts.ircSession = [this, preferences = parts.preferences] {
      irc = new IRCSession(*preferences,
                           [this](const QString &command, IRCSession::CommandCompletion done) {
                             ircCommands.append(command);
                             if (done)
                               done(std::nullopt);
                           });
      return irc;
    };
  }

  // An IRC account saved as the options save it, registered on its server and in #launch: the
  // channel's chat id.
  QString joinChannel() {
    const IRCCredentialStore::SaveResult saved =
        irctest::saved(root->ircCredentialStore(), std::nullopt, "irc.example.net", "6697", "me",
                       "me", "Me", "#launch", "", true);
    EXPECT_TRUE(saved.id);
    root->ircSession().connect(root->ircCredentialStore().accounts());
    EXPECT_TRUE(irc);
    if (!irc)
      return {};
    irc->handleLine(":irc.example.net 001 me :Welcome");
    irc->handleLine(":me!u@h JOIN #launch");
    QString chatID;
    EXPECT_TRUE(testsupport::waitUntil([&] {
      settle();
      for (const Chat &chat : model().chats())
        if (chat.id.startsWith("irc:") && chat.id.endsWith("#launch"))
          chatID = chat.id;
      return !chatID.isEmpty();
    }));
    return chatID;
  }
  // A click on the chat's row, which hands the keyboard to its composer.
  testing::AssertionResult open(const QString &chatID) {
    ChatListView *list = root->content().chatList();
    if (!list)
      return testing::AssertionFailure() << "no chat list";
    list->model().refreshNow();
    apptest::clickRow(&list->list(), list->model().rowOf(chatID));
    settle();
    if (model().selectedChatID() != chatID)
      return testing::AssertionFailure() << chatID.toStdString() << " is not selected";
    return testing::AssertionSuccess();
  }
  // The channel joined and opened with a click, `typed` typed into its composer and sent with
  // Return, and refused with `sentence`, red under the transcript.
  testing::AssertionResult refusedInChannel(const QByteArray &typed, const char *sentence) {
    channel = joinChannel();
    if (channel.isEmpty())
      return testing::AssertionFailure() << "no channel";
    if (!testsupport::activate(window))
      return testing::AssertionFailure() << "the display gave the window no focus";
    if (testing::AssertionResult opened = open(channel); !opened)
      return opened;
    // The window's own: another test's window on the shared display may take the display's focus
    // meanwhile, and the window's keys still go there.
    if (!window.focusWidget() || window.focusWidget()->objectName() != "composerTextField")
      return testing::AssertionFailure() << "the composer has no keyboard";
    error = apptest::child<QLabel>(window, "messagingErrorLabel");
    if (!error)
      return testing::AssertionFailure() << "no error line";
    typeKeys(typed.constData());
    press(Qt::Key_Return);
    if (!testsupport::waitUntil([&] {
          settle();
          return apptest::shown(error) && error->text() == QLatin1String(sentence);
        }))
      return testing::AssertionFailure() << "shown: " << error->text().toStdString();
    return testing::AssertionSuccess();
  }
  // Keys as the window system hands them to the window: each goes to the control that has the
  // keyboard.
  void press(Qt::Key key) { QTest::keyClick(window.windowHandle(), key); }
  void typeKeys(const char *text) {
    for (const char *c = text; *c; ++c)
      QTest::keyClick(window.windowHandle(), *c);
  }
};

TEST_F(RefusingComposerWindow, TheRefusalOfACommandGoesAsTheLineIsErased) {
  ASSERT_TRUE(refusedInChannel("/word", IRCSession::commandsUnsupportedText));
  EXPECT_EQ(model().composerText(), "/word");
  apptest::screenshot(&window, "composer-command-refused");

  for (int erased = 0; erased < 5; ++erased)
    press(Qt::Key_Backspace);
  EXPECT_EQ(model().composerText(), "");
  EXPECT_EQ(model().messagingError(), std::nullopt);
  // Also once the window has seen the session's refusal and repainted.
  settle();
  QTest::qWait(100);
  settle();
  EXPECT_EQ(model().messagingError(), std::nullopt);
  EXPECT_FALSE(apptest::shown(error)) << error->text().toStdString();
  apptest::screenshot(&window, "composer-command-erased");
  for (const QString &command : std::as_const(ircCommands))
    EXPECT_FALSE(command.contains("word")) << command.toStdString();
}

// A line too long for IRC is refused; the chat is left for another network's and opened again,
// where the session still holds its sentence: once the draft is erased, nothing red stays.
TEST_F(RefusingComposerWindow, TheRefusalOfALongLineGoesWithItsDraftAfterTheChatIsLeft) {
  const QByteArray line(600, 'x');
  ASSERT_TRUE(refusedInChannel(line, IRCSession::tooLongText));

  ASSERT_TRUE(open(jabberChat));
  ASSERT_TRUE(open(channel));
  EXPECT_EQ(model().composerText(), QString::fromLatin1(line));
  ASSERT_TRUE(window.focusWidget());
  ASSERT_EQ(window.focusWidget()->objectName(), "composerTextField");
  QTest::keyClick(window.windowHandle(), Qt::Key_A, Qt::ControlModifier);
  press(Qt::Key_Backspace);
  EXPECT_EQ(model().composerText(), "");
  settle();
  EXPECT_EQ(model().messagingError(), std::nullopt);
  EXPECT_FALSE(apptest::shown(error)) << error->text().toStdString();
  for (const QString &command : std::as_const(ircCommands))
    EXPECT_FALSE(command.contains("xxxx")) << command.toStdString();
}

} // namespace
