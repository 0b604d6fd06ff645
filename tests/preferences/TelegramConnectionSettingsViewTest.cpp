/*
 * Tests the Telegram options pane against a session in three forms: one that only records its
 * requests, one that loads the real TDLib, and one that loads a scripted library. The fixture's
 * open() stores the enabled preference, builds the credential store and then the pane over both
 * and the session. Tests then move the session's step, or let the library move it, and check the
 * status card, the sign-in card and the requests that come out. A test that wants a loaded library
 * calls makeSession(false) before open(), which otherwise makes the recording session.
 */
#include "preferences/TelegramConnectionSettingsView.h"
#include "PaneFixtures.h"
#include "core/NotificationService.h"
#include "core/SoundManager.h"
#include "platform/AppPaths.h"
#include "preferences/TelegramSignInCard.h"
#include "support/telegram/ScriptedTdjson.h"
#include "telegram/CredentialSetupView.h"
#include "telegram/CredentialStore.h"
#include "telegram/TelegramKeyringItems.h"
#include "telegram/TelegramSession.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QUrl>

// The Telegram pane and its sign-in card as a user drives them: over a session whose requests
// are recorded, over the real TDLib offline, and over the scripted stand-in for what needs
// Telegram's servers.
namespace {

using panetest::part;
using panetest::shows;
using testsupport::waitUntil;
using PaneStep = TelegramSessionStep;
using CardContent = TelegramSignInCard::Content;

const QString paneApiHash = QStringLiteral("0123456789abcdef0123456789ABCDEF");
// The session's key source hands this out at once, so the tests do not depend on a stored key. The
// 32 bytes become 44 characters of Base64.
const QString paneDatabaseKey = QString::fromLatin1(QByteArray(32, '\x5a').toBase64());

struct PaneRequest {
  QString type;
  QJsonObject fields;
};

// Wraps a state in the update that announces it, for queueing as if TDLib had sent it.
QJsonObject paneAuthorization(const QJsonObject &state) {
  return {{"@type", "updateAuthorizationState"}, {"authorization_state", state}};
}

// For states that are a type and nothing more. Naming QJsonObject in the call picks the overload
// above; a state with further fields, such as a password hint, goes to that one directly.
QJsonObject paneAuthorization(const char *type) {
  return paneAuthorization(QJsonObject{{"@type", type}});
}

// Bundle keys of a copy with or without API credentials and the developer sheet.
BundleInfo paneBundle(bool configured, bool development) {
  QJsonObject keys{{"QuorvexDevelopmentBuild", development}};
  // Without credentials the two keys are left out altogether, not stored empty.
  if (configured) {
    keys.insert("TelegramAPIID", 94575);
    keys.insert("TelegramAPIHash", paneApiHash);
  }
  return BundleInfo(keys);
}

// Members are destroyed in reverse order of declaration, so the session goes before sent, sounds
// and notifications, which it holds references or pointers to. Keep it declared after them.
class TelegramPaneTest : public testing::Test {
protected:
  testsupport::TempDataHome home;
  testsupport::TempPreferences preferences;
  SecretStore keyring{keyringitems::uniqueService()};
  std::unique_ptr<CredentialStore> credentials;
  // The player is an empty function, so an alert from the session makes no sound during a test.
  SoundManager sounds{*preferences, [](const QString &) {}};
  NotificationService notifications;
  QList<PaneRequest> sent;
  std::unique_ptr<TelegramSession> session;
  panetest::OptionsWindowStandIn options;
  TelegramConnectionSettingsView *pane = nullptr;

