/*
 * Checks how the session turns TDLib's authorization states into steps, requests, sounds and error
 * texts. The tests work at three depths: updates handed directly to a session with a recording
 * sender, a scripted library read through the session's receive path, and the real TDLib on a
 * temporary data folder. The last group also covers the database key: where it is kept, what
 * happens when it is wrong or lost, and what a second process sees. In each set-up the alert
 * services and the key source or keyring are given to the session before it is started or handed
 * an update, because the parameters request already needs the key.
 */
#include "TelegramKeyringItems.h"
#include "core/NotificationService.h"
#include "core/SoundManager.h"
#include "platform/AppPaths.h"
#include "platform/SecretStore.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"
#include "support/telegram/ScriptedTdjson.h"
#include "support/telegram/SessionStart.h"
#include "support/telegram/TdlibRequestShape.h"
#include "support/telegram/TdlibSchema.h"
#include "telegram/TDLibDatabaseKey.h"
#include "telegram/TelegramContacts.h"
#include "telegram/TelegramLoginView.h"
#include "telegram/TelegramSession.h"
#include "telegram/TelegramSignIn.h"
#include "telegram/TelegramStartupPolicy.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLocale>
#include <QMap>
#include <QPushButton>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using Step = TelegramSession::Step;

const QString signInHash = QStringLiteral("0123456789abcdef0123456789ABCDEF");
// 32 bytes, as TDLib takes them: base64 text.
const QString signInKey = QString::fromLatin1(QByteArray(32, '\x5a').toBase64());
// Names the sound manager hands to its player: the first is expected on reaching ready, the second
// after an error.
const QString connectedSound = QStringLiteral("Hero");
const QString failureSoundName = QStringLiteral("Basso");

// Equality covers the type and the whole field object, so an unexpected extra field fails just
// like a missing one.
struct SignInRequest {
  QString type;
  QJsonObject fields;
  bool operator==(const SignInRequest &) const = default;
};

void PrintTo(const SignInRequest &value, std::ostream *os) {
  *os << value.type.toStdString() << ' '
      << QJsonDocument(value.fields).toJson(QJsonDocument::Compact).toStdString();
}

// Wraps a bare state in the update that carries it and passes it through the schema check, so a
// misspelt field in a test's own data does not go unnoticed.
QJsonObject authorizationState(const QJsonObject &state) {
  return schemaChecked({{"@type", "updateAuthorizationState"}, {"authorization_state", state}});
}

// For states that need no further fields. Naming QJsonObject in the call selects the overload
// above instead of this one.
QJsonObject authorizationState(const char *type) {
  return authorizationState(QJsonObject{{"@type", type}});
}

// A session whose requests and sounds the test sees, with a key of its own for TDLib's database.
struct SignInFixture {
  QList<SignInRequest> sent;
  // Declared before the sound manager, whose initializer dereferences it. The session comes last
  // and is destroyed first, while the services it was given pointers to still exist.
  testsupport::TempPreferences preferences;
  QStringList played;
  SoundManager sounds{*preferences, [this](const QString &name) { played << name; }};
  NotificationService notifications;
  int keyReads = 0;
  // Returned by the key source at the moment of the call, so a test can replace it after
  // construction and before the parameters are asked for.
  TelegramDatabaseKeyResult key{signInKey, {}};
  TelegramSession session{[this](const QString &type, const QJsonObject &fields) {
    sent.append({type, fields});
  }};

  SignInFixture() {
    session.setAlertServices(&sounds, &notifications);
    // Counts its calls, which lets a test tell a remembered key from one that is fetched again.
    session.setDatabaseKeySource([this] {
      ++keyReads;
      return key;
    });
    // These tests do not call start(), so the credentials are put straight into the state and
    // updates are fed in through handle().
    session.state().apiID = 94575;
    session.state().apiHash = signInHash;
  }
  QStringList sentTypes() const {
    QStringList types;
    for (const SignInRequest &request : sent)
      types << request.type;
    return types;
  }
};

// The state is held without its surrounding update; the test adds that, because one row must avoid
// the schema check.
struct StateCase {
  const char *name;
  QJsonObject state;
  Step step;
};

void PrintTo(const StateCase &value, std::ostream *os) {
  *os << value.name;
}

class TelegramSignInStates : public testing::TestWithParam<StateCase> {};

} // namespace

TEST_P(TelegramSignInStates, EachAuthorizationStateSetsItsStep) {
  SignInFixture f;
  // A known starting point that differs from the result of every known state, so a state that is
  // ignored cannot pass by accident.
  f.session.setStep(Step::starting());
  // A state this TDLib does not have cannot pass the schema check.
  const QJsonObject update{{"@type", "updateAuthorizationState"},
                           {"authorization_state", GetParam().state}};
  // Starting is the expected step only for the unknown state, so this comparison picks out the one
  // row that must skip the check.
  f.session.handle(GetParam().step == Step::starting() ? update : schemaChecked(update));
  EXPECT_EQ(f.session.step(), GetParam().step);
  // These states wait for the user or end the session; none of them may trigger a request by
  // itself.
  EXPECT_TRUE(f.sent.isEmpty());
}

