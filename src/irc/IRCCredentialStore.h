#pragma once

#include "irc/IRCAccountError.h"
#include "irc/IRCAccountStorage.h"
#include "platform/SecretWriteQueue.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

// The user's IRC accounts, kept as one JSON array in one system keyring item
// ("irc-accounts-v2"). Checks and normalises an account when it is saved, refuses a second
// account for the same server, port and nickname, migrates the single account of the older
// item ("irc-account-v1") once, and publishes the list with a change token. When the stored
// accounts cannot be read, every write is refused so that they are never overwritten; so is every
// write while they are still being read (`isLoading`), as the storage answers later. Writes do
// not wait for the storage either: each goes to it in turn, made from the list the writes before
// it left, and the list is published once the storage has taken it.
class IRCCredentialStore : public QObject {
  Q_OBJECT
public:
  struct StoredAccount {
    QString server; // trimmed, lower-cased
    QString nickname;
    QString username;
    QString realName;
    QString channels; // entries joined by ", "
    QString password; // empty: none
    int port = 0;
    bool useTLS = false;
    bool operator==(const StoredAccount &) const = default;
  };

  struct Account {
    QUuid id;
    StoredAccount details;
    bool operator==(const Account &) const = default;
  };

  struct SaveResult {
    std::optional<QUuid> id; // the saved account's id on success
    std::optional<IRCAccountError> error;
  };

  static constexpr auto currentKey = "irc-accounts-v2";
  static constexpr auto olderKey = "irc-account-v1";

  Q_PROPERTY(QList<IRCCredentialStore::Account> accounts READ accounts NOTIFY accountsChanged)
  Q_PROPERTY(QUuid revision READ revision NOTIFY revisionChanged)
  Q_PROPERTY(std::optional<QString> storageError READ storageError NOTIFY storageErrorChanged)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
  Q_PROPERTY(bool isWriting READ isWriting NOTIFY isWritingChanged)

  // The application passes true and an IRCKeychainStorage; the stored accounts are published
  // once the storage has answered, from the event loop.
  IRCCredentialStore(bool loadSavedAccount, std::unique_ptr<IRCAccountStorage> storage,
                     QObject *parent = nullptr);
  ~IRCCredentialStore() override;

  const QList<Account> &accounts() const { return accounts_; }
  QUuid revision() const { return revision_; }
  const std::optional<QString> &storageError() const { return storageError_; }
  // The stored accounts have been asked for and the storage has not answered yet.
  bool isLoading() const { return isLoading_; }
  // A write has been handed to the storage and it has not answered yet.
  bool isWriting() const { return writes_.isBusy(); }

  // The storage's answer to a write: its error, or none once the list is published. It comes
  // from the event loop, never before the call returns, and never after the store is gone. The
  // writes below return their refusal at once instead (nothing is written then, and `done` is
  // never called).
  using WriteDone = IRCAccountStorage::WriteDone;

  // Checks, normalises and stores one account; `id` is the account being edited, none for a
  // new one; the result holds its id. Nothing is written unless every check passes.
  SaveResult save(const std::optional<QUuid> &id, const QString &server, const QString &portText,
                  const QString &nickname, const QString &username, const QString &realName,
                  const QString &channels, const QString &password, bool useTLS,
                  WriteDone done = {});
  std::optional<StoredAccount> accountDetails(const QUuid &id) const;
  // Writes the list without that account (also when it was not there).
  std::optional<IRCAccountError> remove(const QUuid &id, WriteDone done = {});
  // Takes the named channels (compared folded) out of the account's channel text and writes the
  // list again; an unknown account is no error (nothing is written).
  std::optional<IRCAccountError> removeChannels(const QStringList &names, const QUuid &accountID,
                                                WriteDone done = {});

  // The JSON forms, exposed for tests.
  static QByteArray encode(const QList<Account> &accounts);
  static std::optional<QList<Account>> decode(const QByteArray &bytes, QString *error);
  static std::optional<StoredAccount> decodeDetails(const QByteArray &bytes, QString *error);

signals:
  void accountsChanged();
  void revisionChanged();
  void storageErrorChanged();
  void isLoadingChanged();
  void isWritingChanged();

private:
  void setAccounts(const QList<Account> &accounts);
  void setRevision(const QUuid &revision);
  void setStorageError(const std::optional<QString> &error);
  void setIsLoading(bool loading);
  void takeCurrent(const IRCAccountStorage::ReadResult &current);
  void takeOlder(const IRCAccountStorage::ReadResult &older);
  // Reads the key from the storage; the answer goes to take unless this store is gone.
  void readLater(const char *key,
                 void (IRCCredentialStore::*take)(const IRCAccountStorage::ReadResult &));
  void finishLoading(const std::optional<QString> &error);
  // What a write makes of the list the writes before it left; none: nothing to write.
  using Change = std::function<std::optional<QList<Account>>(QList<Account> accounts)>;
  std::optional<IRCAccountError> persistLater(Change change, WriteDone done);

  QList<Account> accounts_;
  QUuid revision_;
  std::optional<QString> storageError_;
  bool isLoading_ = false;
  std::unique_ptr<IRCAccountStorage> storage_;
  SecretWriteQueue writes_{[this] { emit isWritingChanged(); }};
};
