#pragma once

#include <QJsonObject>
#include <QString>

class TelegramSession;

// The session's side of TDLib's sign-in: the parameters TDLib waits for, the three inputs the
// sign-in card hands over, and what each authorization state TDLib announces means for the
// session's step. Once signed in, the chats, the roster, the account's own user and the recent
// stickers are asked for.
class TelegramSignIn {
public:
  // "@extra" of the parameters request, so that their refusal can be told apart.
  static inline const QString parametersTag = QStringLiteral("tdlib_parameters");
  // "@extra" purpose of "getMe".
  static inline const QString currentUserPurpose = QStringLiteral("current_user");

  static constexpr auto closedText = "The Telegram session closed.";
  static constexpr auto unsupportedStepText = "This sign-in step is not supported yet.";
  static constexpr auto storageErrorPrefix = "Could not create Quorvex’s Telegram storage: ";
  // TDLib's answer to parameters whose key does not open the database, and what the user reads.
  static constexpr auto tdlibWrongKeyMessage = "Wrong database encryption key";
  static constexpr auto wrongKeyText =
      "The key in the system keyring does not open the Telegram database on this computer. Sign "
      "in again to start a new database; the old one is kept.";
  // Where signing in again keeps the old database: beside it, "<folder>.old-<time>".
  static constexpr auto keptDatabaseSuffix = ".old-";
  static constexpr auto keptDatabaseTimeFormat = "yyyyMMdd-HHmmss";
  static constexpr auto moveAsideErrorText = "Could not move the old Telegram database to “%1”.";
  static constexpr auto startTimedOutText =
      "Telegram did not finish starting. Another copy of Quorvex may be using the same Telegram "
      "data; quit it and open Quorvex again.";
  // Sent to TDLib as the device and application the session runs on.
  static constexpr auto deviceModel = "Linux";
  static constexpr auto applicationVersion = "Beta 2";

  explicit TelegramSignIn(TelegramSession &session) : session_(session) {}

  void submitPhoneNumber(const QString &phoneNumber);
  void submitVerificationCode(const QString &code);
  void submitPassword(const QString &password);
  // See TelegramSession::signInAgain.
  void signInAgain();
  // TDLib refused the parameters with text: Telegram is unavailable, with a way out when the
  // key does not open the database.
  void refuseParameters(const QString &text);
  // Every "updateAuthorizationState"; one without a state type is ignored.
  void handleAuthorizationState(const QJsonObject &update);

  // The current locale's language code; "en" for a locale without one.
  static QString systemLanguageCode();

private:
  // Asks the session for the database key; the parameters follow once it is known.
  void submitTDLibParameters();
  void sendTDLibParameters(const QString &database, const QString &files, const QString &key);
  void limitStartingWait();
  void becomeReady();
  void close();

  TelegramSession &session_;
};
