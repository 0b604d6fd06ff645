// The options window of a main window made over a store of its own writes what is chosen in it
// to that store, and the window follows; the application-wide store is left alone.
#include "AppRootFixture.h"
#include "AppTestSupport.h"
#include "app/MainWindow.h"
#include "platform/Preferences.h"
#include "preferences/MessageStyleSettingsView.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <gtest/gtest.h>

// Opens the options window of a MainWindow built on a RootWorld, clicks through a style choice and
// the night shift switch, and looks up each result in the world's preferences. The two values of
// the shared store are read before the first click and compared after the last, so the test holds
// whatever that store contained at the start. Each section has to be selected before its controls
// are looked up.
TEST(OptionsWindowStore, ChoicesGoToTheStoreTheWindowWasMadeOver) {
  approot::RootWorld world;
  CredentialStore credentials{BundleInfo(), world.keyring};
  MainWindow window(credentials, world.parts());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  Preferences &shared = Preferences::shared();
  const QString sharedStyle = shared.stringValue(PreferenceKeys::messageViewStyle);
  const bool sharedNightShift = shared.boolValue(PreferenceKeys::nightShiftEnabled, false);

  window.findChild<QAction *>("preferencesAction")->trigger();
  auto *options = window.findChild<MessageStyleSettingsView *>();
  ASSERT_NE(options, nullptr);
  options->selectSection(SettingsSection::chatViews);
  auto *card = apptest::child<QWidget>(*options, "styleCard-nightShiftSage");
  ASSERT_NE(card, nullptr);
  QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
  auto *header = apptest::child<QWidget>(*options, "selectionHeader");
  ASSERT_NE(header, nullptr);
  // Clicking the card only chooses the style; the header's button is what applies it, so the store
  // is examined after this second click.
  QTest::mouseClick(apptest::child<QPushButton>(*header, "applyButton"), Qt::LeftButton);
  EXPECT_EQ(world.preferences->stringValue(PreferenceKeys::messageViewStyle), "nightShiftSage");
  EXPECT_TRUE(window.root().content().conversationIdentity().startsWith("nightShiftSage"));

  options->selectSection(SettingsSection::nightShift);
  auto *enabled = apptest::child<QCheckBox>(*options, "enabledToggle");
  ASSERT_NE(enabled, nullptr);
  // A check box reacts to the mouse over its indicator and label only, so the click goes near the
  // left edge, where the centre of a wide box could be blank.
  QTest::mouseClick(enabled, Qt::LeftButton, {}, QPoint(4, enabled->height() / 2));
  EXPECT_TRUE(world.preferences->boolValue(PreferenceKeys::nightShiftEnabled, false));

  EXPECT_EQ(shared.stringValue(PreferenceKeys::messageViewStyle), sharedStyle);
  EXPECT_EQ(shared.boolValue(PreferenceKeys::nightShiftEnabled, false), sharedNightShift);
  options->close();
}