// Closing and closed give the same step. States the card has no input for, logging out included,
// become unavailable with one shared reason. A password state without a hint field must give an
// empty hint, not an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, TelegramSignInStates,
    testing::Values(
        StateCase{
            "PhoneNumber", {{"@type", "authorizationStateWaitPhoneNumber"}}, Step::phoneNumber()},
        StateCase{
            "Code",
            {{"@type", "authorizationStateWaitCode"},
             {"code_info", QJsonObject{{"@type", "authenticationCodeInfo"},
                                       {"phone_number", "+15550100"},
                                       {"type", QJsonObject{{"@type", "authenticationCodeTypeSms"},
                                                            {"length", 5}}},
                                       {"timeout", 60}}}},
            Step::verificationCode()},
        StateCase{"PasswordWithHint",
                  {{"@type", "authorizationStateWaitPassword"},
                   {"password_hint", "pet"},
                   {"has_recovery_email_address", false},
                   {"has_passport_data", false},
                   {"recovery_email_address_pattern", ""}},
                  Step::password(QStringLiteral("pet"))},
        StateCase{"PasswordWithoutHint",
                  {{"@type", "authorizationStateWaitPassword"}},
                  Step::password(QString())},
        StateCase{"Closing",
                  {{"@type", "authorizationStateClosing"}},
                  Step::unavailable(QStringLiteral("The Telegram session closed."))},
        StateCase{"Closed",
                  {{"@type", "authorizationStateClosed"}},
                  Step::unavailable(QStringLiteral("The Telegram session closed."))},
        StateCase{"EmailAddress",
                  {{"@type", "authorizationStateWaitEmailAddress"},
                   {"allow_apple_id", false},
                   {"allow_google_id", false}},
                  Step::unavailable(QStringLiteral("This sign-in step is not supported yet."))},
        StateCase{"EmailCode",
                  {{"@type", "authorizationStateWaitEmailCode"}},
                  Step::unavailable(QStringLiteral("This sign-in step is not supported yet."))},
        StateCase{"Registration",
                  {{"@type", "authorizationStateWaitRegistration"}},
                  Step::unavailable(QStringLiteral("This sign-in step is not supported yet."))},
        StateCase{"OtherDevice",
                  {{"@type", "authorizationStateWaitOtherDeviceConfirmation"},
                   {"link", "tg://login?token=x"}},
                  Step::unavailable(QStringLiteral("This sign-in step is not supported yet."))},
        StateCase{"PremiumPurchase",
                  {{"@type", "authorizationStateWaitPremiumPurchase"}},
                  Step::unavailable(QStringLiteral("This sign-in step is not supported yet."))},
        StateCase{"LoggingOut",
                  {{"@type", "authorizationStateLoggingOut"}},
                  Step::unavailable(QStringLiteral("This sign-in step is not supported yet."))},
        // Not a state this TDLib has: the step stays.
        StateCase{"UnknownState", {{"@type", "authorizationStateSomethingNew"}}, Step::starting()}),
    [](const testing::TestParamInfo<StateCase> &caseInfo) {
      // GoogleTest rejects names with spaces or punctuation and duplicates, so each row needs a
      // distinct plain word as its name.
      return std::string(caseInfo.param.name);
    });

TEST(TelegramSignIn, ClosingEndsAPendingConversationRequest) {
  SignInFixture f;
  // Leaves a conversation request waiting. Once TDLib has closed no answer can arrive, so the
  // session must clear the request itself or it would count as creating a conversation for ever.
  f.session.contactDirectory().beginConversation();
  f.session.handle(authorizationState("authorizationStateClosed"));
  EXPECT_EQ(f.session.state().conversationRequestID, std::nullopt);
  EXPECT_FALSE(f.session.creatingConversation());
}

