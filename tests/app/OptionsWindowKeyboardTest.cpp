// The options window of the main window by keyboard, with its real panes, in the app's own style
// and either look: Down goes through the sections with the keyboard staying in the list (also past
// the panes that hand it to their first field as they show), and every control Tab reaches, on
// every pane, shows that it has the keyboard (it is drawn otherwise than once the keyboard has
// gone on), so that Space never presses something unseen.
#include "AppRootFixture.h"
#include "AppTestSupport.h"
#include "app/AppPalettes.h"
#include "app/MainWindow.h"
#include "preferences/MessageStyleSettingsView.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// The control as drawn while its window is the active one (a control draws its focus only
// then). The display is shared with other tests' windows, which may take the activation at any
// moment: the picture is taken in the same turn as the window was found active again.
QImage grabWhileActive(QWidget &window, const QWidget &control) {
  EXPECT_TRUE(testsupport::activate(window)) << "the display gave the options no focus";
  return testsupport::grabInWindow(control);
}

} // namespace

TEST(OptionsWindowKeyboard, EveryControlTabReachesShowsTheKeyboard) {
  if (!testsupport::runsOnTheDisplay())
    return;
  AppPalettes::apply(false);
  approot::RootWorld world;
  CredentialStore credentials{BundleInfo(), world.keyring};
  MainWindow window(credentials, world.parts());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.findChild<QAction *>("preferencesAction")->trigger();
  auto *options = window.findChild<MessageStyleSettingsView *>();
  ASSERT_NE(options, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(options));
  ASSERT_TRUE(testsupport::activate(*options)) << "the display gave the options no focus";
  for (const SettingsSection section : SettingsSections::allCases()) {
    const QString row = QStringLiteral("sidebarRow-") + SettingsSections::title(section);
    if (section != options->section())
      QTest::keyClick(options->windowHandle(), Qt::Key_Down);
    // The pane shows, and may take the keyboard, in later turns.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(options->section(), section) << row.toStdString();
    ASSERT_TRUE(options->focusWidget());
    EXPECT_EQ(options->focusWidget()->objectName(), row);
  }
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    AppPalettes::apply(dark);
    for (const SettingsSection section : SettingsSections::allCases()) {
      SCOPED_TRACE(SettingsSections::title(section).toStdString());
      options->selectSection(section);
      QApplication::processEvents();
      QWidget *first = options->focusWidget();
      ASSERT_TRUE(first);
      QWidget *focused = first;
      for (int step = 0; step < 120; ++step) {
        const QImage withKeyboard = grabWhileActive(*options, *focused);
        QTest::keyClick(options->windowHandle(), Qt::Key_Tab);
        QApplication::processEvents();
        EXPECT_NE(grabWhileActive(*options, *focused), withKeyboard)
            << focused->metaObject()->className() << " " << focused->objectName().toStdString();
        focused = options->focusWidget();
        ASSERT_TRUE(focused);
        if (focused == first)
          break;
      }
    }
  }
  options->close();
  AppPalettes::apply(false);
}
