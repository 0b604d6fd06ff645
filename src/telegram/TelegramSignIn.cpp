/*
 * Drives the Telegram session through TDLib's authorization: each announced state is looked up in
 * a table and becomes a new session step, a request to TDLib, or both. The parameters take the
 * longest path: the folders are created, the database key is obtained, the request is sent, and a
 * timer then limits the wait. A key once obtained stays in the shared session state and is reused
 * until signing in again drops it. The submissions leave the step alone, because only TDLib's next
 * state shows whether an input was accepted.
 */
#include "telegram/TelegramSignIn.h"

#include "core/SoundManager.h"
#include "platform/AppPaths.h"
#include "telegram/TDLibDatabaseKey.h"
#include "telegram/TdlibValues.h"
#include "telegram/TelegramChatList.h"
#include "telegram/TelegramContacts.h"
#include "telegram/TelegramSession.h"
#include "telegram/TelegramStartupPolicy.h"
#include "telegram/TelegramStickers.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSysInfo>
#include <QTimer>

namespace {

const QString signInExtraKey = QStringLiteral("@extra");
const QString signInFilesFolder = QStringLiteral("Files");

enum class SignInAction {
  sendParameters,
  askPhoneNumber,
  askCode,
  askPassword,
  becomeReady,
  close,
  unsupported
};

// What each authorization state asks of the session. States that need input this app cannot
// give yet (an e-mail address, a registration, another device's confirmation, a purchase) and
// logging out say so instead of leaving the card asking again for what it already took.
const QHash<QString, SignInAction> &signInActions() {
  // Built once, on the first call. Callers get a reference to the same table, so an iterator from
  // constFind on one call may be compared with constEnd from another.
  static const QHash<QString, SignInAction> actions{
      {QStringLiteral("authorizationStateWaitTdlibParameters"), SignInAction::sendParameters},
      {QStringLiteral("authorizationStateWaitPhoneNumber"), SignInAction::askPhoneNumber},
      {QStringLiteral("authorizationStateWaitCode"), SignInAction::askCode},
      {QStringLiteral("authorizationStateWaitPassword"), SignInAction::askPassword},
      {QStringLiteral("authorizationStateReady"), SignInAction::becomeReady},
      {QStringLiteral("authorizationStateClosing"), SignInAction::close},
      {QStringLiteral("authorizationStateClosed"), SignInAction::close},
      {QStringLiteral("authorizationStateWaitEmailAddress"), SignInAction::unsupported},
      {QStringLiteral("authorizationStateWaitEmailCode"), SignInAction::unsupported},
      {QStringLiteral("authorizationStateWaitRegistration"), SignInAction::unsupported},
      {QStringLiteral("authorizationStateWaitOtherDeviceConfirmation"), SignInAction::unsupported},
      {QStringLiteral("authorizationStateWaitPremiumPurchase"), SignInAction::unsupported},
      {QStringLiteral("authorizationStateLoggingOut"), SignInAction::unsupported},
  };
  return actions;
}

} // namespace

TelegramSignIn::TelegramSignIn(TelegramSession &session, TelegramSessionState &state,
                               TelegramChatList &chatList, TelegramContacts &contacts,
                               TelegramStickers &stickers)
    : session_(session), state_(state), chatList_(chatList), contacts_(contacts),
      stickers_(stickers) {}

// Defined here because the destructor of databaseKeyLookup_ needs the complete TDLibDatabaseKey,
// which the header only declares.
TelegramSignIn::~TelegramSignIn() = default;

void TelegramSignIn::submitPhoneNumber(const QString &phoneNumber) {
  // Clears the message of the previous attempt first, so that an error shown afterwards belongs to
  // this submission.
  session_.setErrorMessage(std::nullopt);
  session_.send(
      QStringLiteral("setAuthenticationPhoneNumber"),
      {{QStringLiteral("phone_number"), phoneNumber},
       {QStringLiteral("settings"),
        QJsonObject{{TdlibValues::typeKey, QStringLiteral("phoneNumberAuthenticationSettings")}}}});
}

void TelegramSignIn::submitVerificationCode(const QString &code) {
  session_.setErrorMessage(std::nullopt);
  session_.send(QStringLiteral("checkAuthenticationCode"), {{QStringLiteral("code"), code}});
}

void TelegramSignIn::submitPassword(const QString &password) {
  session_.setErrorMessage(std::nullopt);
  session_.send(QStringLiteral("checkAuthenticationPassword"),
                {{QStringLiteral("password"), password}});
}

