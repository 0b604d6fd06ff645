#pragma once

#include "platform/SecretStore.h"
#include "telegram/TelegramSessionState.h"

// The key that encrypts TDLib's database, which holds the account's authorization key. It lives
// in the system keyring; the database is never opened without it.
class TDLibDatabaseKey {
public:
  static constexpr auto account = "telegram-database-key";
  static constexpr int keyBytes = 32;

  // The key as base64 text (what TDLib takes for "database_encryption_key"), or no key and the
  // sentence for the user; the session's key source hands it on as it is.
  using Result = TelegramDatabaseKeyResult;

  static constexpr auto missingKeyText =
      "The system keyring no longer holds the key to the Telegram database on this computer, so it "
      "cannot be opened. Sign in again to start a new database; the old one is kept.";

  // The stored key as it is; a new random key, stored first, when there is none and no database
  // exists yet. A database without its key is an error (offering to sign in again): a new key
  // would never open it. A stored key that is not 32 bytes of strict base64 is an error and
  // stays untouched: replacing it would lock the user out of the database it opens.
  static Result loadOrCreate(const SecretStore &store, bool databaseExists);
};
