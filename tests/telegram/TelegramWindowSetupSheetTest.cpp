/*
 * Drives the credential setup sheet with key presses and mouse clicks, then compares what the user
 * sees with what the credential store holds. The fixture pairs a store with its own keyring
 * service, opens sheets over it and finds their widgets by object name. Saving is asynchronous:
 * the press returns before the keyring has answered, so the tests run the event loop until the
 * save ends and only then read the outcome. A sheet given a callback reports through it and stays
 * open, while one without closes itself and leaves a dialog result.
 */
#include "telegram/CredentialSetupView.h"
#include "telegram/CredentialStore.h"

#include "CredentialSaving.h"
#include "TelegramKeyringItems.h"
#include "support/ChildProcess.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

// The setup sheet as a user drives it, over a credential store on the real keyring.
namespace credentialsetuptest {

// 32 hex digits, with a to f once in lower and once in upper case, so comparing the stored hash
// with it also shows that the case is kept.
const QString setupHash = QStringLiteral("0123456789abcdef0123456789ABCDEF");

class CredentialSetupViewTest : public testing::Test {
protected:
  // Must stay declared before the store, which is initialized from it. GoogleTest builds a new
  // fixture for each test, so no test sees credentials saved by another.
  SecretStore keyring{keyringitems::uniqueService()};
  CredentialStore store{BundleInfo(), keyring};
  int finished = 0;
  // Optional hook that runs inside the sheet's callback, after the count has gone up, so a test
  // can look at the sheet at that very moment.
  std::function<void()> atFinish;

