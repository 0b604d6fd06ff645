/*
 * Forwards reads and writes to the secret store and turns its error codes into keychain account
 * errors.
 */
#include "irc/IRCAccountStorage.h"

void IRCKeychainStorage::readLater(const QString &key, ReadDone done) {
  // Storing the new pending call destroys the previous one, so read_ holds at most one.
  read_ = store_.readLater(key, [done = std::move(done)](const SecretStore::ReadResult &result) {
    if (result.error)
      done({std::nullopt, IRCAccountError::keychain(result.error->code)});
    else
      done({result.secret, std::nullopt});
  });
}

void IRCKeychainStorage::writeLater(const QByteArray &data, const QString &key, WriteDone done) {
  write_ = store_.writeLater(
      key, data, [done = std::move(done)](const std::optional<SecretStore::Error> &error) {
        done(error ? std::optional(IRCAccountError::keychain(error->code)) : std::nullopt);
      });
}
