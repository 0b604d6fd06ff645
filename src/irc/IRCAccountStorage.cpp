#include "irc/IRCAccountStorage.h"

void IRCKeychainStorage::readLater(const QString &key, ReadDone done) {
  read_ = store_.readLater(key, [done = std::move(done)](const SecretStore::ReadResult &result) {
    if (result.error)
      done({std::nullopt, IRCAccountError::keychain(result.error->code)});
    else
      done({result.secret, std::nullopt});
  });
}

std::optional<IRCAccountError> IRCKeychainStorage::write(const QByteArray &data,
                                                         const QString &key) const {
  if (const std::optional<SecretStore::Error> error = store_.write(key, data))
    return IRCAccountError::keychain(error->code);
  return std::nullopt;
}
