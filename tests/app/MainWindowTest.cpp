#include "app/MainWindow.h"
#include "AppRootFixture.h"
#include "app/AppRootView.h"
#include "app/ContactDirectoryView.h"
#include "app/MainWindowCheck.h"
#include "app/QuorvexAboutWindowController.h"
#include "conversation/ComposerView.h"
#include "conversation/ConversationView.h"
#include "core/QuorvexBuildInfo.h"
#include "platform/AppEvents.h"
#include "preferences/IRCAccountSettingsView.h"
#include "preferences/JabberAccountSettingsView.h"
#include "preferences/MessageStyleSettingsView.h"
#include "preferences/SettingsSidebarRow.h"
#include "preferences/TelegramConnectionSettingsView.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <utility>

namespace {

struct MainWindows : ::testing::Test {
  approot::RootWorld world;
  CredentialStore credentials{BundleInfo(), world.keyring};
  std::unique_ptr<MainWindow> make() {
    return std::make_unique<MainWindow>(credentials, world.parts());
  }
  static QAction *action(MainWindow &window, const QString &name) {
    return window.findChild<QAction *>(name);
  }
};

} // namespace

TEST_F(MainWindows, TitleSizeAndMenuCommands) {
  auto window = make();
  EXPECT_EQ(window->windowTitle(), "Quorvex 5");
  EXPECT_EQ(window->size(), QSize(1280, 820));
  EXPECT_EQ(window->minimumSize(), QSize(980, 650));

  QAction *about = action(*window, "aboutAction");
  QAction *preferences = action(*window, "preferencesAction");
  ASSERT_NE(about, nullptr);
  ASSERT_NE(preferences, nullptr);
  EXPECT_EQ(about->text(), "About Quorvex 5");
  EXPECT_EQ(preferences->text(), "Preferences...");
  EXPECT_EQ(preferences->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));

  QSignalSpy spy(&AppEvents::shared(), &AppEvents::showQuorvexOptions);
  preferences->trigger();
  EXPECT_EQ(spy.count(), 1);
  // The command opens the options window over the main window; asked again, the same one.
  const auto opened = window->findChildren<MessageStyleSettingsView *>();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(opened.first()->isVisible());
  preferences->trigger();
  EXPECT_EQ(window->findChildren<MessageStyleSettingsView *>(), opened);

  // The account rows show the panes over the window's own sessions, not placeholders.
  opened.first()->selectSection(SettingsSection::irc);
  EXPECT_NE(opened.first()->findChild<IRCAccountSettingsView *>(), nullptr);
  opened.first()->selectSection(SettingsSection::jabber);
  EXPECT_NE(opened.first()->findChild<JabberAccountSettingsView *>(), nullptr);
  opened.first()->selectSection(SettingsSection::telegram);
  EXPECT_NE(opened.first()->findChild<TelegramConnectionSettingsView *>(), nullptr);
}

// The window's columns hold the real conversation pane (with its composer) and, for the
// Contacts destination, the real contacts directory; the options window is the layout's, and its
// closing brings the layout back to its chats.
TEST_F(MainWindows, TheLayoutHostsThePaneTheDirectoryAndTheOptionsWindow) {
  auto window = make();
  AppRootView *root = window->findChild<AppRootView *>();
  ASSERT_NE(root, nullptr);
  auto *pane = window->findChild<ConversationView *>();
  ASSERT_NE(pane, nullptr);
  EXPECT_NE(qobject_cast<ComposerView *>(pane->composer()), nullptr);

  root->content().setSidebarSelection(QString::fromLatin1(ContentView::contactsSelection));
  EXPECT_NE(window->findChild<ContactDirectoryView *>(), nullptr);

  action(*window, "preferencesAction")->trigger();
  auto *options = window->findChild<MessageStyleSettingsView *>();
  ASSERT_NE(options, nullptr);
  EXPECT_TRUE(root->content().isShowingPreferences());
  options->close();
  ASSERT_TRUE(testsupport::waitUntil([&] { return !root->content().isShowingPreferences(); }));
  EXPECT_EQ(root->content().sidebarSelection(), ContentView::chatsSelection);
}

