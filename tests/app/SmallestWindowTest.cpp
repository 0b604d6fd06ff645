// At the main window's smallest size (980 x 650) what it shows fits in it: the conversation
// column down to the composer's bottom, and the welcome's Jabber setup over the window.
#include "AppRootFixture.h"
#include "app/MainWindow.h"
#include "app/SignInGate.h"
#include "app/SignInGatePresenter.h"
#include "jabber/JabberAccountWrites.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// The credential store uses the world's keyring, so the world must be declared before it and
// outlive it.
struct SmallestWindow : ::testing::Test {
  approot::RootWorld world;
  CredentialStore credentials{BundleInfo(), world.keyring};
};

// Describes a widget's place for failure messages, in window coordinates: "0,600 980x50 in
// 980x650" ends exactly at the bottom edge. mapTo needs the window to be an ancestor of the
// widget.
QString placeIn(const QWidget &widget, const QWidget &window) {
  const QRect where(widget.mapTo(&window, QPoint()), widget.size());
  return QStringLiteral("%1,%2 %3x%4 in %5x%6")
      .arg(where.x())
      .arg(where.y())
      .arg(where.width())
      .arg(where.height())
      .arg(window.width())
      .arg(window.height());
}

} // namespace

TEST_F(SmallestWindow, TheComposerAndTheJabberSetupFit) {
  {
    // The account must be in the keyring before the window is built, since the session is expected
    // to come up with it.
    JabberCredentialStore stored(world.keyring);
    ASSERT_EQ(jabbertest::saved(stored, "alice@quorvex.test", "127.0.0.1", "1", "pw"),
              std::nullopt);
  }
  MainWindow window(credentials, world.parts());
  window.resize(MainWindow::minimumWidth, MainWindow::minimumHeight);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  AppRootView &root = window.root();
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return root.jabberSession().account().has_value(); }, 10000));
  // A failed opening becomes an empty string, which the next check catches.
  const QString chat = root.jabberSession().openChat("bob@quorvex.test").value_or(QString());
  ASSERT_FALSE(chat.isEmpty());
  root.observers().runPending();
  root.chatViewModel().setSelectedChatID(chat);
  auto *composer = window.findChild<QWidget *>("composer");
  ASSERT_NE(composer, nullptr);
  ASSERT_TRUE(testsupport::waitUntil([&] {
    // Pending observers are run on each poll so that the selection can reach the view and show the
    // composer.
    root.observers().runPending();
    return composer->isVisible();
  }));
  QTest::qWait(100);
  // A layout that needs more room can enlarge the window, and the composer would then fit at the
  // wrong size.
  EXPECT_EQ(window.size(), QSize(MainWindow::minimumWidth, MainWindow::minimumHeight));
  const QRect composerPlace(composer->mapTo(&window, QPoint()), composer->size());
  // With a height of 650 the last row is 649: a composer at y 600 may be 50 high, but not 51.
  EXPECT_TRUE(window.rect().contains(composerPlace)) << placeIn(*composer, window).toStdString();
  // A composer squeezed below its minimum would still lie inside the window, so its height is
  // checked too.
  EXPECT_GE(composer->height(), composer->minimumSizeHint().height())
      << placeIn(*composer, window).toStdString();

  root.setChoosingAccount(true);
  root.setShowingJabberSetup(true);
  SignInGate &gate = window.signInGate().gate();
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return gate.isVisible() && gate.panel() == SignInGateRule::Panel::jabberSetup; }));
  QTest::qWait(100);
  EXPECT_LE(gate.height(), window.height()) << gate.height();
  // As with the composer, fitting by being squashed does not count.
  EXPECT_GE(gate.height(), gate.minimumSizeHint().height());
}
