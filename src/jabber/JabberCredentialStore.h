#pragma once

#include "jabber/JabberAccount.h"
#include "jabber/JabberAccountError.h"
#include "platform/SecretStore.h"
#include "platform/SecretWriteQueue.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

// The user's one Jabber account, kept whole (password included) as a JSON record in one system
// keyring item ("jabber-account-v1"). Publishes what is not secret for the views; the complete
// account is read from the keyring again for every connection. Keyring failures while reading
// are silent: the account then looks absent. The keyring is read without waiting for it (it may
// first ask the user to unlock it): until it has answered, `isLoading` holds and the store
// publishes no account. Saving and removing do not wait for it either: the published account
// changes once the keyring has taken the change, and the writes reach it one after the other,
// in the order they were asked for.
class JabberCredentialStore : public QObject {
  Q_OBJECT
public:
  static constexpr auto itemAccount = "jabber-account-v1";
  static constexpr int defaultPort = 5222;

  Q_PROPERTY(QString jid READ jid NOTIFY jidChanged)
  Q_PROPERTY(QString server READ server NOTIFY serverChanged)
  Q_PROPERTY(int port READ port NOTIFY portChanged)
  Q_PROPERTY(bool isConfigured READ isConfigured NOTIFY isConfiguredChanged)
  Q_PROPERTY(QUuid revision READ revision NOTIFY revisionChanged)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
  Q_PROPERTY(bool isWriting READ isWriting NOTIFY isWritingChanged)

  // Asks the keyring for the stored account, if any; it is published from the event loop.
  explicit JabberCredentialStore(SecretStore keyring = SecretStore(), QObject *parent = nullptr);

  const QString &jid() const { return jid_; }
  const QString &server() const { return server_; }
  int port() const { return port_; }
  bool isConfigured() const { return isConfigured_; }
  // A new value after every successful save and removal; whoever connects reconnects on it.
  QUuid revision() const { return revision_; }
  const QString &service() const { return keyring_.service(); }
  // The stored account has been asked for and the keyring has not answered yet.
  bool isLoading() const { return isLoading_; }
  // A save or removal has been handed to the keyring and has not been answered yet.
  bool isWriting() const { return writes_.isBusy(); }

  // The keyring's answer to a save or removal: its error, or none once the change is published.
  // It comes from the event loop, never before the call returns, and never after the store is
  // gone.
  using WriteDone = std::function<void(const std::optional<JabberAccountError> &error)>;
  // Checks the typed fields (address, then password, then port): a refusal is returned and
  // nothing is written. Otherwise the account goes to the keyring and is published once stored;
  // `done` (if any) gets the answer. On failure nothing published changes. An account saved or
  // removed while the keyring is still being read is newer than what the read would find: that
  // read is dropped.
  std::optional<JabberAccountError> save(const QString &jid, const QString &server,
                                         const QString &portText, const QString &password,
                                         WriteDone done = {});
  // Deletes the item (no item is no error) and then publishes the empty account.
  void remove(WriteDone done = {});
  // The stored account with its password, read anew without waiting for the keyring (which may
  // first ask to be unlocked); none when not configured or unreadable. The answer comes to
  // `done` from the event loop, never before the call returns. Destroying the returned call
  // drops the answer; the store must outlive it.
  using AccountDetailsDone = std::function<void(const std::optional<JabberAccount> &account)>;
  std::unique_ptr<SecretStore::PendingCall> accountDetailsLater(AccountDetailsDone done) const;

  // The record's JSON forms, exposed for tests. decode() needs all four members with their
  // types and refuses anything else.
  static QByteArray encode(const JabberAccount &record);
  static std::optional<JabberAccount> decode(const QByteArray &bytes);

signals:
  void jidChanged();
  void serverChanged();
  void portChanged();
  void isConfiguredChanged();
  void revisionChanged();
  void isLoadingChanged();
  void isWritingChanged();

private:
  void setJid(const QString &jid);
  void setServer(const QString &server);
  void setPort(int port);
  void setIsConfigured(bool configured);
  void setRevision(const QUuid &revision);
  void setIsLoading(bool loading);
  void takeStored(const SecretStore::ReadResult &result);
  void finishLoading();
  // Publishes what a change the keyring has taken leaves; a new revision.
  void publishWritten(const JabberAccount &account, bool configured);
  void finishWrite(const std::optional<SecretStore::Error> &error, const WriteDone &done);
  // The account the published fields and a stored record make; none when not configured.
  std::optional<JabberAccount> details(const SecretStore::ReadResult &result) const;

  SecretStore keyring_;
  QString jid_;
  QString server_;
  int port_ = defaultPort;
  bool isConfigured_ = false;
  QUuid revision_;
  bool isLoading_ = true;
  // The start's read of the stored account, while it is under way.
  std::unique_ptr<SecretStore::PendingCall> loadCall_;
  SecretWriteQueue writes_{[this] { emit isWritingChanged(); }};
};
