#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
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

  // A read or write handed to the keyring that has not answered yet. Destroying it drops the
  // answer: the callback never runs afterwards.
  class PendingCall {
  public:
    struct State;
    explicit PendingCall(std::shared_ptr<State> state);
    ~PendingCall();
    PendingCall(const PendingCall &) = delete;
    PendingCall &operator=(const PendingCall &) = delete;

  private:
    std::shared_ptr<State> state_;
  };
  using ReadCallback = std::function<void(const ReadResult &result)>;
  using WriteCallback = std::function<void(const std::optional<Error> &error)>;
  using RemoveCallback = std::function<void(const RemoveResult &result)>;
  // The same as read, write and remove without waiting for the keyring (which may first ask the
  // user to unlock it): the answer comes to the callback from the main thread's event loop,
  // never before the call returns. Call them from the main thread.
  std::unique_ptr<PendingCall> readLater(const QString &account, ReadCallback done) const;
  std::unique_ptr<PendingCall> writeLater(const QString &account, const QByteArray &secret,
                                          WriteCallback done) const;
  std::unique_ptr<PendingCall> removeLater(const QString &account, RemoveCallback done) const;

  const QString &service() const { return service_; }

private:
  QString service_;
};