// The parameters, field by field, with private folders and the database key from the keyring.
TEST(TelegramSignIn, ParametersCreatePrivateFoldersAndCarryTheDatabaseKey) {
  // Created before the session, so the folders are made under the temporary data home and not in
  // the user's own.
  testsupport::TempDataHome home;
  SignInFixture f;
  // A default-constructed QLocale copies the current default. That default is shared by the whole
  // process, so it is put back right after the one call that needs it and before an ASSERT could
  // leave the test.
  const QLocale savedLocale;
  QLocale::setDefault(QLocale::c());
  f.session.handle(authorizationState("authorizationStateWaitTdlibParameters"));
  QLocale::setDefault(savedLocale);

  // Built from the temporary folder by hand, so the path the session chooses is compared with an
  // independent value.
  const QString database = QDir(home.dir.path()).filePath("Quorvex5/TDLib");
  const QString files = QDir(database).filePath("Files");
  // Must stop here on failure, since the next line indexes the list.
  ASSERT_EQ(f.sent.size(), 1);
  EXPECT_EQ(f.sent[0], (SignInRequest{"setTdlibParameters",
                                      {{"@extra", "tdlib_parameters"},
                                       {"use_test_dc", false},
                                       {"database_directory", database},
                                       {"files_directory", files},
                                       {"database_encryption_key", signInKey},
                                       {"use_file_database", true},
                                       {"use_chat_info_database", true},
                                       {"use_message_database", true},
                                       {"use_secret_chats", true},
                                       {"api_id", 94575},
                                       {"api_hash", signInHash},
                                       {"system_language_code", "en"},
                                       {"device_model", "Linux"},
                                       {"system_version", QSysInfo::prettyProductName()},
                                       {"application_version", "Beta 2"}}}));
  // The comparison above only proves that the request matches this test; the schema tells whether
  // TDLib knows these fields.
  EXPECT_TRUE(TdlibSchema::shared().problems("setTdlibParameters", f.sent[0].fields).isEmpty());
  // In Qt's flags the hexadecimal digits stand for owner, user, group and others. The mask 0x0777
  // drops the owner digit, and 0x0700 then means full access for the user and none for group or
  // others.
  for (const QString &folder : {database, files})
    EXPECT_EQ(QFile::permissions(folder) & 0x0777, QFileDevice::Permissions(0x0700))
        << folder.toStdString();

  // The key is read once per session.
  f.session.handle(authorizationState("authorizationStateWaitTdlibParameters"));
  EXPECT_EQ(f.keyReads, 1);
  EXPECT_EQ(f.sent.size(), 2);
}

