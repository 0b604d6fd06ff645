#include "telegram/CredentialStore.h"

#include "telegram/TdlibValues.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <cmath>
#include <limits>

namespace {

constexpr auto credentialStoreIDKey = "TelegramAPIID";
constexpr auto credentialStoreHashKey = "TelegramAPIHash";
constexpr auto credentialStoreDevelopmentKey = "QuorvexDevelopmentBuild";
constexpr auto credentialStoreRecordID = "apiID";
constexpr auto credentialStoreRecordHash = "apiHash";
constexpr qsizetype credentialStoreHashLength = 32;
// TDLib takes the id as a 32-bit number and refuses anything larger at sign-in.
constexpr qint64 credentialStoreLargestID = std::numeric_limits<qint32>::max();

// Decimal text exactly as written: one optional sign, ASCII digits, nothing else, within the
// signed 64-bit range (TDLib's reader of numbers written as text has the same rule).
std::optional<qint64> credentialStoreDecimal(const QString &text) {
  return TdlibValues::int64(QJsonValue(text));
}

// A JSON number as an integer: whole numbers exactly (also beyond a double's 53 bits); any
// other number is cut toward zero, or is none when only whole numbers count. A number outside
// the 64-bit range is none.
std::optional<qint64> credentialStoreInteger(const QJsonValue &value, bool wholeOnly) {
  if (!value.isDouble())
    return std::nullopt;
  constexpr qint64 notWhole = std::numeric_limits<qint64>::min();
  const qint64 whole = value.toInteger(notWhole);
  if (whole != notWhole || value.toDouble() == static_cast<double>(notWhole))
    return whole;
  if (wholeOnly)
    return std::nullopt;
  const double cut = std::trunc(value.toDouble());
  constexpr double limit = 9223372036854775808.0; // 2^63
  if (!std::isfinite(cut) || cut < -limit || cut >= limit)
    return std::nullopt;
  return static_cast<qint64>(cut);
}

std::optional<QString> credentialStoreUtf8(const QByteArray &bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError())
    return std::nullopt;
  return text;
}

struct CredentialStoreRecord {
  qint64 apiID = 0;
  QString apiHash;
};

// The current record: base64 (strict: any character outside the alphabet fails) of the JSON
// object {"apiID": integer, "apiHash": text}. A character beyond Latin-1 becomes "?" in
// toLatin1, which is outside the alphabet too.
std::optional<CredentialStoreRecord> credentialStoreDecodeRecord(const QString &text) {
  const auto decoded =
      QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded)
    return std::nullopt;
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(*decoded, &parseError);
  if (parseError.error != QJsonParseError::NoError || !document.isObject())
    return std::nullopt;
  const QJsonObject object = document.object();
  const std::optional<qint64> apiID =
      credentialStoreInteger(object.value(QLatin1String(credentialStoreRecordID)), true);
  const QJsonValue apiHash = object.value(QLatin1String(credentialStoreRecordHash));
  if (!apiID || !apiHash.isString())
    return std::nullopt;
  return CredentialStoreRecord{*apiID, apiHash.toString()};
}

// An item's text; none when it is missing, unreadable or not UTF-8.
std::optional<QString> credentialStoreItemText(const SecretStore::ReadResult &result) {
  if (result.error || !result.secret)
    return std::nullopt;
  return credentialStoreUtf8(*result.secret);
}

QByteArray credentialStoreEncodeRecord(qint64 apiID, const QString &apiHash) {
  const QJsonObject object{{QLatin1String(credentialStoreRecordID), apiID},
                           {QLatin1String(credentialStoreRecordHash), apiHash}};
  return QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64();
}

} // namespace

QString CredentialError::text() const {
  switch (kind) {
  case Kind::keychain:
    return QStringLiteral("The system keyring could not save the credentials (error %1).")
        .arg(status);
  case Kind::invalidAPIID:
    return QStringLiteral("The API ID must contain numbers only.");
  case Kind::invalidAPIHash:
    return QStringLiteral("The API hash appears to be incomplete.");
  }
  return {};
}

CredentialStore::CredentialStore(const BundleInfo &bundleInfo, SecretStore keyring, QObject *parent)
    : QObject(parent), keyring_(std::move(keyring)) {
  allowsDeveloperSetup_ =
      bundleInfo.boolean(QLatin1String(credentialStoreDevelopmentKey)).value_or(false);

  // A release's own pair wins without a look at the keyring; a wrong pair counts as none.
  const std::optional<qint64> bundledID = bundledAPIID(bundleInfo);
  const std::optional<QString> bundledHash =
      bundleInfo.string(QLatin1String(credentialStoreHashKey));
  if (bundledID && bundledHash && isValid(*bundledID, *bundledHash)) {
    setAPIID(bundledID);
    setAPIHash(bundledHash);
    setRequiresSetup(false);
    return;
  }
  isLoading_ = true;
  loadCall_ = keyring_.readLater(
      QLatin1String(bundledAccount),
      [this](const SecretStore::ReadResult &stored) { takeCurrentRecord(stored); });
}