  // A session whose requests are recorded (the default), or one that loads a library.
  void makeSession(bool recorded = true) {
    // The recording form gets a function in place of a library, and each request ends up in sent.
    // No reply ever comes back, so tests of this form move the steps on with setStep().
    session = recorded ? std::make_unique<TelegramSession>(
                             [this](const QString &type, const QJsonObject &fields) {
                               sent << PaneRequest{type, fields};
                             })
                       : std::make_unique<TelegramSession>();
    session->setAlertServices(&sounds, &notifications);
    session->setDatabaseKeySource([] { return TelegramDatabaseKeyResult{paneDatabaseKey, {}}; });
    session->setReceiveInterval(10);
    session->setCloseWait(2000);
  }
  // awaitKeyring: the pane comes once the store has had the keyring's answer, else at once.
  void open(bool enabled = true, bool configured = true, bool development = false,
            bool awaitKeyring = true) {
    // A session made beforehand is kept, along with settings such as its library folder.
    if (!session)
      makeSession();
    // Written before the pane is built, so the pane finds the choice in the store from the start.
    preferences->setBool(PreferenceKeys::telegramEnabled, enabled);
    credentials = std::make_unique<CredentialStore>(paneBundle(configured, development), keyring);
    if (awaitKeyring) {
      // ASSERT_TRUE can only stand in a function that returns void, so open() hands the pane over
      // through the member and not as a result.
      ASSERT_TRUE(testsupport::loaded(*credentials));
    }
    pane = options.host(new TelegramConnectionSettingsView(*session, *credentials, *preferences));
  }
  // A destructor's body runs before its members are destroyed, which is what puts the pane first.
  // Deleting it also takes it out of its parent's children, so the window does not delete it
  // again, and a test that never opened a pane deletes null, which does nothing.
  ~TelegramPaneTest() override {
    // The pane goes before the session and the store it shows.
    delete pane;
  }

  TelegramSignInCard *card() const { return pane->signInCard(); }
  // Read from the status card itself, so a comparison covers what the pane displays and not just
  // what the session knows.
  AccountStatus status() const {
    return part<AccountStatusCard>(*pane, "telegramStatusCard")->status();
  }
  QLineEdit *field(const char *name) const { return part<QLineEdit>(*pane, name); }
  QPushButton *button(const char *name) const { return part<QPushButton>(*pane, name); }
  QLabel *label(const char *name) const { return part<QLabel>(*pane, name); }
  bool accountGroupShown() const { return shows(part<QGroupBox>(*pane, "telegramAccountGroup")); }
  // The requests sent since the last look, and the look forgets them.
  QList<PaneRequest> takeSent() { return std::exchange(sent, {}); }
};

// ---- the status and the card for each step ----

struct PaneStepCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char *name;
  PaneStep step;
  AccountStatus status;
  CardContent content;
};

// GoogleTest finds this by its name and argument type and prints the case's name in messages,
// where it would otherwise dump the struct's bytes.
void PrintTo(const PaneStepCase &c, std::ostream *out) {
  *out << c.name;
}

constexpr auto paneStatusDetail = "Telegram \u00B7 TDLib secure connection";
// Must stay above the table: objects in one source file are initialised from top to bottom, and
// three rows of the table copy this one.
const AccountStatus paneSignInRequired{"Sign-in required", paneStatusDetail,
                                       AccountStatusTone::orange,
                                       "person.crop.circle.badge.questionmark"};

// One row for each step, giving the status and the card content expected while Telegram is enabled
// and configured. The phone, code and password steps share one status and differ only in the card.
const PaneStepCase paneStepCases[] = {
    {"Idle",
     PaneStep::idle(),
     {"Not started", paneStatusDetail, AccountStatusTone::secondary, "pause.circle"},
     CardContent::preparing},
    {"Starting",
     PaneStep::starting(),
     {"Connecting\u2026", paneStatusDetail, AccountStatusTone::orange,
      "arrow.triangle.2.circlepath"},
     CardContent::preparing},
    {"PhoneNumber", PaneStep::phoneNumber(), paneSignInRequired, CardContent::phoneNumber},
    {"VerificationCode", PaneStep::verificationCode(), paneSignInRequired,
     CardContent::verificationCode},
    {"Password", PaneStep::password("pet"), paneSignInRequired, CardContent::password},
    {"Ready",
     PaneStep::ready(),
     {"Connected", paneStatusDetail, AccountStatusTone::green, "checkmark.circle.fill"},
     CardContent::nothing},
    {"Unavailable",
     PaneStep::unavailable("The <b>Telegram</b> session closed."),
     {"Unavailable", paneStatusDetail, AccountStatusTone::red, "exclamationmark.triangle.fill"},
     CardContent::unavailable},
};

class TelegramPaneSteps : public TelegramPaneTest,
                          public testing::WithParamInterface<PaneStepCase> {};

