#pragma once

#include <QJsonObject>
#include <QString>
#include <functional>
#include <memory>

class TDLibDatabaseKey;
class TelegramChatList;
class TelegramContacts;
class TelegramSession;
class TelegramStickers;
struct TelegramDatabaseKeyResult;
struct TelegramSessionState;

// The session's side of TDLib's sign-in: the parameters TDLib waits for, the three inputs the
// sign-in card hands over, and what each authorization state TDLib announces means for the
// session's step. Once signed in, the chats, the roster, the account's own user and the recent
// stickers are asked for. The key of TDLib's encrypted database is looked up here too.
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

  // Once signed in, asks chatList for the chats, contacts for the roster and stickers for the
  // recent stickers; closing cancels a new conversation in contacts.
  TelegramSignIn(TelegramSession &session, TelegramSessionState &state, TelegramChatList &chatList,
                 TelegramContacts &contacts, TelegramStickers &stickers);
  ~TelegramSignIn();

  // The sign-in card's submissions: each clears errorMessage and hands the text to TDLib
  // unchanged; a refusal comes back as errorMessage.
  void submitPhoneNumber(const QString &phoneNumber);
  void submitVerificationCode(const QString &code);
  void submitPassword(const QString &password);
  // Offered when the database on disk cannot be opened (its key is missing or wrong): moves the
  // database folder aside, kept as it is, and goes on with a fresh database, whose sign-in
  // starts at the phone number. Does nothing at any other step.
  void signInAgain();
  // Hands the key of TDLib's encrypted database to useKey, at once when it is known (or comes
  // from the state's key source), else once the keyring answers; a later request replaces one
  // still waiting. Without a key (the keyring cannot give or keep one) the step becomes
  // unavailable with the reason and useKey never runs: the database is never left unencrypted.
  // A key is made only while no database exists.
  using DatabaseKeyUse = std::function<void(const QString &key)>;
  void requestDatabaseKey(bool databaseExists, DatabaseKeyUse useKey);
  // Drops a keyring lookup still waiting (the session is shutting down).
  void cancelDatabaseKeyLookup();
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
  void acceptDatabaseKey(const TelegramDatabaseKeyResult &result, const DatabaseKeyUse &useKey);

  TelegramSession &session_;
  TelegramSessionState &state_;
  TelegramChatList &chatList_;
  TelegramContacts &contacts_;
  TelegramStickers &stickers_;
  // The keyring lookup of the database key while it is waiting.
  std::unique_ptr<TDLibDatabaseKey> databaseKeyLookup_;
};