TEST(TelegramSignIn, ParametersWaitForCredentialsStorageAndKey) {
  // Without credentials nothing happens.
  {
    testsupport::TempDataHome home;
    SignInFixture f;
    // One missing credential is enough to hold the request back; the step stays at starting
    // instead of turning into an error.
    f.session.state().apiHash.reset();
    f.session.setStep(Step::starting());
    f.session.handle(authorizationState("authorizationStateWaitTdlibParameters"));
    EXPECT_TRUE(f.sent.isEmpty());
    EXPECT_EQ(f.session.step(), Step::starting());
  }
  // Storage that cannot be created: said, nothing sent, no sound.
  {
    QTemporaryDir dir;
    // A regular file stands where the data folder should be, so no folder can be created below it,
    // whatever rights the user running the test has.
    QFile blocker(dir.filePath("data"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    testsupport::TempDataHome home(blocker.fileName());
    SignInFixture f;
    f.session.handle(authorizationState("authorizationStateWaitTdlibParameters"));
    EXPECT_TRUE(f.sent.isEmpty());
    EXPECT_EQ(f.session.step().kind(), Step::Kind::unavailable);
    // Only the beginning is fixed, because the rest describes the actual failure and may differ
    // between systems.
    EXPECT_TRUE(f.session.step().reason().startsWith(
        QStringLiteral("Could not create Quorvex’s Telegram storage: ")))
        << f.session.step().reason().toStdString();
    EXPECT_TRUE(f.played.isEmpty());
  }
  // A key the keyring cannot give: never an unencrypted database.
  {
    testsupport::TempDataHome home;
    SignInFixture f;
    // No key but an explanation: that text becomes the reason of the step, and the request is held
    // back instead of going out with an empty key.
    f.key = {std::nullopt, QStringLiteral("The keyring is locked.")};
    f.session.handle(authorizationState("authorizationStateWaitTdlibParameters"));
    EXPECT_TRUE(f.sent.isEmpty());
    EXPECT_EQ(f.session.step(), Step::unavailable(QStringLiteral("The keyring is locked.")));
  }
}

// TDLib that never answers its parameters leaves starting after the bounded wait; an answer in
// time keeps its step, and a late one still moves the session on.
TEST(TelegramSignIn, StartingEndsAfterABoundedWaitForTheParametersAnswer) {
  testsupport::TempDataHome home;
  const Step timedOut = Step::unavailable(QString::fromUtf8(TelegramSignIn::startTimedOutText));
  // A lambda without a return value, so ASSERT can be used inside it; a failure there leaves the
  // lambda only, not the test.
  const auto startedFixture = [](SignInFixture &f) {
    // Set before the state is handled, so the wait that begins with the parameters request already
    // uses the short value.
    f.session.setStartWait(50);
    f.session.setStep(Step::starting());
    f.session.handle(authorizationState("authorizationStateWaitTdlibParameters"));
    ASSERT_EQ(f.sentTypes(), QStringList{"setTdlibParameters"});
  };
  // Two sessions with the same short wait: one is answered at once, the other gets no answer until
  // its wait is over.
  SignInFixture inTime, silent;
  startedFixture(inTime);
  startedFixture(silent);
  // Arrives while the wait is still running, so the later expiry must not overwrite this step.
  inTime.session.handle(authorizationState("authorizationStateWaitPhoneNumber"));

  ASSERT_TRUE(testsupport::waitUntil([&] { return silent.session.step() == timedOut; }));
  // Armed before the silent one's, so it has fired too.
  EXPECT_EQ(inTime.session.step(), Step::phoneNumber());

  // The timeout is not final: a session already reported as unavailable must still accept TDLib's
  // answer.
  silent.session.handle(authorizationState("authorizationStateWaitPhoneNumber"));
  EXPECT_EQ(silent.session.step(), Step::phoneNumber());
}

TEST(TelegramSignIn, SubmissionsClearTheLastErrorAndPassTheTextUnchanged) {
  SignInFixture f;
  // Puts an error in place before every call, so each of the three submissions has to clear it by
  // itself.
  const auto submit = [&f](const std::function<void()> &call) {
    f.session.setErrorMessage(QStringLiteral("PHONE_CODE_INVALID"));
    call();
    EXPECT_EQ(f.session.errorMessage(), std::nullopt);
  };
  // The surrounding spaces must reach the request; judging the text is left to TDLib.
  submit([&f] { f.session.signIn().submitPhoneNumber(QStringLiteral(" +1 555 0100 ")); });
  submit([&f] { f.session.signIn().submitVerificationCode(QStringLiteral("12345")); });
  submit([&f] { f.session.signIn().submitPassword(QStringLiteral(" secret ")); });
  EXPECT_EQ(f.sent,
            (QList<SignInRequest>{
                {"setAuthenticationPhoneNumber",
                 {{"phone_number", " +1 555 0100 "},
                  {"settings", QJsonObject{{"@type", "phoneNumberAuthenticationSettings"}}}}},
                {"checkAuthenticationCode", {{"code", "12345"}}},
                {"checkAuthenticationPassword", {{"password", " secret "}}}}));
  for (const SignInRequest &request : f.sent)
    EXPECT_TRUE(fitsTdlib(request.type, request.fields));
}

TEST(TelegramSignIn, ReadyAsksForChatsRosterAccountAndRecentStickers) {
  SignInFixture f;
  // An old error is planted here to show that reaching ready removes it.
  f.session.setErrorMessage(QStringLiteral("earlier"));
  f.session.handle(authorizationState("authorizationStateReady"));
  EXPECT_EQ(f.session.step(), Step::ready());
  EXPECT_EQ(f.session.errorMessage(), std::nullopt);
  EXPECT_EQ(f.played, QStringList{connectedSound});
  const QStringList types = f.sentTypes();
  // At least five, not exactly five: the checks below index up to the fifth request, and further
  // requests may follow.
  ASSERT_GE(types.size(), 5);
  // The order is part of the expectation: the main list is loaded before the archive, then the
  // contacts and the user's own account.
  EXPECT_EQ(types.mid(0, 4), (QStringList{"loadChats", "loadChats", "getContacts", "getMe"}));
  EXPECT_EQ(f.sent[0].fields.value("chat_list").toObject().value("@type"), "chatListMain");
  EXPECT_EQ(f.sent[1].fields.value("chat_list").toObject().value("@type"), "chatListArchive");
  // TDLib returns @extra unchanged with its answer, so this marker is how the answer to getMe can
  // be told apart from others.
  EXPECT_EQ(f.sent[3].fields.value("@extra").toObject(),
            (QJsonObject{{"purpose", "current_user"}}));
  EXPECT_EQ(types[4], QStringLiteral("getRecentStickers"));
  for (const SignInRequest &request : f.sent)
    EXPECT_TRUE(fitsTdlib(request.type, request.fields)) << request.type.toStdString();
}

// Everything after the phone number needs Telegram's servers: the whole road is driven through
// the scripted library, as the receive loop delivers it.
TEST(TelegramSignIn, ScriptedSignInRunsFromParametersToTheChatList) {
  testsupport::TempDataHome home;
  ScriptedTdjson tdlib;
  testsupport::TempPreferences preferences;
  QStringList played;
  SoundManager sounds{*preferences, [&played](const QString &name) { played << name; }};
  NotificationService notifications;
  // Built without a recording sender, so requests take the real path into the library loaded from
  // the folder set below.
  TelegramSession session;
  // Has to be set before the session starts, or the scripted library would not be the one it
  // loads.
  session.setLibraryFolder(ScriptedTdjson::folder());
  session.setAlertServices(&sounds, &notifications);
  session.setDatabaseKeySource([] { return TelegramDatabaseKeyResult{signInKey, {}}; });
  const auto sentTypes = [&tdlib] {
    QStringList types;
    for (const QJsonObject &request : tdlib.sentRequests())
      types << request.value("@type").toString();
    return types;
  };

  // Both updates are queued before the start, so the session finds them as soon as it begins to
  // receive.
  tdlib.queue(authorizationState("authorizationStateWaitTdlibParameters"));
  tdlib.queue(authorizationState("authorizationStateWaitPhoneNumber"));
  ASSERT_TRUE(startAndOpen(session, 94575, signInHash));
  EXPECT_EQ(session.step(), Step::phoneNumber());
  // The parameters state is answered by a request, while the phone number state only changes the
  // step, so exactly two requests have gone out by now.
  EXPECT_EQ(sentTypes(), (QStringList{"getOption", "setTdlibParameters"}));

  session.signIn().submitPhoneNumber(QStringLiteral("+15550100"));
  // Queued after the submission and delivered by drain(). An error answer keeps the step, so the
  // user can correct the number, and plays the failure sound once.
  tdlib.queue(QJsonObject{{"@type", "error"}, {"code", 400}, {"message", "PHONE_NUMBER_INVALID"}});
  session.drain();
  EXPECT_EQ(session.errorMessage(), QStringLiteral("PHONE_NUMBER_INVALID"));
  EXPECT_EQ(session.step(), Step::phoneNumber());
  EXPECT_EQ(played, QStringList{failureSoundName});

  // The second attempt goes straight to the password without a code step: the session follows the
  // states TDLib announces and assumes no fixed order.
  session.signIn().submitPhoneNumber(QStringLiteral("+15550101"));
  tdlib.queue(authorizationState(
      QJsonObject{{"@type", "authorizationStateWaitPassword"}, {"password_hint", "pet"}}));
  session.drain();
  EXPECT_EQ(session.step(), Step::password(QStringLiteral("pet")));

  session.signIn().submitPassword(QStringLiteral("secret"));
  tdlib.queue(authorizationState("authorizationStateReady"));
  // Ready and the first chat arrive in the same drain, so the chat must be taken in right after
  // the step changes. The order is a string because TDLib writes 64-bit integers that way in JSON.
  tdlib.queue(schemaChecked(
      {{"@type", "updateNewChat"},
       {"chat", QJsonObject{{"@type", "chat"},
                            {"id", 42},
                            {"type", QJsonObject{{"@type", "chatTypePrivate"}, {"user_id", 42}}},
                            {"title", "Ada"},
                            {"positions", QJsonArray{QJsonObject{
                                              {"@type", "chatPosition"},
                                              {"list", QJsonObject{{"@type", "chatListMain"}}},
                                              {"order", "9000"},
                                              {"is_pinned", false}}}}}}}));
  session.drain();
  EXPECT_EQ(session.step(), Step::ready());
  // Stops on an empty list, since first() needs at least one chat.
  ASSERT_EQ(session.chats().size(), 1);
  EXPECT_EQ(session.chats().first().title, QStringLiteral("Ada"));
  EXPECT_TRUE(sentTypes().contains("getMe"));
}

// The real TDLib, offline: from a first start in an empty data folder to the phone-number step,
// with the database in private folders and encrypted with the session's key.
TEST(TelegramSignInRealTdlib, FirstStartReachesThePhoneNumberStepAndCloses) {
  testsupport::TempDataHome home;
  testsupport::TempPreferences preferences;
  SoundManager sounds{*preferences, [](const QString &) {}};
  NotificationService notifications;
  // The key is copied into the inner lambda, because the session may ask for it after this helper
  // has returned.
  const auto startSession = [&](TelegramSession &session, const QString &key) {
    session.setAlertServices(&sounds, &notifications);
    session.setDatabaseKeySource([key] { return TelegramDatabaseKeyResult{key, {}}; });
    session.setReceiveInterval(10);
    session.start(94575, signInHash);
  };
  {
    // Lives in its own block so that it is gone before another session opens the same database,
    // which TDLib allows one client at a time.
    TelegramSession session;
    startSession(session, signInKey);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return session.step() == Step::phoneNumber(); }, 30000))
        << session.step().reason().toStdString();
    const QString database = AppPaths::tdlibDatabase();
    EXPECT_TRUE(database.startsWith(home.dir.path()));
    // Proves that reaching the step really left a database behind; the second half of the test
    // would otherwise have nothing to open.
    EXPECT_TRUE(TelegramStartupPolicy::hasDatabase(database));
    EXPECT_EQ(QFile::permissions(database) & 0x0777, QFileDevice::Permissions(0x0700));

    // Closes through TDLib and waits for the closed state, so the files are finished and released
    // before the next session starts.
    session.send(QStringLiteral("close"), {});
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
          return session.step() ==
                 Step::unavailable(QStringLiteral("The Telegram session closed."));
        },
        30000));
  }

  // The database is encrypted with that key: another key cannot open it. TDLib says so in its
  // answer to the parameters (and may then abort the other requests and close).
  TelegramSession other;
  QList<Step> steps;
  // Every step is recorded, because the refusal may be replaced quickly by the closing that
  // follows it; looking only at the current step could miss it.
  QObject::connect(&other, &TelegramSession::stepChanged, [&] { steps.append(other.step()); });
  // The same length as the first key but other bytes, so it is well-formed and is refused only
  // because it does not fit this database.
  startSession(other, QString::fromLatin1(QByteArray(32, '\x33').toBase64()));
  const Step refused =
      Step::unavailableUntilSignInAgain(QString::fromUtf8(TelegramSignIn::wrongKeyText));
  // Also ends on the phone number step, so a database that opens with the wrong key fails at once
  // instead of after the full wait.
  EXPECT_TRUE(testsupport::waitUntil(
      [&] { return steps.contains(refused) || steps.contains(Step::phoneNumber()); }, 30000));
  EXPECT_TRUE(steps.contains(refused));
  EXPECT_FALSE(steps.contains(Step::phoneNumber()));

  // Signing in again puts that database aside and starts a fresh one with the key at hand.
  other.signIn().signInAgain();
  // The key source still returns the second key, so reaching this step shows that a new database
  // was created with it.
  EXPECT_TRUE(testsupport::waitUntil([&] { return other.step() == Step::phoneNumber(); }, 30000))
      << other.step().reason().toStdString();
  // Looks beside the new database: exactly one folder was set aside, so the old data was renamed
  // and not deleted.
  EXPECT_EQ(QDir(AppPaths::tdlibDatabase() + "/..")
                .entryList({QStringLiteral("TDLib.old-*")}, QDir::Dirs)
                .size(),
            1);
}