TEST_P(TelegramPaneSteps, ShowTheirStatusAndCard) {
  const PaneStepCase &c = GetParam();
  open();
  // The pane is already open when the step changes, so this checks that it follows the session,
  // not only that it starts out right.
  session->setStep(c.step);
  EXPECT_EQ(status(), c.status);
  EXPECT_EQ(accountGroupShown(), c.step != PaneStep::ready());
  EXPECT_EQ(card()->content(), c.content);
  // With the four checks below, this proves that at most one part of the card is visible. The
  // Ready row expects the content "nothing", so there all five must be hidden.
  EXPECT_EQ(shows(part<QWidget>(*pane, "telegramPreparing")), c.content == CardContent::preparing);
  EXPECT_EQ(shows(part<QWidget>(*pane, "telegramPhoneStep")),
            c.content == CardContent::phoneNumber);
  EXPECT_EQ(shows(part<QWidget>(*pane, "telegramCodeStep")),
            c.content == CardContent::verificationCode);
  EXPECT_EQ(shows(part<QWidget>(*pane, "telegramPasswordStep")),
            c.content == CardContent::password);
  EXPECT_EQ(shows(part<QWidget>(*pane, "telegramUnavailable")),
            c.content == CardContent::unavailable);
  // The session's sentence, as it stands and never read as markup.
  EXPECT_EQ(label("telegramUnavailableText")->text(), c.step.reason());
  EXPECT_TRUE(panetest::everyLabelIsPlain(*pane));
  // Nothing reaches the session by showing the pane.
  EXPECT_TRUE(sent.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(TelegramConnectionSettingsView, TelegramPaneSteps,
                         testing::ValuesIn(paneStepCases),
                         [](const testing::TestParamInfo<PaneStepCase> &parameter) {
                           return std::string(parameter.param.name);
                         });

TEST_F(TelegramPaneTest, EnablingComesFirstAndOnlyWritesThePreference) {
  open(false);
  // The session is already waiting for a number, yet the card offers enabling first: the
  // preference outranks the step.
  session->setStep(PaneStep::phoneNumber());
  EXPECT_EQ(card()->content(), CardContent::enableCard);
  EXPECT_EQ(label("telegramEnableText")->text(), "Add Telegram alongside your other accounts.");
  EXPECT_FALSE(shows(label("telegramErrorLine")));
  // The error line follows whatever is shown; an empty error shows none.
  session->setErrorMessage(QStringLiteral("PHONE_NUMBER_<i>INVALID</i>"));
  EXPECT_TRUE(shows(label("telegramErrorLine")));
  EXPECT_EQ(label("telegramErrorLine")->text(), "PHONE_NUMBER_<i>INVALID</i>");
  EXPECT_EQ(label("telegramErrorLine")->textFormat(), Qt::PlainText);
  session->setErrorMessage(QString());
  EXPECT_FALSE(shows(label("telegramErrorLine")));

  panetest::click(button("telegramEnableButton"));
  EXPECT_TRUE(preferences->boolValue(PreferenceKeys::telegramEnabled, false));
  EXPECT_EQ(card()->content(), CardContent::phoneNumber);
  // The number field appeared because the session's step was there all along; enabling itself sent
  // nothing.
  EXPECT_TRUE(sent.isEmpty());
}

TEST_F(TelegramPaneTest, WithoutCredentialsTheNoticeAndTheDeveloperSheet) {
  // Enabled, without bundled credentials, and a development build: the combination in which the
  // notice comes with the button for the sheet.
  open(true, false, true);
  session->setStep(PaneStep::phoneNumber());
  EXPECT_EQ(card()->content(), CardContent::notConfigured);
  EXPECT_EQ(label("telegramConfigurationValue")->text(), "Missing from app");
  EXPECT_TRUE(shows(button("telegramDeveloperSetupButton")));

  panetest::click(button("telegramDeveloperSetupButton"));
  CredentialSetupView *sheet = card()->setupSheet();
  ASSERT_TRUE(sheet);
  // Typing and clicking need the sheet on screen, so its window is awaited first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
  panetest::type(part<QLineEdit>(*sheet, "apiIDField"), "94575");
  panetest::type(part<QLineEdit>(*sheet, "apiHashField"), paneApiHash);
  panetest::click(part<QPushButton>(*sheet, "saveButton"));
  // Saving ends later than the click, so the test waits until the card has no sheet any more.
  ASSERT_TRUE(waitUntil([&] { return !card()->setupSheet(); }));
  // The pane follows the store without being shown anew.
  EXPECT_EQ(label("telegramConfigurationValue")->text(), "Configured");
  EXPECT_EQ(card()->content(), CardContent::phoneNumber);
}

// A pane opened before the keyring has answered says nothing is missing until it has.
TEST_F(TelegramPaneTest, NothingIsMissingUntilTheKeyringHasAnswered) {
  open(true, false, true, false);
  // Guards the test's premise: had the keyring answered by now, the checks below would say nothing
  // about the waiting time.
  ASSERT_TRUE(credentials->isLoading());
  EXPECT_EQ(card()->content(), CardContent::nothing);
  EXPECT_TRUE(label("telegramConfigurationValue")->text().isEmpty());
  // Waiting here lets the answer arrive. The pane is neither rebuilt nor reopened, so the change
  // below comes from its following the store.
  ASSERT_TRUE(testsupport::loaded(*credentials));
  EXPECT_EQ(card()->content(), CardContent::notConfigured);
  EXPECT_EQ(label("telegramConfigurationValue")->text(), "Missing from app");
}

TEST_F(TelegramPaneTest, AReleaseWithoutCredentialsOffersNoDeveloperSheet) {
  // Differs from the developer case only in the last flag: the notice stays and the button goes.
  open(true, false, false);
  EXPECT_EQ(card()->content(), CardContent::notConfigured);
  EXPECT_FALSE(shows(button("telegramDeveloperSetupButton")));
}

// ---- submissions ----

TEST_F(TelegramPaneTest, NumberAndCodeAreSentTrimmedAndThePasswordAsTypedThenCleared) {
  open();
  session->setStep(PaneStep::phoneNumber());
  QPushButton *sendCode = button("telegramPhoneStepButton");
  panetest::type(field("telegramPhoneStepField"), "   ");
  EXPECT_FALSE(sendCode->isEnabled());
  // Return does not pass through the disabled button, so a number of blanks alone has to be held
  // back on this path too.
  QTest::keyClick(field("telegramPhoneStepField"), Qt::Key_Return);
  EXPECT_TRUE(sent.isEmpty());
  // A tab cannot be typed into a line edit: it moves the focus.
  field("telegramPhoneStepField")->setText(" +44 20 7946 0000\t");
  panetest::click(sendCode);
  QList<PaneRequest> requests = takeSent();
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests[0].type, "setAuthenticationPhoneNumber");
  EXPECT_EQ(requests[0].fields.value("phone_number").toString(), "+44 20 7946 0000");
  // Only the request is trimmed. The field keeps the text as entered, unlike the password field
  // below, which is emptied once sent.
  EXPECT_EQ(field("telegramPhoneStepField")->text(), " +44 20 7946 0000\t");

  session->setStep(PaneStep::verificationCode());
  panetest::type(field("telegramCodeStepField"), " 12345 ");
  QTest::keyClick(field("telegramCodeStepField"), Qt::Key_Return);
  requests = takeSent();
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests[0].type, "checkAuthenticationCode");
  EXPECT_EQ(requests[0].fields.value("code").toString(), "12345");

  // An empty hint gives the general caption, a given one is quoted as it stands, with its angle
  // brackets.
  session->setStep(PaneStep::password(QString()));
  EXPECT_EQ(label("telegramPasswordStepCaption")->text(),
            "Enter your Telegram two-step verification password.");
  session->setStep(PaneStep::password("my <b>cat</b>"));
  EXPECT_EQ(label("telegramPasswordStepCaption")->text(), "Password hint: my <b>cat</b>");
  EXPECT_FALSE(button("telegramPasswordStepButton")->isEnabled());
  panetest::type(field("telegramPasswordStepField"), "  ");
  // Two blanks are enough to enable the button, since a password may consist of blanks; the same
  // text in the number field left its button disabled.
  EXPECT_TRUE(button("telegramPasswordStepButton")->isEnabled());
  panetest::click(button("telegramPasswordStepButton"));
  requests = takeSent();
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests[0].type, "checkAuthenticationPassword");
  EXPECT_EQ(requests[0].fields.value("password").toString(), "  ");
  EXPECT_EQ(field("telegramPasswordStepField")->text(), "");
  // Emptying the field after submission also disables the button, so a second click cannot send an
  // empty password.
  EXPECT_FALSE(button("telegramPasswordStepButton")->isEnabled());

  // The number typed earlier is still there when TDLib asks for it again.
  session->setStep(PaneStep::phoneNumber());
  EXPECT_EQ(field("telegramPhoneStepField")->text(), " +44 20 7946 0000\t");
}

