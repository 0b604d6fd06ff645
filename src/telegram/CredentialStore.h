#pragma once

#include "platform/BundleInfo.h"
#include "platform/SecretStore.h"
#include "platform/SecretWriteQueue.h"

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

// Why Telegram API credentials could not be saved; text() is the sentence the setup sheet shows.
struct CredentialError {
  enum class Kind {
    keychain, // the system keyring refused the write; `status` holds its error code
    invalidAPIID,
    invalidAPIHash,
  };

  Kind kind = Kind::keychain;
  qint32 status = 0;

  bool operator==(const CredentialError &) const = default;

  static CredentialError keychain(qint32 status) { return {Kind::keychain, status}; }
  static CredentialError of(Kind kind) { return {kind, 0}; }

  QString text() const;
};

// The Telegram API id and hash TDLib needs before anyone can sign in, and whether a usable pair
// exists at all. A release carries them in its Info keys, which always win; a copy without them
// takes them from the system keyring, where a developer stored them through the setup sheet.
// Keyring reads never fail loudly: a missing or damaged item only sends the store on to the
// next source. Nothing here ever removes an item. The keyring is read without waiting for it (it
// may first ask the user to unlock it): until it has answered, `isLoading` holds and the store
// publishes no credentials.
class CredentialStore : public QObject {
  Q_OBJECT
public:
  // Keyring accounts: the current record, and the two items of older releases that held the
  // id and the hash apart (read, and migrated to the current record, but never written).
  static constexpr auto bundledAccount = "telegram-api-credentials-v1";
  static constexpr auto apiIDAccount = "telegram-api-id";
  static constexpr auto apiHashAccount = "telegram-api-hash";

  Q_PROPERTY(bool requiresSetup READ requiresSetup NOTIFY requiresSetupChanged)
  Q_PROPERTY(std::optional<qint64> apiID READ apiID NOTIFY apiIDChanged)
  Q_PROPERTY(std::optional<QString> apiHash READ apiHash NOTIFY apiHashChanged)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
  Q_PROPERTY(bool isSaving READ isSaving NOTIFY isSavingChanged)

  // The application passes BundleInfo::main() and the default keyring service. A release's own
  // pair is published at once; otherwise the keyring's answer comes from the event loop.
  explicit CredentialStore(const BundleInfo &bundleInfo, SecretStore keyring = SecretStore(),
                           QObject *parent = nullptr);

  bool requiresSetup() const { return requiresSetup_; }
  const std::optional<qint64> &apiID() const { return apiID_; }
  const std::optional<QString> &apiHash() const { return apiHash_; }
  // The keyring has not answered the start's reads yet (nor the migration's write).
  bool isLoading() const { return isLoading_; }
  // Credentials have been handed to the keyring and it has not answered yet.
  bool isSaving() const { return writes_.isBusy(); }
  // Only a development build offers the setup sheet.
  bool allowsDeveloperSetup() const { return allowsDeveloperSetup_; }

  // The keyring's answer to a save: its error, or none once the credentials are published. It
  // comes from the event loop, never before the call returns, and never after the store is gone.
  using SaveDone = std::function<void(const std::optional<CredentialError> &error)>;
  // Trims both texts and checks them: a refusal is returned and nothing is written. Otherwise
  // they go to the keyring as the current record without waiting for it, and `done` (if any)
  // gets the answer; the published values change only once the keyring has taken them, and
  // saves reach it in the order they were made. Saved credentials are newer than what a read
  // still under way would find: that read is dropped.
  std::optional<CredentialError> save(const QString &apiIDText, const QString &apiHash,
                                      SaveDone done = {});

  // The id under the Info key "TelegramAPIID": a number (cut toward zero) or decimal text.
  static std::optional<qint64> bundledAPIID(const BundleInfo &bundleInfo);
  // A positive id that fits TDLib's 32-bit field.
  static bool isValidID(qint64 apiID);
  // A valid id and a hash of exactly 32 hexadecimal digits, either case.
  static bool isValid(qint64 apiID, const QString &apiHash);

signals:
  void requiresSetupChanged();
  void apiIDChanged();
  void apiHashChanged();
  void isLoadingChanged();
  void isSavingChanged();

private:
  void setRequiresSetup(bool value);
  void setAPIID(const std::optional<qint64> &value);
  void setAPIHash(const std::optional<QString> &value);
  void setIsLoading(bool value);
  void takeCurrentRecord(const SecretStore::ReadResult &stored);
  void takeOlderItems(const std::optional<QString> &idText, const SecretStore::ReadResult &hash);
  void finishLoading();

  SecretStore keyring_;
  bool allowsDeveloperSetup_ = false;
  bool requiresSetup_ = true;
  std::optional<qint64> apiID_;
  std::optional<QString> apiHash_;
  bool isLoading_ = false;
  // The keyring call of the start under way: a read, or the migration's write.
  std::unique_ptr<SecretStore::PendingCall> loadCall_;
  SecretWriteQueue writes_{[this] { emit isSavingChanged(); }};
};
