/*
 * Drives the removal of installed message styles through the options window, from the trash button
 * on a style's row to the alert, the file move and the selections left behind. Each test writes
 * bundles into the styles folder, stores the applied style in the preferences and then builds the
 * window, which lists those bundles. The applied style lives in the preferences, whereas the
 * inspected one and the one awaiting confirmation belong to the window's selection.
 */
#include "MessageStyleFixture.h"
#include "PreferencesFixture.h"
#include "preferences/ChatViewsPane.h"
#include "preferences/InstalledStyleRow.h"
#include "preferences/MessageViewSelection.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

using namespace preferencesfixture;

namespace {

// Folder and id are independent, so two folders given one id are duplicate copies of one style.
void writeDeletableStyle(OptionsHome &home, const QString &folder, const QString &id,
                         const QString &name) {
  messagestylefixture::writeBundle(home.stylesFolder() + "/" + folder,
                                   {.dictBody = messagestylefixture::identified(id, name)});
}

struct DeletionWindow : PaneWindow<ChatViewsPane> {
  explicit DeletionWindow(OptionsHome &h) : PaneWindow(h, "Chat Views") {}
  MessageViewSelection &selection() const { return window->messageViewSelection(); }
  QStringList listed() const {
    QStringList names;
    for (InstalledStyleRow *row : pane()->rows())
      names << row->style().name;
    return names;
  }
  // Presses the row's trash button and answers the alert with the button of that role.
  void deleteRow(const QString &name, QMessageBox::ButtonRole role) {
    // Matches by the displayed name, so a test must keep names unique among the rows. If no row
    // matches, nothing is clicked and the check for an alert fails.
    for (InstalledStyleRow *row : pane()->rows())
      if (row->style().name == name)
        click(row->deleteButton());
    QMessageBox *alert = window->deletionAlert();
    // A fatal check leaves only this helper; the calling test carries on with its own checks.
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), "Delete this message view?");
    EXPECT_EQ(alert->text(),
              name +
                  " and any duplicate installed copies will be moved to the Trash. Are you sure?");
    // The style's name comes from its bundle, so as plain text any markup in it is shown
    // literally.
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    preferencesfixture::answer(alert, role);
  }
};

// Every copy of the applied style's id goes to the Trash; the applied and inspected selections
// fall back to Moonstone.
TEST(MessageViewDeletion, DeletingTheAppliedStyleTrashesEveryCopyAndFallsBack) {
  OptionsHome home;
  writeDeletableStyle(home, "A.quorvexview", "org.example.dup", "Twice");
  writeDeletableStyle(home, "B.quorvexview", "org.example.dup", "Twice");
  writeDeletableStyle(home, "Keep.quorvexview", "org.example.keep", "Keep");
  home.preferences->setString("messageViewStyle", "adium:org.example.dup");
  DeletionWindow deletion(home);
  // Three folders but two ids: the copies of org.example.dup share one row.
  ASSERT_EQ(deletion.listed(), (QStringList{"Keep", "Twice"}));

  deletion.deleteRow("Twice", QMessageBox::DestructiveRole);
  EXPECT_TRUE(QFileInfo(home.trashed("A.quorvexview")).isDir());
  EXPECT_TRUE(QFileInfo(home.trashed("B.quorvexview")).isDir());
  EXPECT_EQ(deletion.listed(), QStringList{"Keep"});
  EXPECT_EQ(home.preferences->stringValue("messageViewStyle"), "nightShiftMoonstone");
  EXPECT_EQ(deletion.selection().inspected(), "nightShiftMoonstone");
  EXPECT_EQ(deletion.selection().toDelete(), std::nullopt);
  EXPECT_EQ(deletion.window->deletionFailure(), nullptr);
}