void TelegramSignIn::handleAuthorizationState(const QJsonObject &update) {
  const auto state = TdlibValues::object(update.value(QStringLiteral("authorization_state")));
  if (!state)
    return;
  const auto action = signInActions().constFind(TdlibValues::typeOf(*state));
  // A state that is not in the table leaves the current step untouched.
  if (action == signInActions().constEnd())
    return;
  using Step = TelegramSession::Step;
  switch (action.value()) {
  case SignInAction::sendParameters:
    submitTDLibParameters();
    break;
  case SignInAction::askPhoneNumber:
    session_.setStep(Step::phoneNumber());
    break;
  case SignInAction::askCode:
    session_.setStep(Step::verificationCode());
    break;
  case SignInAction::askPassword:
    // A missing hint becomes an empty one, so the password is asked for either way.
    session_.setStep(Step::password(
        TdlibValues::text(state->value(QStringLiteral("password_hint"))).value_or(QString())));
    break;
  case SignInAction::becomeReady:
    becomeReady();
    break;
  case SignInAction::close:
    close();
    break;
  case SignInAction::unsupported:
    session_.setStep(Step::unavailable(QString::fromUtf8(unsupportedStepText)));
    break;
  }
}

QString TelegramSignIn::systemLanguageCode() {
  const QLocale::Language language = QLocale().language();
  // These two stand for no particular language, so there is no code to derive from them.
  if (language == QLocale::C || language == QLocale::AnyLanguage)
    return QStringLiteral("en");
  // Only the language is kept, not the territory: a de_AT locale gives "de".
  const QString code = QLocale::languageToCode(language);
  return code.isEmpty() ? QStringLiteral("en") : code;
}

// Prepares everything the parameters depend on, then leaves the sending to the callback, which
// runs at once for a known key or later when the keyring answers. Without an API id and hash
// nothing is sent and the step stays as it is.
void TelegramSignIn::submitTDLibParameters() {
  TelegramSessionState &state = state_;
  if (!state.apiID || !state.apiHash)
    return;
  // The database holds the account's authorization key: only the user may enter its folders.
  const QString database = AppPaths::tdlibDatabase();
  const QString files = QDir(database).filePath(signInFilesFolder);
  // ensureFolder returns an error text, or nothing on success. The files folder lies inside the
  // database folder, so it comes second and is not tried once the first has failed.
  std::optional<QString> failure = AppPaths::ensureFolder(database);
  if (!failure)
    failure = AppPaths::ensureFolder(files);
  if (failure) {
    session_.setStep(
        TelegramSession::Step::unavailable(QString::fromUtf8(storageErrorPrefix) + *failure));
    return;
  }
  // This object holds the lookup: the answer never outlives it.
  requestDatabaseKey(
      TelegramStartupPolicy::hasDatabase(database),
      [this, database, files](const QString &key) { sendTDLibParameters(database, files, key); });
}

void TelegramSignIn::sendTDLibParameters(const QString &database, const QString &files,
                                         const QString &key) {
  // Both API values are dereferenced without a check here; submitTDLibParameters has tested them
  // before it asks for the key.
  const TelegramSessionState &state = state_;
  session_.send(QStringLiteral("setTdlibParameters"),
                {{signInExtraKey, parametersTag},
                 {QStringLiteral("use_test_dc"), false},
                 {QStringLiteral("database_directory"), database},
                 {QStringLiteral("files_directory"), files},
                 {QStringLiteral("database_encryption_key"), key},
                 {QStringLiteral("use_file_database"), true},
                 {QStringLiteral("use_chat_info_database"), true},
                 {QStringLiteral("use_message_database"), true},
                 {QStringLiteral("use_secret_chats"), true},
                 {QStringLiteral("api_id"), *state.apiID},
                 {QStringLiteral("api_hash"), *state.apiHash},
                 {QStringLiteral("system_language_code"), systemLanguageCode()},
                 {QStringLiteral("device_model"), QString::fromLatin1(deviceModel)},
                 {QStringLiteral("system_version"), QSysInfo::prettyProductName()},
                 {QStringLiteral("application_version"), QString::fromLatin1(applicationVersion)}});
  // The wait is counted from the sending of the parameters, so time spent on the keyring does not
  // use it up.
  limitStartingWait();
}

// TDLib answers the parameters once it holds its database; while another process holds it
// (a second copy on the same data folder), TDLib waits without a word for as long as that
// process runs. A later answer still moves the session on.
void TelegramSignIn::limitStartingWait() {
  TelegramSession *session = &session_;
  // The session is the timer's context object, so the callback is dropped if the session is
  // destroyed first. The lambda captures the session and not this object for the same reason.
  QTimer::singleShot(session->startWait(), session, [session] {
    // Only a session that is still starting is given up. If TDLib has already asked for the phone
    // number, for example, the step differs and the timer does nothing.
    if (session->step() == TelegramSession::Step::starting())
      session->setStep(TelegramSession::Step::unavailable(QString::fromUtf8(startTimedOutText)));
  });
}