namespace {

// Every file under folder with its contents, to tell that a database was left as it was.
QMap<QString, QByteArray> folderContents(const QString &folder) {
  // Keyed by path relative to the folder and sorted by QMap, so two copies compare equal wherever
  // they lie and in whatever order the files are listed.
  QMap<QString, QByteArray> contents;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    // A file that cannot be opened is still entered, with a fixed marker, so its presence or
    // absence shows in the comparison.
    contents.insert(QDir(folder).relativeFilePath(file.fileName()),
                    file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable"));
  }
  return contents;
}

} // namespace

// The keyring lost the key of an existing database: no key is made for it (that would lock
// the user out for good); the card says so and signing in again keeps the old database aside.
// The key from the system keyring: the parameters wait for the keyring's answer while the
// session stays in starting, and a session that goes away first drops the late answer.
TEST(TelegramSignIn, TheParametersWaitForTheKeyringAndAGoneSessionDropsItsAnswer) {
  testsupport::TempDataHome home;
  ScriptedTdjson tdlib;
  testsupport::TempPreferences preferences;
  SoundManager sounds{*preferences, [](const QString &) {}};
  NotificationService notifications;
  // A service name of its own keeps this test's key apart from other entries in the keyring.
  const SecretStore keyring(keyringitems::uniqueService());
  // Finds the parameters among all requests the library received; an empty object means they have
  // not been sent yet.
  const auto parameters = [&tdlib] {
    for (const QJsonObject &request : tdlib.sentRequests()) {
      if (request.value("@type") == "setTdlibParameters")
        return request;
    }
    return QJsonObject();
  };
  // Checks directly after start(), before the test waits for anything: the keyring's answer is
  // still outstanding, so no parameters may have gone out.
  const auto start = [&](TelegramSession &session) {
    session.setLibraryFolder(ScriptedTdjson::folder());
    session.setAlertServices(&sounds, &notifications);
    session.setDatabaseKeyring(keyring);
    tdlib.queue(authorizationState("authorizationStateWaitTdlibParameters"));
    session.start(94575, signInHash);
    EXPECT_EQ(session.step(), Step::starting());
    EXPECT_TRUE(parameters().isEmpty());
  };
  {
    // Held by pointer so it can be destroyed at a chosen moment, with the keyring's answer still
    // on its way. The late answer must not touch the destroyed session or send anything in its
    // name.
    auto gone = std::make_unique<TelegramSession>();
    start(*gone);
    gone.reset();
  }
  TelegramSession session;
  start(session);
  ASSERT_TRUE(testsupport::waitUntil([&] { return !parameters().isEmpty(); }, 30000))
      << session.step().reason().toStdString() << tdlib.sentTexts().join(' ').toStdString();
  // The script holds no further state, so sending the parameters must not move the step by itself.
  EXPECT_EQ(session.step(), Step::starting());
  // Read back from the keyring independently. The stored secret, the key in the request and the
  // key in the session's state must be the same text, or a later start could not open the
  // database.
  const std::optional<QByteArray> stored =
      keyring.read(QLatin1String(TDLibDatabaseKey::account)).secret;
  ASSERT_TRUE(stored);
  EXPECT_EQ(parameters().value("database_encryption_key").toString(), QString::fromLatin1(*stored));
  EXPECT_EQ(session.state().databaseKey, QString::fromLatin1(*stored));
}

