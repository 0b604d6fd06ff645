#pragma once

#include "support/TestSupport.h"
#include "telegram/CredentialStore.h"

#include <QString>
#include <optional>

namespace telegramtest {

// Saves through the store and waits for the keyring's answer: the store's refusal of the texts
// or the keyring's error, none once the credentials are stored.
inline std::optional<CredentialError> saved(CredentialStore &store, const QString &apiID,
                                            const QString &apiHash) {
  std::optional<std::optional<CredentialError>> answer;
  if (std::optional<CredentialError> refused =
          store.save(apiID, apiHash,
                     [&answer](const std::optional<CredentialError> &error) { answer = error; }))
    return refused;
  EXPECT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }, 30000));
  return answer.value_or(CredentialError::keychain(-1));
}

} // namespace telegramtest