void TelegramSignIn::signInAgain() {
  if (!session_.step().offersSignInAgain())
    return;
  // TDLib still waits for its parameters: it opens nothing until they are accepted.
  const QString database = AppPaths::tdlibDatabase();
  // The time in the name has a resolution of one second, so two moves within the same second would
  // give the same name; the check below catches that.
  const QString kept = database + QLatin1String(keptDatabaseSuffix) +
                       QDateTime::currentDateTime().toString(QLatin1String(keptDatabaseTimeFormat));
  // A database folder that does not exist needs no move, and the sign-in goes on. If the target
  // name is taken, the rename is not even tried. Either failure keeps the offer to sign in again,
  // so the user can retry.
  if (QFileInfo::exists(database) && (QFileInfo::exists(kept) || !QDir().rename(database, kept))) {
    session_.setStep(TelegramSession::Step::unavailableUntilSignInAgain(
        QString::fromUtf8(moveAsideErrorText).arg(kept)));
    return;
  }
  // The remembered key belongs to the folder just moved aside. Left in place, requestDatabaseKey
  // would hand it out again without a new lookup.
  state_.databaseKey.reset();
  session_.setErrorMessage(std::nullopt);
  // Must come before the parameters are submitted: a folder or key failure can set the unavailable
  // step during that call, and setting this one afterwards would hide it. The start timer also
  // acts only on this step.
  session_.setStep(TelegramSession::Step::starting());
  submitTDLibParameters();
}

void TelegramSignIn::refuseParameters(const QString &text) {
  // The whole text has to match TDLib's message exactly. Any other refusal is shown both as the
  // error message and as the reason, without the offer to sign in again.
  if (text == QLatin1String(tdlibWrongKeyMessage)) {
    session_.setStep(
        TelegramSession::Step::unavailableUntilSignInAgain(QString::fromUtf8(wrongKeyText)));
    return;
  }
  session_.setErrorMessage(text);
  session_.setStep(TelegramSession::Step::unavailable(text));
}

void TelegramSignIn::becomeReady() {
  // The step changes before anything is requested, since loadStickers turns a session that is not
  // ready away with an error.
  session_.setStep(TelegramSession::Step::ready());
  session_.setErrorMessage(std::nullopt);
  session_.sounds().play(QuorvexSoundEvent::connected);
  chatList_.requestChats();
  contacts_.refreshContacts();
  // The purpose travels in "@extra", which TDLib returns with its answer, so this user object can
  // be told from others.
  session_.send(QStringLiteral("getMe"),
                {{signInExtraKey, QJsonObject{{QStringLiteral("purpose"), currentUserPurpose}}}});
  // An empty query makes this a request by source, and "recent" sends only the recent stickers
  // request, not those for the sets.
  stickers_.loadStickers(QString(), QStringLiteral("recent"));
}

// Runs for the closing state and again for the closed one; the second run sets the same step.
void TelegramSignIn::close() {
  contacts_.cancelConversation();
  session_.setStep(TelegramSession::Step::unavailable(QString::fromLatin1(closedText)));
}

void TelegramSignIn::requestDatabaseKey(bool databaseExists, DatabaseKeyUse useKey) {
  // A lookup still waiting is dropped first, whichever way the key is then found, so that only the
  // latest request is answered.
  databaseKeyLookup_.reset();
  if (state_.databaseKey) {
    useKey(*state_.databaseKey);
    return;
  }
  if (state_.databaseKeySource) {
    // A key from the source takes the same path as one from the keyring: it is remembered on
    // success, and a failure sets the step.
    acceptDatabaseKey(state_.databaseKeySource(), useKey);
    return;
  }
  databaseKeyLookup_ = std::make_unique<TDLibDatabaseKey>(
      state_.databaseKeyring, databaseExists,
      [this, useKey = std::move(useKey)](const TelegramDatabaseKeyResult &result) {
        databaseKeyLookup_.reset();
        acceptDatabaseKey(result, useKey);
      });
}

void TelegramSignIn::cancelDatabaseKeyLookup() {
  databaseKeyLookup_.reset();
}

void TelegramSignIn::acceptDatabaseKey(const TelegramDatabaseKeyResult &result,
                                       const DatabaseKeyUse &useKey) {
  using Step = TelegramSessionStep;
  // Nothing is remembered on failure, so a later request starts a new lookup instead of repeating
  // this result.
  if (!result.key) {
    session_.setStep(result.offersSignInAgain ? Step::unavailableUntilSignInAgain(result.error)
                                              : Step::unavailable(result.error));
    return;
  }
  // Remembered before it is used, so the next request in this run is answered without the source
  // or the keyring.
  state_.databaseKey = result.key;
  useKey(*result.key);
}
