// libsecret (through GLib) must come before any Qt header: GLib uses "signals" as a name.
#include <libsecret/secret.h>

#include "platform/SecretStore.h"

namespace {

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

} // namespace

SecretStore::SecretStore(QString service) : service_(std::move(service)) {}

SecretStore::ReadResult SecretStore::read(const QString &account) const {
  const QByteArray serviceUtf8 = service_.toUtf8();
  const QByteArray accountUtf8 = account.toUtf8();
  GError *error = nullptr;
  gchar *secret =
      secret_password_lookup_sync(schema(), nullptr, &error, "service", serviceUtf8.constData(),
                                  "account", accountUtf8.constData(), nullptr);
  if (error)
    return {std::nullopt, takeError(error)};
  if (!secret)
    return {};
  QByteArray value(secret);
  secret_password_free(secret);
  return {value, std::nullopt};
}

std::optional<SecretStore::Error> SecretStore::write(const QString &account,
                                                     const QByteArray &secret) const {
  const QByteArray serviceUtf8 = service_.toUtf8();
  const QByteArray accountUtf8 = account.toUtf8();
  const QByteArray label = (service_ + QStringLiteral(" — ") + account).toUtf8();
  // The secret goes over D-Bus as a C string: an embedded NUL would cut it short.
  if (secret.contains('\0'))
    return Error{-1, QStringLiteral("The secret contains a NUL byte.")};
  GError *error = nullptr;
  const gboolean stored = secret_password_store_sync(
      schema(), SECRET_COLLECTION_DEFAULT, label.constData(), secret.constData(), nullptr, &error,
      "service", serviceUtf8.constData(), "account", accountUtf8.constData(), nullptr);
  if (error)
    return takeError(error);
  if (!stored)
    return Error{-1, QStringLiteral("The secret could not be stored.")};
  return std::nullopt;
}

SecretStore::RemoveResult SecretStore::remove(const QString &account) const {
  const QByteArray serviceUtf8 = service_.toUtf8();
  const QByteArray accountUtf8 = account.toUtf8();
  GError *error = nullptr;
  const gboolean removed =
      secret_password_clear_sync(schema(), nullptr, &error, "service", serviceUtf8.constData(),
                                 "account", accountUtf8.constData(), nullptr);
  if (error)
    return {false, takeError(error)};
  return {removed != FALSE, std::nullopt};
}