TEST(TelegramSignInRealTdlib, ALostKeyKeepsTheDatabaseUntilTheUserSignsInAgain) {
  testsupport::TempDataHome home;
  testsupport::TempPreferences preferences;
  SoundManager sounds{*preferences, [](const QString &) {}};
  NotificationService notifications;
  const SecretStore keyring(keyringitems::uniqueService());
  const QString account = QLatin1String(TDLibDatabaseKey::account);
  const auto startSession = [&](TelegramSession &session) {
    session.setAlertServices(&sounds, &notifications);
    session.setDatabaseKeyring(keyring);
    session.setReceiveInterval(10);
    session.start(94575, signInHash);
  };
  // Asked for only after the temporary data home exists, so the path points into it.
  const QString database = AppPaths::tdlibDatabase();
  {
    // The first session creates both the key and the database, and its block ends before the files
    // are read for comparison.
    TelegramSession first;
    startSession(first);
    ASSERT_TRUE(testsupport::waitUntil([&] { return first.step() == Step::phoneNumber(); }, 30000))
        << first.step().reason().toStdString();
  }
  const std::optional<QByteArray> firstKey = keyring.read(account).secret;
  ASSERT_TRUE(firstKey);
  const QMap<QString, QByteArray> firstDatabase = folderContents(database);
  // The log file TDLib keeps its data in. Requiring it here prevents a comparison of two empty
  // folders, which would always be equal.
  ASSERT_TRUE(firstDatabase.contains(QStringLiteral("td.binlog")));
  // Removes the key alone, which leaves a database without the key that belongs to it.
  ASSERT_TRUE(keyring.remove(account).removed);

  TelegramSession session;
  // The card is attached before the start, so the message and the button are tested on the path a
  // user would take.
  TelegramLoginView card(session);
  card.show();
  startSession(session);
  // Waits for the kind only; the exact step is compared afterwards, so a different reason fails
  // with both values printed instead of a timeout.
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return session.step().kind() == Step::Kind::unavailable; }, 30000));
  EXPECT_EQ(session.step(),
            Step::unavailableUntilSignInAgain(QString::fromUtf8(TDLibDatabaseKey::missingKeyText)));
  EXPECT_EQ(card.unavailableLabel()->text(), QString::fromUtf8(TDLibDatabaseKey::missingKeyText));
  // The keyring must still be empty: a new key stored here would not fit the old database.
  EXPECT_EQ(keyring.read(account).secret, std::nullopt);
  // Same files and same bytes, so the failed start did not write to the database.
  EXPECT_EQ(folderContents(database), firstDatabase);

  ASSERT_TRUE(card.signInAgainButton()->isVisible());
  // From here the user has agreed to a new start: the old folder is set aside, a new key is made
  // and a new database is created with it.
  QTest::mouseClick(card.signInAgainButton(), Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil([&] { return session.step() == Step::phoneNumber(); }, 30000))
      << session.step().reason().toStdString();
  EXPECT_FALSE(card.signInAgainButton()->isVisible());
  const QStringList kept =
      QDir(database + "/..").entryList({QStringLiteral("TDLib.old-*")}, QDir::Dirs);
  // Stops on any other count, since the next line uses the first entry.
  ASSERT_EQ(kept.size(), 1);
  // The relative paths make the renamed folder comparable with the earlier snapshot; equality
  // means it was moved whole.
  EXPECT_EQ(folderContents(QDir(database + "/..").filePath(kept.first())), firstDatabase);
  EXPECT_TRUE(TelegramStartupPolicy::hasDatabase(database));
  const std::optional<QByteArray> freshKey = keyring.read(account).secret;
  ASSERT_TRUE(freshKey);
  // The new database gets a key of its own and does not bring the first one back.
  EXPECT_NE(freshKey, firstKey);
  EXPECT_EQ(session.state().databaseKey, QString::fromLatin1(*freshKey));
}