// A style that is only inspected: the applied one stays and the inspector returns to it;
// Cancel changes nothing.
TEST(MessageViewDeletion, AnInspectedStyleReturnsTheInspectorAndCancelKeepsEverything) {
  OptionsHome home;
  writeDeletableStyle(home, "One.quorvexview", "org.example.one", "One");
  writeDeletableStyle(home, "Two.quorvexview", "org.example.two", "Two");
  home.preferences->setString("messageViewStyle", "nightShiftEmber");
  DeletionWindow deletion(home);

  // Inspecting leaves the preference at nightShiftEmber, so the applied and the inspected style
  // differ from here on.
  deletion.selection().setInspected("adium:org.example.two");
  deletion.deleteRow("Two", QMessageBox::RejectRole);
  EXPECT_EQ(deletion.listed(), (QStringList{"One", "Two"}));
  EXPECT_EQ(deletion.selection().inspected(), "adium:org.example.two");
  // Cancel also clears the style awaiting confirmation, and the second deleteRow below can raise a
  // new alert.
  EXPECT_EQ(deletion.selection().toDelete(), std::nullopt);

  deletion.deleteRow("Two", QMessageBox::DestructiveRole);
  EXPECT_EQ(deletion.listed(), QStringList{"One"});
  EXPECT_EQ(home.preferences->stringValue("messageViewStyle"), "nightShiftEmber");
  // The inspector goes back to whatever is applied, Ember here; the test above ends on Moonstone
  // because the applied style itself was deleted.
  EXPECT_EQ(deletion.selection().inspected(), "nightShiftEmber");
}

// A failed deletion is no longer silent: its reason is shown over the window (and kept as the
// manager's last error), and the selections stay.
TEST(MessageViewDeletion, AFailureIsShownInAnAlert) {
  OptionsHome home;
  writeDeletableStyle(home, "A.quorvexview", "org.example.dup", "Twice");
  writeDeletableStyle(home, "B.quorvexview", "org.example.dup", "Twice");
  writeDeletableStyle(home, "C.quorvexview", "org.example.dup", "Twice");
  // The manager is replaced before the window is built, so that the window deletes through this
  // callback. The callback returns the reason for a refusal, or no value when the move succeeded.
  home.styles = std::make_unique<AdiumMessageStyleManager>(
      *home.preferences, std::nullopt, [](const QString &path) -> std::optional<QString> {
        if (path.endsWith("/B.quorvexview"))
          return QStringLiteral("The Trash refused “B” & more");
        return AdiumMessageStyleManager::moveToTrash(path);
      });
  home.preferences->setString("messageViewStyle", "adium:org.example.dup");
  DeletionWindow deletion(home);

  deletion.deleteRow("Twice", QMessageBox::DestructiveRole);
  QMessageBox *failure = deletion.window->deletionFailure();
  ASSERT_NE(failure, nullptr);
  EXPECT_TRUE(failure->isVisible());
  EXPECT_EQ(failure->text(), "The Trash refused “B” & more");
  EXPECT_EQ(failure->textFormat(), Qt::PlainText);
  EXPECT_EQ(home.styles->lastInstallError(), "The Trash refused “B” & more");
  // A stays in the Trash although B was refused: a deletion that fails partway is not rolled back.
  EXPECT_TRUE(QFileInfo(home.trashed("A.quorvexview")).isDir());
  EXPECT_EQ(deletion.listed(), QStringList{"Twice"}); // B and C are still installed
  EXPECT_EQ(home.preferences->stringValue("messageViewStyle"), "adium:org.example.dup");

  // A bundle that is not directly in the styles folder is refused before anything moves.
  const QString nested = messagestylefixture::writeBundle(
      home.stylesFolder() + "/Nested/Inner.quorvexview",
      {.dictBody = messagestylefixture::identified("org.example.nested", "Nested")});
  // Dismisses the first failure, so the one looked up below comes from the second deletion.
  failure->accept();
  // The pending style is set directly, without a row's button; setting it is what raises the
  // alert.
  deletion.selection().setToDelete(AdiumMessageStyleBundle::read(nested));
  ASSERT_NE(deletion.window->deletionAlert(), nullptr);
  deletion.window->deletionAlert()->findChild<QPushButton *>("confirmDeleteButton")->click();
  QApplication::processEvents();
  ASSERT_NE(deletion.window->deletionFailure(), nullptr);
  EXPECT_EQ(deletion.window->deletionFailure()->text(), AdiumMessageStyleManager::noPermission);
  EXPECT_TRUE(QFileInfo(nested).isDir());
}

} // namespace
