#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Generic passwords in the desktop's Secret Service (gnome-keyring, KWallet), one item per
// account name under one service id of ours. Nothing is ever kept in plain text elsewhere.
class SecretStore {
public:
  // The service id every item of ours carries.
  static constexpr auto defaultService = "org.quorvex.Quorvex5";
  // The libsecret schema name; libsecret stores it as the item attribute "xdg:schema" and only
  // finds items that carry it.
  static constexpr auto schemaName = "org.quorvex.Quorvex5.GenericPassword";

  struct Error {
    int code = 0; // the GError code
    QString message;
    bool operator==(const Error &) const = default;
  };

  struct ReadResult {
    std::optional<QByteArray> secret; // absent item: no secret and no error
    std::optional<Error> error;
  };

  struct RemoveResult {
    bool removed = false; // false with no error: there was nothing to delete
    std::optional<Error> error;
  };

  explicit SecretStore(QString service = QString::fromLatin1(defaultService));

  ReadResult read(const QString &account) const;
  // Adds the item or replaces the secret of the existing one.
  std::optional<Error> write(const QString &account, const QByteArray &secret) const;
  RemoveResult remove(const QString &account) const;

  const QString &service() const { return service_; }

private:
  QString service_;
};