TEST(TelegramSignInRealTdlib, AnApiIdTdlibRefusesMakesTelegramUnavailableWithItsText) {
  testsupport::TempDataHome home;
  testsupport::TempPreferences preferences;
  QStringList played;
  SoundManager sounds{*preferences, [&played](const QString &name) { played << name; }};
  NotificationService notifications;
  TelegramSession session;
  session.setAlertServices(&sounds, &notifications);
  session.setDatabaseKeySource([] { return TelegramDatabaseKeyResult{signInKey, {}}; });
  session.setReceiveInterval(10);
  session.setCloseWait(2000);
  // Zero is an id TDLib refuses by itself, so this failure needs no network.
  session.start(0, signInHash);
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return session.step().kind() == Step::Kind::unavailable; }, 30000));
  // TDLib's own wording is passed on unchanged, both as the error message and as the reason of the
  // step.
  EXPECT_EQ(
      session.errorMessage(),
      QStringLiteral("Valid api_id must be provided. Can be obtained at https://my.telegram.org"));
  EXPECT_EQ(session.step(), Step::unavailable(*session.errorMessage()));
  // Comparing the whole list shows that the failure sounded exactly once, although both the error
  // and the step were set.
  EXPECT_EQ(played, QStringList{failureSoundName});
}

// Without a stand-in the key comes from the system keyring (made there on first use).
TEST(TelegramSignInRealTdlib, TheSystemKeyringHoldsTheDatabaseKey) {
  testsupport::TempDataHome home;
  testsupport::TempPreferences preferences;
  SoundManager sounds{*preferences, [](const QString &) {}};
  NotificationService notifications;
  // No key source and no keyring is set on this session, so it uses the default one; the store
  // read below is default-constructed to match.
  TelegramSession session;
  session.setAlertServices(&sounds, &notifications);
  session.setReceiveInterval(10);
  session.start(94575, signInHash);
  ASSERT_TRUE(testsupport::waitUntil([&] { return session.step() == Step::phoneNumber(); }, 30000))
      << session.step().reason().toStdString();
  const SecretStore::ReadResult stored = SecretStore().read(TDLibDatabaseKey::account);
  ASSERT_TRUE(stored.secret);
  EXPECT_EQ(session.state().databaseKey, QString::fromLatin1(*stored.secret));
  // The secret is kept as base64 text, so its length has to be checked after decoding: 32 bytes,
  // for instance, take 44 characters of text.
  EXPECT_EQ(QByteArray::fromBase64(*stored.secret).size(), TDLibDatabaseKey::keyBytes);
}

