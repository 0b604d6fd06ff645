#pragma once

#include "platform/SecretStore.h"

#include <QString>
#include <optional>

// The key that encrypts TDLib's database, which holds the account's authorization key. It lives
// in the system keyring; the database is never opened without it.
class TDLibDatabaseKey {
public:
  static constexpr auto account = "telegram-database-key";
  static constexpr int keyBytes = 32;

  // Exactly one of the two is set.
  struct Result {
    std::optional<QString> key;   // base64 text, as TDLib takes "database_encryption_key"
    std::optional<QString> error; // the sentence for the user
    bool operator==(const Result &) const = default;
  };

  // The stored key as it is; a new random key, stored first, when there is none. A stored key
  // that is not 32 bytes of strict base64 is an error and stays untouched: replacing it would
  // lock the user out of the database it opens.
  static Result loadOrCreate(const SecretStore &store);
};
