// libsecret (through GLib) must come before any Qt header: GLib uses "signals" as a name.
#include <libsecret/secret.h>

#include "platform/SecretStore.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThreadPool>

// A dropped call runs to its end with nobody to answer: cancelling it would also fail the calls
// that joined its connection to the Secret Service while that was being set up.
struct SecretStore::PendingCall::State {
  bool dropped = false; // read and written on the main thread only
  // Takes libsecret's answer and hands it on unless the call was dropped.
  std::function<void(State &call, GAsyncResult *result)> finish;
};

namespace {

using CallState = SecretStore::PendingCall::State;

const SecretSchema *schema() {
  static const SecretSchema definition = {SecretStore::schemaName,
                                          SECRET_SCHEMA_NONE,
                                          {
                                              {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                              {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                              {nullptr, SecretSchemaAttributeType(0)},
                                          },
                                          0,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr};
  return &definition;
}

SecretStore::Error takeError(GError *error) {
  SecretStore::Error result{error->code, QString::fromUtf8(error->message)};
  g_error_free(error);
  return result;
}

SecretStore::ReadResult readResult(gchar *secret, GError *error) {
  if (error)
    return {std::nullopt, takeError(error)};
  if (!secret)
    return {};
  QByteArray value(secret);
  secret_password_free(secret);
  return {value, std::nullopt};
}

SecretStore::RemoveResult removeResult(gboolean removed, GError *error) {
  if (error)
    return {false, takeError(error)};
  return {removed != FALSE, std::nullopt};
}

std::optional<SecretStore::Error> writeResult(gboolean stored, GError *error) {
  if (error)
    return takeError(error);
  if (!stored)
    return SecretStore::Error{-1, QStringLiteral("The secret could not be stored.")};
  return std::nullopt;
}

// The secret goes over D-Bus as a C string: an embedded NUL would cut it short.
std::optional<SecretStore::Error> refusedSecret(const QByteArray &secret) {
  if (secret.contains('\0'))
    return SecretStore::Error{-1, QStringLiteral("The secret contains a NUL byte.")};
  return std::nullopt;
}

// libsecret answers an asynchronous call on the GLib main context, which Qt's event loop runs
// only with its GLib event dispatcher (the default on Linux, off with QT_NO_GLIB).
bool eventLoopRunsGLib() {
  const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
  return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
}

void finishCall(GObject *, GAsyncResult *result, gpointer data) {
  const std::unique_ptr<std::shared_ptr<CallState>> call(
      static_cast<std::shared_ptr<CallState> *>(data));
  (*call)->finish(**call, result);
}

// What the keyring is given to hand to finishCall: a reference that keeps the call's state
// until libsecret answers.
gpointer finishData(const std::shared_ptr<CallState> &call) {
  return new std::shared_ptr<CallState>(call);
}

// A libsecret call answered on the GLib main context: `begin` starts it with the callback and
// data it is given, `take` reads its answer, which goes to `done` unless the call was dropped.
template <typename Result>
std::unique_ptr<SecretStore::PendingCall>
libsecretCall(const std::function<void(GAsyncReadyCallback ready, gpointer data)> &begin,
              std::function<Result(GAsyncResult *result)> take,
              std::function<void(const Result &)> done) {
  auto call = std::make_shared<CallState>();
  call->finish = [take = std::move(take), done = std::move(done)](CallState &state,
                                                                  GAsyncResult *result) {
    const Result answer = take(result);
    if (!state.dropped)
      done(answer);
  };
  begin(finishCall, finishData(call));
  return std::make_unique<SecretStore::PendingCall>(call);
}

// Without the GLib event loop: the blocking call on a worker thread, its answer queued back to
// the main thread.
template <typename Result>
std::unique_ptr<SecretStore::PendingCall> onWorker(std::function<Result()> work,
                                                   std::function<void(const Result &)> done) {
  auto call = std::make_shared<CallState>();
  QThreadPool::globalInstance()->start([call, work = std::move(work), done = std::move(done)] {
    Result result = work();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [call, result = std::move(result), done] {
          if (!call->dropped)
            done(result);
        },
        Qt::QueuedConnection);
  });
  return std::make_unique<SecretStore::PendingCall>(call);
}

// An answer the keyring is not asked for, delivered from the event loop all the same.
template <typename Result>
std::unique_ptr<SecretStore::PendingCall> answered(Result result,
                                                   std::function<void(const Result &)> done) {
  auto call = std::make_shared<CallState>();
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [call, result = std::move(result), done = std::move(done)] {
        if (!call->dropped)
          done(result);
      },
      Qt::QueuedConnection);
  return std::make_unique<SecretStore::PendingCall>(call);
}

} // namespace

SecretStore::PendingCall::PendingCall(std::shared_ptr<State> state) : state_(std::move(state)) {}