TEST_F(TelegramPaneTest, ReturnSubmitsTheFieldOnlyAndNeverClosesTheOptions) {
  open();
  session->setStep(PaneStep::phoneNumber());
  panetest::type(field("telegramPhoneStepField"), "+15550100");
  QTest::keyClick(field("telegramPhoneStepField"), Qt::Key_Return);
  EXPECT_TRUE(options.window.isVisible());
  // Return in a dialog normally presses its default button, and accepting would hide the window
  // and set the result to 1. Both checks show that the key stopped at the field.
  EXPECT_EQ(options.window.result(), 0);
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].fields.value("phone_number").toString(), "+15550100");

  session->setStep(PaneStep::password(QString()));
  panetest::type(field("telegramPasswordStepField"), "secret");
  // Enter on the keypad is another key code than Return, so it is tried as well.
  QTest::keyClick(field("telegramPasswordStepField"), Qt::Key_Enter);
  EXPECT_TRUE(options.window.isVisible());
  // Nothing has taken the list since the number was sent, so it holds that request and the
  // password's.
  EXPECT_EQ(sent.size(), 2);
  EXPECT_EQ(field("telegramPasswordStepField")->text(), "");
}

// ---- profile, presence and the data folder ----

TEST_F(TelegramPaneTest, ProfileAndPresenceAreStoredAndHandedToTheSession) {
  open();
  session->setStep(PaneStep::ready());
  EXPECT_TRUE(button("telegramProfile-automatic")->isChecked());
  EXPECT_EQ(pane->profileDescription(),
            "Let TDLib adapt automatically to the computer's current connection.");
  EXPECT_TRUE(part<QCheckBox>(*pane, "telegramAppearOnlineToggle")->isChecked());
  // Showing the stored choices must not count as making them, so a signed-in session has nothing
  // to send yet.
  EXPECT_TRUE(sent.isEmpty());

  panetest::click(button("telegramProfile-wifi"));
  EXPECT_EQ(preferences->stringValue(PreferenceKeys::telegramConnectionProfile), "wifi");
  EXPECT_EQ(label("telegramProfileDescription")->text(),
            "Tell Telegram to optimise transfers for a Wi-Fi connection.");
  QList<PaneRequest> requests = takeSent();
  // One change sends both choices: the network type first, then the online option with its current
  // value. The order matters to the checks by index below.
  ASSERT_EQ(requests.size(), 2);
  EXPECT_EQ(requests[0].type, "setNetworkType");
  EXPECT_EQ(requests[0].fields.value("type").toObject().value("@type"), "networkTypeWiFi");
  EXPECT_EQ(requests[1].fields.value("value").toObject().value("value"), true);
  // The segment already chosen changes nothing.
  panetest::click(button("telegramProfile-wifi"));
  EXPECT_TRUE(sent.isEmpty());

  QCheckBox *appearOnline = part<QCheckBox>(*pane, "telegramAppearOnlineToggle");
  // Clicks 8 pixels in from the left edge, because a checkbox may be wider than its box and text
  // and ignores a click in the empty rest.
  QTest::mouseClick(appearOnline, Qt::LeftButton, {}, QPoint(8, appearOnline->height() / 2));
  EXPECT_FALSE(preferences->boolValue(PreferenceKeys::telegramAppearOnline, true));
  requests = takeSent();
  ASSERT_EQ(requests.size(), 2);
  // The network type goes out again unchanged, as the Wi-Fi choice still stands; only the online
  // value turns to false.
  EXPECT_EQ(requests[0].fields.value("type").toObject().value("@type"), "networkTypeWiFi");
  EXPECT_EQ(requests[1].fields.value("value").toObject().value("value"), false);

  // Not signed in, the choice is still stored; the session sends nothing then.
  session->setStep(PaneStep::phoneNumber());
  panetest::click(button("telegramProfile-low-data"));
  EXPECT_EQ(preferences->stringValue(PreferenceKeys::telegramConnectionProfile), "low-data");
  EXPECT_EQ(pane->profileDescription(), "Reduce Telegram's expectation of available bandwidth.");
  EXPECT_TRUE(sent.isEmpty());
}

