/*
 * Looks up the database key in one chain of keyring calls: the constructor starts the read,
 * takeStored() judges its answer, and only when neither key nor database exists does it start a
 * write. Each outcome goes through finish(), which hands over either a key or an error sentence.
 * `call_` holds the call under way, first the read and then the write.
 */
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

TDLibDatabaseKey::TDLibDatabaseKey(const SecretStore &store, bool databaseExists, Callback done)
    : store_(store), databaseExists_(databaseExists), done_(std::move(done)) {
  call_ = store_.readLater(QLatin1String(account),
                           [this](const SecretStore::ReadResult &stored) { takeStored(stored); });
}

void TDLibDatabaseKey::takeStored(const SecretStore::ReadResult &stored) {
  // Checked before the absent secret: a failed read taken for a missing key could lead to a new
  // key being written over the stored one.
  if (stored.error) {
    finish({std::nullopt,
            QStringLiteral("Could not read the Telegram database key from the system keyring: ") +
                stored.error->message});
    return;
  }
  if (stored.secret) {
    if (!tdlibDatabaseKeyIsWellFormed(*stored.secret)) {
      finish({std::nullopt,
              QStringLiteral("The Telegram database key in the system keyring is damaged.")});
      return;
    }
    finish({QString::fromLatin1(*stored.secret), QString()});
    return;
  }
  if (databaseExists_) {
    finish({std::nullopt, QString::fromUtf8(missingKeyText), true});
    return;
  }

  // Eight 32-bit words fill the 32 bytes, which become 44 base64 characters.
  std::array<quint32, keyBytes / sizeof(quint32)> words;
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  const QByteArray key =
      QByteArray(reinterpret_cast<const char *>(words.data()), keyBytes).toBase64();
  call_ = store_.writeLater(QLatin1String(account), key,
                            [this, key](const std::optional<SecretStore::Error> &error) {
                              // The new key is handed out only after the keyring has taken it; a
                              // database encrypted with an unsaved key could not be opened on the
                              // next launch.
                              if (error) {
                                finish({std::nullopt, QStringLiteral("Could not store the Telegram "
                                                                     "database key in the system "
                                                                     "keyring: ") +
                                                          error->message});
                                return;
                              }
                              finish({QString::fromLatin1(key), QString()});
                            });
}

// The callback may destroy this lookup: nothing of it is touched afterwards.
void TDLibDatabaseKey::finish(const Result &result) {
  // Moved to a local so the function object outlives this lookup while it runs.
  const Callback done = std::move(done_);
  done(result);
}
