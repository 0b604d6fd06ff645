/*
 * Runs one test in two processes to show that choices made in the options panes survive a restart.
 * The parent writes an installed style into a temporary folder and starts the same test as a child
 * on that folder. The child clicks through the panes, waits until its preferences are written and
 * exits. The parent then opens the folder with new objects and checks the stored values, the
 * avatar file and what the pane shows.
 */
#include "MessageStyleFixture.h"
#include "PreferencesFixture.h"
#include "preferences/BuiltInStyleCard.h"
#include "preferences/ChatViewsPane.h"
#include "preferences/InstalledStyleRow.h"
#include "support/ChildProcess.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

using namespace preferencesfixture;

namespace {

// Environment variable that carries the folder's path from parent to child.
constexpr auto optionsRestartFolder = "QUORVEX_OPTIONS_RESTART_FOLDER";

// The store and managers over a folder that outlives the process: its preferences file and its
// data home.
struct RestartHome {
  // Members are built in this order: the data home is in place first, and preferences exists
  // before the managers that take a reference to it.
  testsupport::TempDataHome dataHome;
  Preferences preferences;
  AdiumMessageStyleManager styles{preferences};
  EmoticonPackManager emoticons{preferences};
  SoundManager sounds{preferences, [](const QString &) {}};
  std::optional<QString> nextChoice;
  QString folder;

  explicit RestartHome(const QString &f) : dataHome(f), preferences(f + "/prefs.conf"), folder(f) {}
  // The chooser captures this object, so it must outlive a window built from these services. It
  // answers at once, so nextChoice has to be set before the click.
  PreferencesServices services() {
    return {preferences,
            styles,
            emoticons,
            sounds,
            [this](QWidget *, std::function<void(const std::optional<QString> &)> done) {
              done(nextChoice);
            },
            folder + "/Quorvex 5/Profile",
            defaultResourcesRoot,
            NightShift::Clock::system()};
  }
};

QWidget *restartRow(const MessageStyleSettingsView &window, const char *title) {
  return window.findChild<QWidget *>(QStringLiteral("sidebarRow-") + title);
}

// What one process chooses in the panes is what the next one starts with.
TEST(OptionsAcrossRestart, ChoicesMadeInThePanesAreThereAfterARestart) {
  if (qEnvironmentVariableIsSet("QUORVEX_TEST_CHILD")) {
    const QString folder = qEnvironmentVariable(optionsRestartFolder);
    RestartHome home(folder);
    MessageStyleSettingsView window(std::nullopt, home.services());
    window.show();
    click(restartRow(window, "Chat Views"));
    auto *pane = qobject_cast<ChatViewsPane *>(window.pane());
    click(pane->findChild<QWidget *>("styleCard-nightShiftEmber"));
    click(pane->applyButton());
    // The variant belongs to the installed style's row, while the style applied is Ember: it is
    // stored under the style's own id, so both choices persist side by side.
    for (QAction *variant : pane->rows().first()->optionsMenu()->actions())
      if (variant->text() == "Dusk")
        variant->trigger();
    click(restartRow(window, "Sounds"));
    click(window.pane()->findChild<QWidget *>("packRow-gentle"));
    click(restartRow(window, "Status Icons"));
    click(window.pane()->findChild<QWidget *>("statusIconCard-whisp"));
    click(restartRow(window, "Night Shift"));
    click(window.pane()->findChild<QCheckBox *>("enabledToggle"));
    click(restartRow(window, "Avatar"));
    QImage picture(12, 8, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(folder + "/me.jpg"));
    home.nextChoice = folder + "/me.jpg";
    click(window.pane()->findChild<QPushButton *>("chooseImageButton"));
    // Written away from the event loop: stored once it is on disk.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !home.preferences.stringValue("profileAvatarPath").isEmpty(); }, 30000));
    // Pushes the preferences out and waits for the writes, because _Exit runs no destructors that
    // could still do it.
    home.preferences.sync();
    home.preferences.waitForWrites();
    // Ends the child here, before the parent's part below, with failures passed on as exit code 1.
    std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
  }

  QTemporaryDir folder;
  messagestylefixture::writeBundle(
      folder.filePath("Quorvex 5/Message Styles/Night.quorvexview"),
      {.dictBody = messagestylefixture::identified("org.example.night", "Night"),
       .variantFiles = {"Dawn.css", "Dusk.css"}});
  ASSERT_TRUE(testsupport::exitsCleanlyInChild(QStringLiteral("OptionsAcrossRestart.*"),
                                               {{optionsRestartFolder, folder.path()}}));

  // Built only after the child has ended, so the values can come only from disk.
  RestartHome home(folder.path());
  EXPECT_EQ(home.preferences.stringValue("messageViewStyle"), "nightShiftEmber");
  EXPECT_EQ(home.preferences.stringValue("messageViewVariant.org.example.night"), "Dusk");
  EXPECT_EQ(home.preferences.stringValue("soundPack"), "gentle");
  EXPECT_EQ(home.preferences.stringValue("contactStatusIconStyle"), "whisp");
  EXPECT_TRUE(home.preferences.boolValue("nightShiftEnabled", false));
  // The path names the PNG copy in the profile folder, not the JPEG that was chosen.
  EXPECT_EQ(home.preferences.stringValue("profileAvatarPath"),
            folder.filePath("Quorvex 5/Profile/avatar.png"));
  EXPECT_EQ(QImage(folder.filePath("Quorvex 5/Profile/avatar.png")).size(), QSize(12, 8));

  MessageStyleSettingsView window(std::nullopt, home.services());
  window.show();
  click(restartRow(window, "Chat Views"));
  auto *pane = qobject_cast<ChatViewsPane *>(window.pane());
  EXPECT_TRUE(pane->findChild<BuiltInStyleCard *>("styleCard-nightShiftEmber")->isActive());
  EXPECT_EQ(pane->rows().first()->findChild<QLabel *>("captionLabel")->text(),
            "Quorvex MessageView · Dusk");
}

} // namespace