TEST_F(TelegramPaneTest, AnUnknownStoredProfileSelectsNoSegment) {
  // Stored before open(), so the pane meets the unknown value while it is being built.
  preferences->setString(PreferenceKeys::telegramConnectionProfile, "satellite");
  open();
  for (const char *segment :
       {"telegramProfile-automatic", "telegramProfile-wifi", "telegramProfile-low-data"})
    EXPECT_FALSE(button(segment)->isChecked()) << segment;
  // The description falls back to the text for the automatic profile, though that segment is not
  // checked either.
  EXPECT_EQ(pane->profileDescription(),
            "Let TDLib adapt automatically to the computer's current connection.");
}

// The desktop's URL handler, standing in for the file manager.
class PaneFolderOpener : public QObject {
  Q_OBJECT
public:
  QList<QUrl> opened;
public slots:
  // Qt calls this slot by its name, so it must match the string given to setUrlHandler(), and the
  // class needs Q_OBJECT and the .moc include at the end of the file.
  void open(const QUrl &url) { opened << url; }
};

TEST_F(TelegramPaneTest, ShowDataFolderOpensTheFolderTheSessionUses) {
  PaneFolderOpener opener;
  // From here on the whole process sends file URLs to opener and none to the desktop.
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
  open();
  const QString folder = AppPaths::tdlibDatabase();
  // The folder must be absent at first, or finding it later would not prove that the button makes
  // it.
  ASSERT_FALSE(QFileInfo::exists(folder));
  EXPECT_EQ(label("telegramDataFolderValue")->text(), "Show Data Folder");
  // The first click has to create the folder, the second finds it there; both must open it.
  panetest::click(button("telegramLocalSessionButton"));
  panetest::click(button("telegramLocalSessionButton"));
  // The handler is global and opener is a local object, so it is taken back before the checks,
  // where a failure could not skip it.
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

  EXPECT_TRUE(folder.startsWith(home.dir.path()));
  EXPECT_EQ(opener.opened, (QList<QUrl>{QUrl::fromLocalFile(folder), QUrl::fromLocalFile(folder)}));
  EXPECT_TRUE(QFileInfo(folder).isDir());
  // It will hold the account's key: the user's alone, as the session makes it.
  EXPECT_EQ(QFile::permissions(folder) & 0x0777, QFileDevice::Permissions(0x0700));
}

