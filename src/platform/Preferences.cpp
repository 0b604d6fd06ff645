#include "platform/Preferences.h"

#include <QStandardPaths>

namespace {

QString defaultIniPath() {
  // QSettings' own default location for IniFormat/UserScope, spelled out so that the
  // file name is fixed: <XDG_CONFIG_HOME>/Quorvex/Quorvex 5.conf
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Quorvex/Quorvex 5.conf");
}

// QSettings reads "/" as a group separator and folds repeated or trailing ones, so keys
// that carry base64 text would not round-trip. Encode the few characters it treats specially.
QString encodeKey(const QString &key) {
  QString encoded;
  encoded.reserve(key.size());
  for (const QChar c : key) {
    if (c == u'%')
      encoded += QLatin1String("%25");
    else if (c == u'/')
      encoded += QLatin1String("%2F");
    else if (c == u'\\')
      encoded += QLatin1String("%5C");
    else
      encoded += c;
  }
  return encoded;
}

QString decodeKey(const QString &key) {
  if (!key.contains(u'%'))
    return key;
  QString decoded;
  decoded.reserve(key.size());
  for (qsizetype i = 0; i < key.size(); ++i) {
    const QStringView escape = QStringView(key).mid(i, 3);
    if (escape == QLatin1String("%25")) {
      decoded += u'%';
      i += 2;
    } else if (escape == QLatin1String("%2F")) {
      decoded += u'/';
      i += 2;
    } else if (escape == QLatin1String("%5C")) {
      decoded += u'\\';
      i += 2;
    } else {
      decoded += key[i];
    }
  }
  return decoded;
}

} // namespace

Preferences &Preferences::shared() {
  static Preferences *instance = new Preferences(defaultIniPath());
  return *instance;
}

Preferences::Preferences(const QString &iniPath, QObject *parent)
    : QObject(parent), settings_(iniPath, QSettings::IniFormat) {}

Preferences::~Preferences() = default;

bool Preferences::contains(const QString &key) const {
  return settings_.contains(encodeKey(key));
}

bool Preferences::boolValue(const QString &key, bool defaultValue) const {
  const QVariant stored = settings_.value(encodeKey(key));
  if (!stored.isValid())
    return defaultValue;
  if (stored.typeId() == QMetaType::Bool)
    return stored.toBool();
  const QString text = stored.toString().trimmed().toLower();
  if (text == QLatin1String("true") || text == QLatin1String("1"))
    return true;
  if (text == QLatin1String("false") || text == QLatin1String("0"))
    return false;
  return defaultValue;
}

QString Preferences::stringValue(const QString &key, const QString &defaultValue) const {
  const QVariant stored = settings_.value(encodeKey(key));
  if (!stored.isValid() || !stored.canConvert<QString>())
    return defaultValue;
  return stored.toString();
}

qint64 Preferences::intValue(const QString &key, qint64 defaultValue) const {
  const QVariant stored = settings_.value(encodeKey(key));
  if (!stored.isValid())
    return defaultValue;
  bool ok = false;
  const qint64 value = stored.toString().trimmed().toLongLong(&ok);
  return ok ? value : defaultValue;
}

double Preferences::doubleValue(const QString &key, double defaultValue) const {
  const QVariant stored = settings_.value(encodeKey(key));
  if (!stored.isValid())
    return defaultValue;
  bool ok = false;
  const double value = stored.toString().trimmed().toDouble(&ok);
  return ok ? value : defaultValue;
}

QByteArray Preferences::bytesValue(const QString &key, const QByteArray &defaultValue) const {
  const QVariant stored = settings_.value(encodeKey(key));
  if (!stored.isValid())
    return defaultValue;
  return stored.toByteArray();
}

QVariant Preferences::value(const QString &key, const QVariant &defaultValue) const {
  return settings_.value(encodeKey(key), defaultValue);
}

void Preferences::setBool(const QString &key, bool value) {
  store(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}
void Preferences::setString(const QString &key, const QString &value) {
  store(key, value);
}
void Preferences::setInt(const QString &key, qint64 value) {
  store(key, value);
}
void Preferences::setDouble(const QString &key, double value) {
  store(key, value);
}
void Preferences::setBytes(const QString &key, const QByteArray &value) {
  store(key, value);
}
void Preferences::setValue(const QString &key, const QVariant &value) {
  store(key, value);
}

void Preferences::remove(const QString &key) {
  settings_.remove(encodeKey(key));
  emit changed(key);
}

QStringList Preferences::keys(const QString &prefix) const {
  QStringList result;
  for (const QString &stored : settings_.allKeys()) {
    const QString key = decodeKey(stored);
    if (key.startsWith(prefix))
      result.append(key);
  }
  return result;
}

void Preferences::sync() {
  settings_.sync();
}

QString Preferences::fileName() const {
  return settings_.fileName();
}

void Preferences::store(const QString &key, const QVariant &value) {
  settings_.setValue(encodeKey(key), value);
  emit changed(key);
}
