#include "app/MainWindow.h"
#include "platform/AppEvents.h"
#include "preferences/MessageStyleSettingsView.h"

#include <QAction>
#include <QMenuBar>
#include <QSignalSpy>
#include <gtest/gtest.h>

TEST(MainWindow, TitleSizeAndMenuCommands) {
  MainWindow window;
  EXPECT_EQ(window.windowTitle(), "Quorvex 5");
  EXPECT_EQ(window.size(), QSize(1280, 820));

  QStringList titles;
  QAction *preferences = nullptr;
  for (QAction *menu : window.menuBar()->actions())
    for (QAction *action : menu->menu()->actions()) {
      titles << action->text();
      if (action->text() == "Preferences...")
        preferences = action;
    }
  EXPECT_TRUE(titles.contains("About Quorvex 5"));
  ASSERT_NE(preferences, nullptr);
  EXPECT_EQ(preferences->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));

  QSignalSpy spy(&AppEvents::shared(), &AppEvents::showQuorvexOptions);
  preferences->trigger();
  EXPECT_EQ(spy.count(), 1);
  // The command opens the options window over the main window; asked again, the same one.
  const auto opened = window.findChildren<MessageStyleSettingsView *>();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(opened.first()->isVisible());
  preferences->trigger();
  EXPECT_EQ(window.findChildren<MessageStyleSettingsView *>(), opened);
}