// ---- over TDLib ----

// The real TDLib, offline: from a first start to the telephone step.
TEST_F(TelegramPaneTest, TheRealTDLibAsksForTheTelephoneNumber) {
  makeSession(false);
  open();
  session->start(94575, paneApiHash);
  // Loading and starting the real library takes time, so this waits with a longer limit than the
  // default. On failure the step's reason is printed.
  ASSERT_TRUE(waitUntil([&] { return session->step() == PaneStep::phoneNumber(); }, 30000))
      << session->step().reason().toStdString();
  EXPECT_EQ(status(), paneSignInRequired);
  EXPECT_EQ(card()->content(), CardContent::phoneNumber);
  EXPECT_TRUE(shows(field("telegramPhoneStepField")));
}

TEST_F(TelegramPaneTest, ALibraryThatCannotLoadMakesTelegramUnavailable) {
  makeSession(false);
  QTemporaryDir empty;
  // The folder is empty, so there is no library to load. It has to be set before start().
  session->setLibraryFolder(empty.path());
  open();
  session->start(94575, paneApiHash);
  ASSERT_TRUE(waitUntil([&] { return session->step().kind() == PaneStep::Kind::unavailable; }));
  EXPECT_EQ(status().title, "Unavailable");
  EXPECT_EQ(status().tone, AccountStatusTone::red);
  EXPECT_EQ(card()->content(), CardContent::unavailable);
  EXPECT_FALSE(label("telegramUnavailableText")->text().isEmpty());
  // The sentence depends on the system's loader, so the test asks only that it is present and is
  // the session's own.
  EXPECT_EQ(label("telegramUnavailableText")->text(), session->step().reason());
}

TEST_F(TelegramPaneTest, AnApiIdTDLibRefusesShowsTDLibsOwnSentence) {
  makeSession(false);
  open();
  session->start(0, paneApiHash);
  ASSERT_TRUE(
      waitUntil([&] { return session->step().kind() == PaneStep::Kind::unavailable; }, 30000));
  const QString sentence =
      QStringLiteral("Valid api_id must be provided. Can be obtained at https://my.telegram.org");
  EXPECT_EQ(status().title, "Unavailable");
  EXPECT_EQ(label("telegramUnavailableText")->text(), sentence);
  EXPECT_TRUE(shows(label("telegramErrorLine")));
  // The same sentence appears twice, as the reason of the unavailable step and as the session's
  // error message, because TDLib's refusal feeds both.
  EXPECT_EQ(label("telegramErrorLine")->text(), sentence);
}

