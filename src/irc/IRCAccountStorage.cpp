#include "irc/IRCAccountStorage.h"

IRCAccountStorage::ReadResult IRCKeychainStorage::read(const QString &key) const {
  SecretStore::ReadResult result = store_.read(key);
  if (result.error)
    return {std::nullopt, IRCAccountError::keychain(result.error->code)};
  return {std::move(result.secret), std::nullopt};
}

std::optional<IRCAccountError> IRCKeychainStorage::write(const QByteArray &data,
                                                         const QString &key) const {
  if (const std::optional<SecretStore::Error> error = store_.write(key, data))
    return IRCAccountError::keychain(error->code);
  return std::nullopt;
}
