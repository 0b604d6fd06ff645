#include "app/MainWindow.h"
#include "AppRootFixture.h"
#include "app/MainWindowCheck.h"
#include "app/QuorvexAboutWindowController.h"
#include "core/QuorvexBuildInfo.h"
#include "platform/AppEvents.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QSignalSpy>
#include <gtest/gtest.h>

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

  // Closed: forgotten, and the next request builds a new one.
  about->close();
  ASSERT_TRUE(testsupport::waitUntil([&] { return about.isNull(); }));
  EXPECT_EQ(controller.window(), nullptr);
  controller.show();
  ASSERT_NE(controller.window(), nullptr);
  controller.window()->close();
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