// The real TDLib, offline: a second process on a data folder whose database the first one
// holds is told so after the bounded wait instead of staying in starting.
TEST(TelegramSignInRealTdlib, ASecondProcessOnTheSameDataFolderLeavesStarting) {
  testsupport::TempPreferences preferences;
  SoundManager sounds{*preferences, [](const QString &) {}};
  NotificationService notifications;
  const auto startSession = [&](TelegramSession &session) {
    session.setAlertServices(&sounds, &notifications);
    session.setDatabaseKeySource([] { return TelegramDatabaseKeyResult{signInKey, {}}; });
    session.setReceiveInterval(10);
    session.start(94575, signInHash);
  };
  // The same test body plays two parts. The parent run holds the database, and the run with this
  // variable set is the child that finds it taken.
  if (qEnvironmentVariableIsSet("QUORVEX_TEST_CHILD")) {
    TelegramSession second;
    // Shorter than the 30000 allowed below, so the session's own limit ends the wait and not the
    // test's.
    second.setStartWait(3000);
    QList<Step> steps;
    // Connected before the start, so even a brief appearance of the phone number step would be
    // recorded.
    QObject::connect(&second, &TelegramSession::stepChanged, [&] { steps.append(second.step()); });
    startSession(second);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return second.step().kind() == Step::Kind::unavailable; }, 30000));
    EXPECT_EQ(second.step(),
              Step::unavailable(QString::fromUtf8(TelegramSignIn::startTimedOutText)));
    EXPECT_FALSE(steps.contains(Step::phoneNumber()));
    // TDLib cannot close a client that still waits for the database: the session gives up on
    // it, and the child still leaves the ordinary way, through exit().
    return;
  }
  // Created only after the child's branch. A child with its own temporary folder would find no
  // database in use and would reach the phone number step.
  testsupport::TempDataHome home;
  TelegramSession first;
  startSession(first);
  // The first session must already hold the database before the child is launched, or either of
  // the two could win it.
  ASSERT_TRUE(testsupport::waitUntil([&] { return first.step() == Step::phoneNumber(); }, 30000))
      << first.step().reason().toStdString();
  // The name must match this test exactly, since the child selects it by that name; renaming the
  // test means changing it here too. The data folder is handed over through the environment.
  EXPECT_TRUE(testsupport::exitsCleanlyInChild(
      QStringLiteral("TelegramSignInRealTdlib.ASecondProcessOnTheSameDataFolderLeavesStarting"),
      {{"XDG_DATA_HOME", home.dir.path()}}));
  // The refused second process must leave the first session where it was.
  EXPECT_EQ(first.step(), Step::phoneNumber());
}
