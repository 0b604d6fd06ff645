#include "telegram/TDLibDatabaseKey.h"

#include <QRandomGenerator>
#include <array>

namespace {

bool tdlibDatabaseKeyIsWellFormed(const QByteArray &stored) {
  const auto decoded =
      QByteArray::fromBase64Encoding(stored, QByteArray::AbortOnBase64DecodingErrors);
  return decoded && decoded.decoded.size() == TDLibDatabaseKey::keyBytes;
}

} // namespace

TDLibDatabaseKey::Result TDLibDatabaseKey::loadOrCreate(const SecretStore &store,
                                                        bool databaseExists) {
  const QString name = QLatin1String(account);
  const SecretStore::ReadResult stored = store.read(name);
  if (stored.error) {
    return {std::nullopt,
            QStringLiteral("Could not read the Telegram database key from the system keyring: ") +
                stored.error->message};
  }
  if (stored.secret) {
    if (!tdlibDatabaseKeyIsWellFormed(*stored.secret)) {
      return {std::nullopt,
              QStringLiteral("The Telegram database key in the system keyring is damaged.")};
    }
    return {QString::fromLatin1(*stored.secret), QString()};
  }
  if (databaseExists)
    return {std::nullopt, QString::fromUtf8(missingKeyText), true};

  std::array<quint32, keyBytes / sizeof(quint32)> words;
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  const QByteArray key =
      QByteArray(reinterpret_cast<const char *>(words.data()), keyBytes).toBase64();
  if (const std::optional<SecretStore::Error> error = store.write(name, key)) {
    return {std::nullopt,
            QStringLiteral("Could not store the Telegram database key in the system keyring: ") +
                error->message};
  }
  return {QString::fromLatin1(key), QString()};
}