SecretStore::PendingCall::~PendingCall() {
  state_->dropped = true;
}

SecretStore::SecretStore(QString service) : service_(std::move(service)) {}

SecretStore::ReadResult SecretStore::read(const QString &account) const {
  const QByteArray serviceUtf8 = service_.toUtf8();
  const QByteArray accountUtf8 = account.toUtf8();
  GError *error = nullptr;
  gchar *secret =
      secret_password_lookup_sync(schema(), nullptr, &error, "service", serviceUtf8.constData(),
                                  "account", accountUtf8.constData(), nullptr);
  return readResult(secret, error);
}

std::optional<SecretStore::Error> SecretStore::write(const QString &account,
                                                     const QByteArray &secret) const {
  const QByteArray serviceUtf8 = service_.toUtf8();
  const QByteArray accountUtf8 = account.toUtf8();
  const QByteArray label = (service_ + QStringLiteral(" — ") + account).toUtf8();
  if (std::optional<Error> refused = refusedSecret(secret))
    return refused;
  GError *error = nullptr;
  const gboolean stored = secret_password_store_sync(
      schema(), SECRET_COLLECTION_DEFAULT, label.constData(), secret.constData(), nullptr, &error,
      "service", serviceUtf8.constData(), "account", accountUtf8.constData(), nullptr);
  return writeResult(stored, error);
}

std::unique_ptr<SecretStore::PendingCall> SecretStore::readLater(const QString &account,
                                                                 ReadCallback done) const {
  if (!eventLoopRunsGLib()) {
    return onWorker<ReadResult>([store = *this, account] { return store.read(account); },
                                std::move(done));
  }
  const QByteArray serviceUtf8 = service_.toUtf8();
  const QByteArray accountUtf8 = account.toUtf8();
  return libsecretCall<ReadResult>(
      [&](GAsyncReadyCallback ready, gpointer data) {
        secret_password_lookup(schema(), nullptr, ready, data, "service", serviceUtf8.constData(),
                               "account", accountUtf8.constData(), nullptr);
      },
      [](GAsyncResult *result) {
        GError *error = nullptr;
        gchar *secret = secret_password_lookup_finish(result, &error);
        return readResult(secret, error);
      },
      std::move(done));
}

std::unique_ptr<SecretStore::PendingCall> SecretStore::writeLater(const QString &account,
                                                                  const QByteArray &secret,
                                                                  WriteCallback done) const {
  if (std::optional<Error> refused = refusedSecret(secret))
    return answered(std::move(refused), std::move(done));
  if (!eventLoopRunsGLib()) {
    return onWorker<std::optional<Error>>(
        [store = *this, account, secret] { return store.write(account, secret); }, std::move(done));
  }
  const QByteArray serviceUtf8 = service_.toUtf8();
  const QByteArray accountUtf8 = account.toUtf8();
  const QByteArray label = (service_ + QStringLiteral(" — ") + account).toUtf8();
  return libsecretCall<std::optional<Error>>(
      [&](GAsyncReadyCallback ready, gpointer data) {
        secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                              secret.constData(), nullptr, ready, data, "service",
                              serviceUtf8.constData(), "account", accountUtf8.constData(), nullptr);
      },
      [](GAsyncResult *result) {
        GError *error = nullptr;
        const gboolean stored = secret_password_store_finish(result, &error);
        return writeResult(stored, error);
      },
      std::move(done));
}

SecretStore::RemoveResult SecretStore::remove(const QString &account) const {
  const QByteArray serviceUtf8 = service_.toUtf8();
  const QByteArray accountUtf8 = account.toUtf8();
  GError *error = nullptr;
  const gboolean removed =
      secret_password_clear_sync(schema(), nullptr, &error, "service", serviceUtf8.constData(),
                                 "account", accountUtf8.constData(), nullptr);
  return removeResult(removed, error);
}

std::unique_ptr<SecretStore::PendingCall> SecretStore::removeLater(const QString &account,
                                                                   RemoveCallback done) const {
  if (!eventLoopRunsGLib()) {
    return onWorker<RemoveResult>([store = *this, account] { return store.remove(account); },
                                  std::move(done));
  }
  const QByteArray serviceUtf8 = service_.toUtf8();
  const QByteArray accountUtf8 = account.toUtf8();
  return libsecretCall<RemoveResult>(
      [&](GAsyncReadyCallback ready, gpointer data) {
        secret_password_clear(schema(), nullptr, ready, data, "service", serviceUtf8.constData(),
                              "account", accountUtf8.constData(), nullptr);
      },
      [](GAsyncResult *result) {
        GError *error = nullptr;
        const gboolean removed = secret_password_clear_finish(result, &error);
        return removeResult(removed, error);
      },
      std::move(done));
}