// What needs Telegram's servers, through the scripted stand-in: the code, the password with its
// hint, an error reply and the signed-in account, whose profile then reaches TDLib.
TEST_F(TelegramPaneTest, TheScriptedSignInRunsThroughTheCard) {
  ScriptedTdjson tdlib;
  makeSession(false);
  session->setLibraryFolder(ScriptedTdjson::folder());
  const auto sentOfType = [&tdlib](const char *type) {
    QList<QJsonObject> matching;
    for (const QJsonObject &request : tdlib.sentRequests())
      if (request.value("@type") == QLatin1String(type))
        matching << request;
    return matching;
  };
  open();
  // Both states are queued before start(), so the session passes from the one that asks for
  // parameters to the number step without further help.
  tdlib.queue(paneAuthorization("authorizationStateWaitTdlibParameters"));
  tdlib.queue(paneAuthorization("authorizationStateWaitPhoneNumber"));
  session->start(94575, paneApiHash);
  ASSERT_TRUE(waitUntil([&] { return card()->content() == CardContent::phoneNumber; }, 30000));

  panetest::type(field("telegramPhoneStepField"), "+15550101 ");
  QTest::keyClick(field("telegramPhoneStepField"), Qt::Key_Return);
  ASSERT_EQ(sentOfType("setAuthenticationPhoneNumber").size(), 1);
  EXPECT_EQ(sentOfType("setAuthenticationPhoneNumber")[0].value("phone_number"), "+15550101");
  tdlib.queue(paneAuthorization("authorizationStateWaitCode"));
  ASSERT_TRUE(waitUntil([&] { return card()->content() == CardContent::verificationCode; }));

  panetest::type(field("telegramCodeStepField"), "24680");
  panetest::click(button("telegramCodeStepButton"));
  EXPECT_EQ(sentOfType("checkAuthenticationCode").size(), 1);
  // Carries a hint beside the type, so it is built as a whole object.
  tdlib.queue(paneAuthorization(
      QJsonObject{{"@type", "authorizationStateWaitPassword"}, {"password_hint", "pet"}}));
  ASSERT_TRUE(waitUntil([&] { return card()->content() == CardContent::password; }));
  EXPECT_EQ(label("telegramPasswordStepCaption")->text(), "Password hint: pet");
  options.screenshot("telegram-password-step");

  panetest::type(field("telegramPasswordStepField"), "wrong");
  panetest::click(button("telegramPasswordStepButton"));
  tdlib.queue(QJsonObject{{"@type", "error"}, {"code", 400}, {"message", "PASSWORD_HASH_INVALID"}});
  ASSERT_TRUE(waitUntil([&] { return shows(label("telegramErrorLine")); }));
  EXPECT_EQ(label("telegramErrorLine")->text(), "PASSWORD_HASH_INVALID");
  // An error reply changes no step: the password part stays up for another try.
  EXPECT_EQ(card()->content(), CardContent::password);

  // The next submission clears the error line.
  panetest::type(field("telegramPasswordStepField"), "right");
  panetest::click(button("telegramPasswordStepButton"));
  // Checked before any answer is queued, so it is the submission itself that clears the line, not
  // a reply.
  EXPECT_FALSE(shows(label("telegramErrorLine")));
  // One request for "wrong" and one for "right".
  EXPECT_EQ(sentOfType("checkAuthenticationPassword").size(), 2);
  tdlib.queue(paneAuthorization("authorizationStateReady"));
  ASSERT_TRUE(waitUntil([&] { return status().title == "Connected"; }));
  // The account group belongs to signing in and goes once the step is ready.
  EXPECT_FALSE(accountGroupShown());

  panetest::click(button("telegramProfile-low-data"));
  ASSERT_TRUE(waitUntil([&] { return !sentOfType("setNetworkType").isEmpty(); }));
  // The low-data profile is passed to TDLib as a mobile network.
  EXPECT_EQ(sentOfType("setNetworkType").last().value("type").toObject().value("@type"),
            "networkTypeMobile");
  ASSERT_FALSE(sentOfType("setOption").isEmpty());
  EXPECT_EQ(sentOfType("setOption").last().value("name"), "online");
}

} // namespace

#include "TelegramConnectionSettingsViewTest.moc"
