#pragma once

#include "irc/IRCAccountError.h"
#include "platform/SecretStore.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// Where the IRC account store keeps its JSON: one item per key, read whole and written whole.
// Nothing waits for the storage (a keyring may first ask the user to unlock it).
class IRCAccountStorage {
public:
  struct ReadResult {
    std::optional<QByteArray> data; // none when no item exists under the key
    std::optional<IRCAccountError> error;
  };
  using ReadDone = std::function<void(const ReadResult &result)>;
  using WriteDone = std::function<void(const std::optional<IRCAccountError> &error)>;

  virtual ~IRCAccountStorage() = default;
  // The answer comes to `done` from the event loop, never before the call returns and never
  // after the storage is gone. One read at a time: a new one drops the answer of the last.
  virtual void readLater(const QString &key, ReadDone done) = 0;
  // Creates the item or replaces its data. The answer comes to `done` like a read's; one write
  // at a time, as for reads.
  virtual void writeLater(const QByteArray &data, const QString &key, WriteDone done) = 0;
};

// The accounts in the desktop's Secret Service, one item per key under our service id. Items are
// never deleted: the last account removed leaves an empty list behind.
class IRCKeychainStorage : public IRCAccountStorage {
public:
  explicit IRCKeychainStorage(SecretStore store = SecretStore()) : store_(std::move(store)) {}

  void readLater(const QString &key, ReadDone done) override;
  void writeLater(const QByteArray &data, const QString &key, WriteDone done) override;

private:
  SecretStore store_;
  std::unique_ptr<SecretStore::PendingCall> read_;
  std::unique_ptr<SecretStore::PendingCall> write_;
};
