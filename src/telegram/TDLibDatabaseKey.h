#pragma once

#include "platform/SecretStore.h"
#include "telegram/TelegramSessionState.h"

#include <functional>
#include <memory>

// The key that encrypts TDLib's database, which holds the account's authorization key. It lives
// in the system keyring; the database is never opened without it.
//
// One lookup of the key: the stored key as it is; a new random key, stored first, when there is
// none and no database exists yet. A database without its key is an error (offering to sign in
// again): a new key would never open it. A stored key that is not 32 bytes of strict base64 is
// an error and stays untouched: replacing it would lock the user out of the database it opens.
// The keyring is asked without waiting for it (it may first ask the user to unlock it); the
// answer comes from the event loop. Destroying the lookup drops the answer.
class TDLibDatabaseKey {
public:
  static constexpr auto account = "telegram-database-key";
  static constexpr int keyBytes = 32;

  // The key as base64 text (what TDLib takes for "database_encryption_key"), or no key and the
  // sentence for the user; the session's key source hands it on as it is.
  using Result = TelegramDatabaseKeyResult;
  using Callback = std::function<void(const Result &result)>;

  static constexpr auto missingKeyText =
      "The system keyring no longer holds the key to the Telegram database on this computer, so it "
      "cannot be opened. Sign in again to start a new database; the old one is kept.";

  TDLibDatabaseKey(const SecretStore &store, bool databaseExists, Callback done);

private:
  void takeStored(const SecretStore::ReadResult &stored);
  void finish(const Result &result);

  SecretStore store_;
  bool databaseExists_;
  Callback done_;
  std::unique_ptr<SecretStore::PendingCall> call_;
};
