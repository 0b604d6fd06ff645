#pragma once

#include "irc/IRCCredentialStore.h"
#include "support/TestSupport.h"

#include <QStringList>
#include <QUuid>
#include <optional>

// The IRC account store's writes, waited for as a test needs: the refusal returned at once, or
// the storage's answer (a refusal the test reports when none came in time).
namespace irctest {

template <typename Write> std::optional<IRCAccountError> answered(Write write) {
  std::optional<std::optional<IRCAccountError>> answer;
  if (std::optional<IRCAccountError> refused =
          write([&answer](const std::optional<IRCAccountError> &error) { answer = error; }))
    return refused;
  EXPECT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }, 30000));
  return answer.value_or(IRCAccountError::keychain(-1));
}

// The saved account's id, or why it was not saved.
inline IRCCredentialStore::SaveResult
saved(IRCCredentialStore &store, const std::optional<QUuid> &id, const QString &server,
      const QString &port, const QString &nickname, const QString &username,
      const QString &realName, const QString &channels, const QString &password, bool useTLS) {
  IRCCredentialStore::SaveResult result;
  const std::optional<IRCAccountError> error = answered([&](IRCCredentialStore::WriteDone done) {
    result = store.save(id, server, port, nickname, username, realName, channels, password, useTLS,
                        std::move(done));
    return result.error;
  });
  if (error)
    return {std::nullopt, error};
  return result;
}

inline std::optional<IRCAccountError> removed(IRCCredentialStore &store, const QUuid &id) {
  return answered(
      [&](IRCCredentialStore::WriteDone done) { return store.remove(id, std::move(done)); });
}

inline std::optional<IRCAccountError> removedChannels(IRCCredentialStore &store,
                                                      const QStringList &names, const QUuid &id) {
  return answered([&](IRCCredentialStore::WriteDone done) {
    return store.removeChannels(names, id, std::move(done));
  });
}

} // namespace irctest
