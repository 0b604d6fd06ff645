#pragma once

#include "irc/IRCAccountError.h"
#include "platform/SecretStore.h"

#include <QByteArray>
#include <QString>
#include <optional>

// Where the IRC account store keeps its JSON: one item per key, read whole and written whole.
class IRCAccountStorage {
public:
  struct ReadResult {
    std::optional<QByteArray> data; // none when no item exists under the key
    std::optional<IRCAccountError> error;
  };

  virtual ~IRCAccountStorage() = default;
  virtual ReadResult read(const QString &key) const = 0;
  // Creates the item or replaces its data.
  virtual std::optional<IRCAccountError> write(const QByteArray &data,
                                               const QString &key) const = 0;
};

// The accounts in the desktop's Secret Service, one item per key under our service id. Items are
// never deleted: the last account removed leaves an empty list behind.
class IRCKeychainStorage : public IRCAccountStorage {
public:
  explicit IRCKeychainStorage(SecretStore store = SecretStore()) : store_(std::move(store)) {}

  ReadResult read(const QString &key) const override;
  std::optional<IRCAccountError> write(const QByteArray &data, const QString &key) const override;

private:
  SecretStore store_;
};