  std::unique_ptr<CredentialSetupView> open(bool withOnFinish) {
    auto sheet = withOnFinish ? std::make_unique<CredentialSetupView>(store,
                                                                      [this] {
                                                                        ++finished;
                                                                        if (atFinish)
                                                                          atFinish();
                                                                      })
                              : std::make_unique<CredentialSetupView>(store);
    sheet->show();
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return the sheet.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    return sheet;
  }
  static QLineEdit *idField(QWidget &sheet) {
    // findChild gives null when no child has this object name and type, and the callers use the
    // result unchecked, so renaming a widget in the sheet means changing it here too.
    return sheet.findChild<QLineEdit *>(QStringLiteral("apiIDField"));
  }
  static QLineEdit *hashField(QWidget &sheet) {
    return sheet.findChild<QLineEdit *>(QStringLiteral("apiHashField"));
  }
  static QPushButton *button(QWidget &sheet, const char *name) {
    return sheet.findChild<QPushButton *>(QLatin1String(name));
  }
  static QLabel *errorLabel(QWidget &sheet) {
    return sheet.findChild<QLabel *>(QStringLiteral("errorLabel"));
  }
  static void type(QLineEdit *field, const QString &text) {
    // Clearing first makes the text replace what an earlier step typed; an empty text leaves the
    // field empty.
    field->clear();
    QTest::keyClicks(field, text);
  }
};

TEST_F(CredentialSetupViewTest, StartsEmptyMasksTheHashAndEnablesSaveWhileBothFieldsHoldText) {
  // Credentials are saved before the sheet opens, so the empty fields below show that it does not
  // fill in what is stored.
  ASSERT_EQ(telegramtest::saved(store, QStringLiteral("777"), setupHash), std::nullopt);
  auto sheet = open(true);
  EXPECT_EQ(idField(*sheet)->text(), QString());
  EXPECT_EQ(hashField(*sheet)->text(), QString());
  EXPECT_FALSE(errorLabel(*sheet)->isVisible());

  const struct {
    const char *id, *hash;
    // A single space counts as text here: the button looks only at whether the fields are empty,
    // and blank input is refused later, on saving.
    bool enabled;
  } cases[] = {
      {"", "", false}, {"1", "", false}, {"", "h", false}, {" ", " ", true}, {"1", "h", true},
  };
  for (const auto &c : cases) {
    type(idField(*sheet), c.id);
    type(hashField(*sheet), c.hash);
    EXPECT_EQ(button(*sheet, "saveButton")->isEnabled(), c.enabled)
        << '"' << c.id << "\" \"" << c.hash << '"';
  }

  type(hashField(*sheet), setupHash);
  EXPECT_EQ(hashField(*sheet)->echoMode(), QLineEdit::Password);
  // The search is case-sensitive and matches the lower-case run in the middle of the hash, which
  // would be visible if the field showed plain text.
  EXPECT_FALSE(hashField(*sheet)->displayText().contains(QLatin1String("abcdef")));
}

TEST_F(CredentialSetupViewTest, ShowsEachRefusalAndClearsItBeforeFinishing) {
  auto sheet = open(true);
  // Starts as true so that the last check also fails if the hook never runs.
  bool errorShownAtFinish = true;
  atFinish = [&] { errorShownAtFinish = errorLabel(*sheet)->isVisible(); };

  // Return with a field still empty has nothing to press.
  type(idField(*sheet), QStringLiteral("12345"));
  QTest::keyClick(idField(*sheet), Qt::Key_Return);
  EXPECT_FALSE(errorLabel(*sheet)->isVisible());

  // Both fields are blank but not empty, so the click gets through; of the two bad values, the ID
  // is the one reported.
  type(idField(*sheet), QStringLiteral("  "));
  type(hashField(*sheet), QStringLiteral("  "));
  QTest::mouseClick(button(*sheet, "saveButton"), Qt::LeftButton);
  EXPECT_TRUE(errorLabel(*sheet)->isVisible());
  EXPECT_EQ(errorLabel(*sheet)->text(), QStringLiteral("The API ID must contain numbers only."));
  EXPECT_EQ(errorLabel(*sheet)->textFormat(), Qt::PlainText);

  // The leading space does no harm: the complaint moves on to the hash, and the ID is later stored
  // as 12345.
  type(idField(*sheet), QStringLiteral(" 12345"));
  type(hashField(*sheet), QStringLiteral("abc"));
  QTest::keyClick(hashField(*sheet), Qt::Key_Return);
  EXPECT_EQ(errorLabel(*sheet)->text(), QStringLiteral("The API hash appears to be incomplete."));
  EXPECT_EQ(idField(*sheet)->text(), QStringLiteral(" 12345")); // kept as typed
  EXPECT_EQ(finished, 0);
  EXPECT_TRUE(store.requiresSetup());

  type(hashField(*sheet), setupHash);
  QTest::keyClick(idField(*sheet), Qt::Key_Return);
  EXPECT_FALSE(errorLabel(*sheet)->isVisible());
  // Save waits for the keyring's answer, and the sheet ends with it.
  EXPECT_FALSE(button(*sheet, "saveButton")->isEnabled());
  EXPECT_EQ(finished, 0);
  ASSERT_TRUE(testsupport::waitUntil([&] { return finished == 1; }, 30000));
  EXPECT_TRUE(button(*sheet, "saveButton")->isEnabled());
  EXPECT_FALSE(store.requiresSetup());
  EXPECT_EQ(store.apiID(), 12345);
  EXPECT_EQ(store.apiHash(), setupHash);
  EXPECT_FALSE(errorShownAtFinish);
}

// An id beyond TDLib's 32 bits is refused with the store's sentence; the typed text stays.
TEST_F(CredentialSetupViewTest, RefusesAnIDBeyond32BitsAndKeepsWhatWasTyped) {
  auto sheet = open(true);
  // 2147483648 is 2^31, one more than a signed 32-bit integer can hold; 2147483647, typed further
  // down, is the largest accepted.
  type(idField(*sheet), QStringLiteral("2147483648"));
  type(hashField(*sheet), setupHash);
  QTest::mouseClick(button(*sheet, "saveButton"), Qt::LeftButton);
  EXPECT_TRUE(errorLabel(*sheet)->isVisible());
  EXPECT_EQ(errorLabel(*sheet)->text(), QStringLiteral("The API ID must contain numbers only."));
  EXPECT_EQ(idField(*sheet)->text(), QStringLiteral("2147483648"));
  EXPECT_EQ(hashField(*sheet)->text(), setupHash);
  EXPECT_EQ(finished, 0);
  EXPECT_TRUE(store.requiresSetup());

  // Only the ID is retyped, since the refusal left the hash in its field.
  type(idField(*sheet), QStringLiteral("2147483647"));
  QTest::keyClick(idField(*sheet), Qt::Key_Return);
  EXPECT_FALSE(errorLabel(*sheet)->isVisible());
  ASSERT_TRUE(testsupport::waitUntil([&] { return finished == 1; }, 30000));
  EXPECT_EQ(store.apiID(), 2147483647);
}

// Space on "Save Securely" and once more while the keyring takes the save, as if the first had
// not been taken: the second presses nothing (Qt handed the keyboard of the disabled button to
// "Cancel", which ended the sheet unsaved), and the sheet ends saved.
TEST_F(CredentialSetupViewTest, ASecondSpaceWhileTheKeyringSavesDoesNotCancel) {
  if (!testsupport::runsOnTheDisplay())
    return;
  auto sheet = open(false);
  type(idField(*sheet), QStringLiteral("12345"));
  type(hashField(*sheet), setupHash);
  ASSERT_TRUE(testsupport::activate(*sheet)) << "the display gave the sheet no focus";
  QPushButton *save = button(*sheet, "saveButton");
  save->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(sheet->focusWidget(), save);
  // The key goes to the window and not to the button, so Qt passes it to whichever widget has the
  // focus. The second press depends on this, as it must land wherever the focus went once the
  // button was disabled.
  QTest::keyClick(sheet->windowHandle(), Qt::Key_Space);
  ASSERT_TRUE(store.isSaving());
  EXPECT_FALSE(save->isEnabled());
  QTest::keyClick(sheet->windowHandle(), Qt::Key_Space);
  EXPECT_TRUE(sheet->isVisible());
  ASSERT_TRUE(testsupport::waitUntil([&] { return !sheet->isVisible(); }, 30000));
  EXPECT_EQ(sheet->result(), QDialog::Accepted);
  EXPECT_FALSE(store.requiresSetup());
  EXPECT_EQ(store.apiID(), 12345);
}

struct Ending {
  const char *name;
  bool withOnFinish;
  enum { saveButton, cancelButton, escape } how;
  // What follows: onFinish calls, the sheet still shown, its result, the store's setup flag.
  int finishedCalls;
  bool stillShown;
  // With a callback this stays Rejected even after a successful save: that is QDialog's initial
  // value, and the sheet does not close itself.
  int result;
  bool requiresSetup;
};

TEST_F(CredentialSetupViewTest, EndsThroughOnFinishWhenGivenOtherwiseClosesItself) {
  const Ending endings[] = {
      {"save, onFinish", true, Ending::saveButton, 1, true, QDialog::Rejected, false},
      {"cancel, onFinish", true, Ending::cancelButton, 1, true, QDialog::Rejected, true},
      {"escape, onFinish", true, Ending::escape, 1, true, QDialog::Rejected, true},
      {"save", false, Ending::saveButton, 0, false, QDialog::Accepted, false},
      {"cancel", false, Ending::cancelButton, 0, false, QDialog::Rejected, true},
      {"escape", false, Ending::escape, 0, false, QDialog::Rejected, true},
  };
  for (const Ending &e : endings) {
    SCOPED_TRACE(e.name);
    // A new service and store for each row, otherwise the save in the first row would leave later
    // rows with nothing to set up.
    SecretStore own(keyringitems::uniqueService());
    CredentialStore fresh(BundleInfo(), own);
    int calls = 0;
    // Both arms are spelled out as std::function because a lambda and an empty function share no
    // type. The empty one stands for no callback.
    CredentialSetupView sheet(fresh, e.withOnFinish ? std::function<void()>([&] { ++calls; })
                                                    : std::function<void()>());
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    type(idField(sheet), QStringLiteral("12345"));
    type(hashField(sheet), setupHash);
    switch (e.how) {
    case Ending::saveButton:
      QTest::mouseClick(button(sheet, "saveButton"), Qt::LeftButton);
      break;
    case Ending::cancelButton:
      QTest::mouseClick(button(sheet, "cancelButton"), Qt::LeftButton);
      break;
    case Ending::escape:
      QTest::keyClick(hashField(sheet), Qt::Key_Escape);
      break;
    }
    // Cancel and Escape start no save, so the wait ends at once for them; the save rows wait here
    // for the keyring.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !fresh.isSaving(); }, 30000));
    EXPECT_EQ(calls, e.finishedCalls);
    EXPECT_EQ(sheet.isVisible(), e.stillShown);
    EXPECT_EQ(sheet.result(), e.result);
    EXPECT_EQ(fresh.requiresSetup(), e.requiresSetup);
    // Cancelling clears nothing.
    EXPECT_EQ(idField(sheet)->text(), QStringLiteral("12345"));
  }
}

} // namespace credentialsetuptest
