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
  // Keys as the window system hands them to the window: each goes to the control that has the
  // keyboard.
  void press(Qt::Key key) { QTest::keyClick(window.windowHandle(), key); }
  void typeKeys(const char *text) {
    for (const char *c = text; *c; ++c)
      QTest::keyClick(window.windowHandle(), *c);
  }
};

TEST_F(RefusingComposerWindow, TheRefusalOfACommandGoesAsTheLineIsErased) {
  const QString channel = joinChannel();
  ASSERT_FALSE(channel.isEmpty());
  ASSERT_TRUE(testsupport::activate(window)) << "the display gave the window no focus";
  // A click on the channel's row hands the keyboard to its composer.
  ChatListView *list = root->content().chatList();
  ASSERT_TRUE(list);
  list->model().refreshNow();
  apptest::clickRow(&list->list(), list->model().rowOf(channel));
  settle();
  ASSERT_EQ(model().selectedChatID(), channel);
  // The window's own: another test's window on the shared display may take the display's focus
  // meanwhile, and the window's keys still go there.
  ASSERT_TRUE(window.focusWidget());
  ASSERT_EQ(window.focusWidget()->objectName(), "composerTextField");

  auto *error = apptest::child<QLabel>(window, "messagingErrorLabel");
  ASSERT_TRUE(error);
  typeKeys("/word");
  press(Qt::Key_Return);
  ASSERT_TRUE(testsupport::waitUntil([&] {
    settle();
    return apptest::shown(error) && error->text() == IRCSession::commandsUnsupportedText;
  })) << error->text().toStdString();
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
  const QString channel = joinChannel();
  ASSERT_FALSE(channel.isEmpty());
  ASSERT_TRUE(testsupport::activate(window)) << "the display gave the window no focus";
  ChatListView *list = root->content().chatList();
  ASSERT_TRUE(list);
  const auto open = [&](const QString &chatID) {
    list->model().refreshNow();
    apptest::clickRow(&list->list(), list->model().rowOf(chatID));
    settle();
    ASSERT_EQ(model().selectedChatID(), chatID);
  };
  open(channel);
  ASSERT_TRUE(window.focusWidget());
  ASSERT_EQ(window.focusWidget()->objectName(), "composerTextField");

  auto *error = apptest::child<QLabel>(window, "messagingErrorLabel");
  ASSERT_TRUE(error);
  const QByteArray line(600, 'x');
  typeKeys(line.constData());
  press(Qt::Key_Return);
  ASSERT_TRUE(testsupport::waitUntil([&] {
    settle();
    return apptest::shown(error) && error->text() == IRCSession::tooLongText;
  })) << error->text().toStdString();

  open(jabberChat);
  open(channel);
  EXPECT_EQ(model().composerText(), QString::fromLatin1(line));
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