std::optional<qint64> CredentialStore::bundledAPIID(const BundleInfo &bundleInfo) {
  const QJsonValue value = bundleInfo.keys().value(QLatin1String(credentialStoreIDKey));
  if (value.isString())
    return credentialStoreDecimal(value.toString());
  return credentialStoreInteger(value, false);
}

bool CredentialStore::isValidID(qint64 apiID) {
  return apiID >= 1 && apiID <= credentialStoreLargestID;
}

bool CredentialStore::isValid(qint64 apiID, const QString &apiHash) {
  if (!isValidID(apiID) || apiHash.size() != credentialStoreHashLength)
    return false;
  for (const QChar character : apiHash) {
    const char16_t unit = character.unicode();
    const bool hexadecimal = (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f') ||
                             (unit >= u'A' && unit <= u'F');
    if (!hexadecimal)
      return false;
  }
  return true;
}

std::optional<CredentialError> CredentialStore::save(const QString &apiIDText,
                                                     const QString &apiHash, SaveDone done) {
  const std::optional<qint64> apiID = credentialStoreDecimal(apiIDText.trimmed());
  if (!apiID || !isValidID(*apiID))
    return CredentialError::of(CredentialError::Kind::invalidAPIID);
  const QString hash = apiHash.trimmed();
  if (!isValid(*apiID, hash))
    return CredentialError::of(CredentialError::Kind::invalidAPIHash);
  writes_.add([this, apiID = *apiID, hash, done = std::move(done)] {
    return keyring_.writeLater(
        QLatin1String(bundledAccount), credentialStoreEncodeRecord(apiID, hash),
        [this, apiID, hash, done](const std::optional<SecretStore::Error> &error) {
          if (!error) {
            setAPIID(apiID);
            setAPIHash(hash);
            setRequiresSetup(false);
            finishLoading();
          }
          writes_.answered();
          if (done)
            done(error ? std::optional(CredentialError::keychain(error->code)) : std::nullopt);
        });
  });
  return std::nullopt;
}

void CredentialStore::takeCurrentRecord(const SecretStore::ReadResult &stored) {
  const std::optional<QString> text = credentialStoreItemText(stored);
  const std::optional<CredentialStoreRecord> record =
      text ? credentialStoreDecodeRecord(*text) : std::nullopt;
  if (!record) {
    // The older items are read one after the other: the id first, then the hash.
    loadCall_ = keyring_.readLater(
        QLatin1String(apiIDAccount), [this](const SecretStore::ReadResult &idItem) {
          loadCall_ = keyring_.readLater(
              QLatin1String(apiHashAccount),
              [this, idText = credentialStoreItemText(idItem)](
                  const SecretStore::ReadResult &hashItem) { takeOlderItems(idText, hashItem); });
        });
    return;
  }
  // Published as stored, also when the pair is not usable, so the user sees what is there.
  setAPIID(record->apiID);
  setAPIHash(record->apiHash);
  setRequiresSetup(!isValid(record->apiID, record->apiHash));
  finishLoading();
}

void CredentialStore::takeOlderItems(const std::optional<QString> &idText,
                                     const SecretStore::ReadResult &hash) {
  const std::optional<qint64> apiID = idText ? credentialStoreDecimal(*idText) : std::nullopt;
  const std::optional<QString> apiHash = credentialStoreItemText(hash);
  setAPIID(apiID);
  setAPIHash(apiHash);
  const bool valid = apiID && apiHash && isValid(*apiID, *apiHash);
  setRequiresSetup(!valid);
  if (!valid) {
    finishLoading();
    return;
  }
  // Carried over to the current record; a refused write is tried again on the next launch.
  loadCall_ = keyring_.writeLater(
      QLatin1String(bundledAccount), credentialStoreEncodeRecord(*apiID, *apiHash),
      [this](const std::optional<SecretStore::Error> &) { finishLoading(); });
}

void CredentialStore::finishLoading() {
  loadCall_.reset();
  if (isLoading_)
    setIsLoading(false);
}

void CredentialStore::setRequiresSetup(bool value) {
  requiresSetup_ = value;
  emit requiresSetupChanged();
}

void CredentialStore::setAPIID(const std::optional<qint64> &value) {
  apiID_ = value;
  emit apiIDChanged();
}

void CredentialStore::setAPIHash(const std::optional<QString> &value) {
  apiHash_ = value;
  emit apiHashChanged();
}

void CredentialStore::setIsLoading(bool value) {
  isLoading_ = value;
  emit isLoadingChanged();
}
