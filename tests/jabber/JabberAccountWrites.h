#pragma once

#include "jabber/JabberCredentialStore.h"
#include "support/TestSupport.h"

#include <QString>
#include <optional>

// The Jabber account store's calls that answer from the event loop, waited for as a test needs:
// the answer, or a refusal the test reports when none came in time.
namespace jabbertest {

// The store's refusal of the fields or the keyring's error, none once the account is stored.
inline std::optional<JabberAccountError> saved(JabberCredentialStore &store, const QString &jid,
                                               const QString &server, const QString &port,
                                               const QString &password) {
  std::optional<std::optional<JabberAccountError>> answer;
  if (std::optional<JabberAccountError> refused =
          store.save(jid, server, port, password,
                     [&answer](const std::optional<JabberAccountError> &error) { answer = error; }))
    return refused;
  EXPECT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }, 30000));
  return answer.value_or(JabberAccountError::keychain(-1));
}

// The keyring's error, none once the item is gone.
inline std::optional<JabberAccountError> removed(JabberCredentialStore &store) {
  std::optional<std::optional<JabberAccountError>> answer;
  store.remove([&answer](const std::optional<JabberAccountError> &error) { answer = error; });
  EXPECT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }, 30000));
  return answer.value_or(JabberAccountError::keychain(-1));
}

// The stored account with its password, as the store reads it anew.
inline std::optional<JabberAccount> storedDetails(const JabberCredentialStore &store) {
  std::optional<std::optional<JabberAccount>> answer;
  const auto call = store.accountDetailsLater(
      [&answer](const std::optional<JabberAccount> &account) { answer = account; });
  EXPECT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }, 30000));
  return answer.value_or(std::nullopt);
}

} // namespace jabbertest