// The Jabber row of the real options window, then keys as the window system hands them to it:
// the keyboard is in the form's address field, and Return there saves (the store's sentence for
// the missing password shows) without closing the options.
TEST_F(MainWindows, TheOptionsJabberFormStartsInItsFirstFieldAndSavesOnReturn) {
  auto window = make();
  action(*window, "preferencesAction")->trigger();
  auto *options = window->findChild<MessageStyleSettingsView *>();
  ASSERT_NE(options, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(options));
  for (SettingsSidebarRow *row : options->findChildren<SettingsSidebarRow *>())
    if (row->section() == SettingsSection::jabber)
      QTest::mouseClick(row, Qt::LeftButton);
  auto *pane = options->findChild<JabberAccountSettingsView *>();
  ASSERT_NE(pane, nullptr);
  auto *address = pane->findChild<QLineEdit *>("jabberAddressField");
  ASSERT_NE(address, nullptr);
  ASSERT_TRUE(testsupport::waitUntil([&] { return options->focusWidget() == address; }))
      << (options->focusWidget() ? options->focusWidget()->objectName().toStdString() : "nothing");
  for (const char c : QByteArray("ann@example.com"))
    QTest::keyClick(options->windowHandle(), c);
  EXPECT_EQ(address->text(), "ann@example.com");
  QTest::keyClick(options->windowHandle(), Qt::Key_Return);
  auto *error = pane->findChild<QLabel *>("jabberErrorMessage");
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->isVisibleTo(options));
  EXPECT_EQ(error->text(), "Enter the password for this Jabber account.");
  EXPECT_TRUE(options->isVisible());
}

TEST_F(MainWindows, AboutIsOneFixedWindowRaisedWhenAskedAgain) {
  auto window = make();
  QuorvexAboutWindowController &controller = QuorvexAboutWindowController::shared();
  action(*window, "aboutAction")->trigger();
  QPointer<QWidget> about = controller.window();
  ASSERT_NE(about, nullptr);
  EXPECT_TRUE(about->isVisible());
  EXPECT_EQ(about->windowTitle(), "About Quorvex 5");
  EXPECT_EQ(about->size(), QSize(420, 350));
  EXPECT_EQ(about->minimumSize(), about->maximumSize());
  const Qt::WindowFlags flags = about->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  auto *version = about->findChild<QLabel *>("aboutVersion");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->text(), QuorvexBuildInfo::displayVersion());
  EXPECT_EQ(version->textFormat(), Qt::PlainText);

  // Asked again: the same window, where it was.
  about->move(about->pos() + QPoint(30, 20));
  const QPoint moved = about->pos();
  action(*window, "aboutAction")->trigger();
  EXPECT_EQ(controller.window(), about.data());
  EXPECT_EQ(about->pos(), moved);

  // The main-window check never closes it.
  window->show();
  MainWindowCheck::run();
  EXPECT_TRUE(about->isVisible());

  // Closed by Escape, or the plain way: forgotten, and the next request builds a new one.
  const std::pair<const char *, std::function<void(QWidget *)>> closings[] = {
      {"Escape", [](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); }},
      {"close", [](QWidget *w) { w->close(); }},
  };
  for (const auto &[name, closeIt] : closings) {
    SCOPED_TRACE(name);
    closeIt(about);
    ASSERT_TRUE(testsupport::waitUntil([&] { return about.isNull(); }));
    EXPECT_EQ(controller.window(), nullptr);
    controller.show();
    about = controller.window();
    ASSERT_NE(about, nullptr);
  }
  about->close();
}

TEST_F(MainWindows, TheCheckLeavesTheFirstMainWindowOnly) {
  auto first = make();
  auto second = make();
  auto hidden = make();
  second->show();
  first->show();
  EXPECT_LT(first->windowNumber(), second->windowNumber());
  MainWindowCheck::run();
  EXPECT_TRUE(first->isVisible());
  EXPECT_FALSE(second->isVisible());
  EXPECT_FALSE(hidden->isVisible());
}
