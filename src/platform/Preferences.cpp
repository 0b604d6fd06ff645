#include "platform/Preferences.h"

#include <QCoreApplication>
#include <QSettings>

#include <QFileInfo>
#include <QSet>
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

QString dataFolderFor(const QString &iniPath) {
  const QFileInfo ini(iniPath);
  return ini.path() + QLatin1Char('/') + ini.completeBaseName() + QLatin1String(".data");
}

// The INI format keeps only texts and byte arrays as they were: numbers and booleans come back
// as texts, a list as texts (or invalid when empty). A map is written whole through QDataStream,
// so any other value travels inside a map of one member with a name no caller uses.
const QString typedMember = QStringLiteral("\u0001typed");

QVariant toIni(const QVariant &value) {
  switch (value.typeId()) {
  case QMetaType::QString:
  case QMetaType::QByteArray:
    return value;
  default:
    return QVariantMap{{typedMember, value}};
  }
}

QVariant fromIni(const QVariant &stored) {
  if (stored.typeId() == QMetaType::QVariantMap) {
    const QVariantMap map = stored.toMap();
    if (map.size() == 1 && map.constBegin().key() == typedMember)
      return map.constBegin().value();
  }
  return stored;
}

} // namespace

Preferences &Preferences::shared() {
  static Preferences *instance = [] {
    auto *made = new Preferences(defaultIniPath());
    // The process-wide store is never destroyed, so QSettings would not write what changed in
    // the last turn before quitting, and the data files still queued would be cut off: both
    // are finished once the application's objects have saved what they hold.
    if (QCoreApplication *application = QCoreApplication::instance())
      QObject::connect(application, &QCoreApplication::aboutToQuit, made, &Preferences::sync);
    qAddPostRoutine([] {
      Preferences::shared().waitForWrites();
      Preferences::shared().sync();
    });
    return made;
  }();
  return *instance;
}

Preferences::Preferences(const QString &iniPath, QObject *parent)
    : QObject(parent), settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)),
      data_(dataFolderFor(iniPath), [this] {
        // On the writer's thread: what it did is taken up on this object's.
        QMetaObject::invokeMethod(this, &Preferences::settleWrites, Qt::QueuedConnection);
      }) {
  migrateDataValues();
}

Preferences::~Preferences() {
  // Nothing is left to tell once the object goes; what failed is in the logs.
  for (const PreferenceDataWriter::Failure &failure : data_.waitForWrites())
    logWriteFailure(failure);
}

void Preferences::logWriteFailure(const PreferenceDataWriter::Failure &failure) {
  qWarning("Preferences: %s", qPrintable(failure.reason));
}

QStringList Preferences::report(const QList<PreferenceDataWriter::Failure> &failures) {
  QStringList keys;
  for (const PreferenceDataWriter::Failure &failure : failures) {
    logWriteFailure(failure);
    keys.append(failure.key);
    emit dataWriteFailed(failure.key);
  }
  return keys;
}

void Preferences::settleWrites() {
  data_.releaseWritten();
  report(data_.takeFailures());
}

QStringList Preferences::waitForWrites() {
  return report(data_.waitForWrites());
}

void Preferences::migrateDataValues() {
  QStringList moving;
  const QStringList iniKeys = settings_->allKeys();
  for (const QString &encoded : iniKeys) {
    const QVariant value = settings_->value(encoded);
    if (value.typeId() != QMetaType::QByteArray)
      continue;
    const QString key = decodeKey(encoded);
    // A file already there is newer: the INI entry outlived a move that was cut short.
    if (data_.contains(key) || data_.setValue(key, {value.toByteArray()}))
      moving.append(encoded);
  }
  if (moving.isEmpty())
    return;
  // An entry leaves the INI file only once its file is on the disk.
  QSet<QString> failed;
  for (const PreferenceDataWriter::Failure &failure : data_.waitForWrites()) {
    logWriteFailure(failure);
    failed.insert(encodeKey(failure.key));
  }
  for (const QString &encoded : std::as_const(moving))
    if (!failed.contains(encoded))
      settings_->remove(encoded);
  settings_->sync();
}

QVariant Preferences::stored(const QString &key) const {
  if (std::optional<QByteArray> bytes = data_.value(key))
    return *bytes;
  return fromIni(settings_->value(encodeKey(key)));
}

bool Preferences::contains(const QString &key) const {
  return data_.contains(key) || settings_->contains(encodeKey(key));
}

bool Preferences::boolValue(const QString &key, bool defaultValue) const {
  const QVariant found = stored(key);
  if (!found.isValid())
    return defaultValue;
  if (found.typeId() == QMetaType::Bool)
    return found.toBool();
  const QString text = found.toString().trimmed().toLower();
  if (text == QLatin1String("true") || text == QLatin1String("1"))
    return true;
  if (text == QLatin1String("false") || text == QLatin1String("0"))
    return false;
  return defaultValue;
}

QString Preferences::stringValue(const QString &key, const QString &defaultValue) const {
  const QVariant found = stored(key);
  if (!found.isValid() || !found.canConvert<QString>())
    return defaultValue;
  return found.toString();
}

qint64 Preferences::intValue(const QString &key, qint64 defaultValue) const {
  const QVariant found = stored(key);
  if (!found.isValid())
    return defaultValue;
  bool ok = false;
  const qint64 value = found.toString().trimmed().toLongLong(&ok);
  return ok ? value : defaultValue;
}

double Preferences::doubleValue(const QString &key, double defaultValue) const {
  const QVariant found = stored(key);
  if (!found.isValid())
    return defaultValue;
  bool ok = false;
  const double value = found.toString().trimmed().toDouble(&ok);
  return ok ? value : defaultValue;
}

QByteArray Preferences::bytesValue(const QString &key, const QByteArray &defaultValue) const {
  const QVariant found = stored(key);
  if (!found.isValid())
    return defaultValue;
  return found.toByteArray();
}

QVariant Preferences::value(const QString &key, const QVariant &defaultValue) const {
  return contains(key) ? stored(key) : defaultValue;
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
bool Preferences::setBytes(const QString &key, const QByteArray &value) {
  return store(key, value);
}
bool Preferences::setData(const QString &key, const DataPieces &pieces, const QString &after) {
  if (!PreferenceDataFiles::fileNameForKey(key))
    return store(key, pieces.join().value_or(QByteArray())); // kept in the INI file
  const Held before = held(key);
  const bool written = data_.setValue(key, pieces, after);
  if (written)
    removeIniEntry(key);
  announce(key, before);
  return written;
}

bool Preferences::Held::operator==(const Held &other) const {
  if (present != other.present || data != other.data)
    return false;
  if (!present)
    return true;
  if (data)
    return revision == other.revision;
  // A text "5" and a number 5 read alike but are stored differently: a change.
  return ini.typeId() == other.ini.typeId() && ini == other.ini;
}

Preferences::Held Preferences::held(const QString &key) const {
  if (data_.contains(key))
    return {true, true, data_.revision(key), {}};
  if (key.isEmpty()) // QSettings holds no value under an empty key, and warns when asked
    return {};
  const QVariant ini = settings_->value(encodeKey(key));
  return {ini.isValid(), false, 0, ini};
}

void Preferences::announce(const QString &key, const Held &before) {
  emit changed(key);
  if (!(held(key) == before))
    emit valueChanged(key);
}

void Preferences::removeIniEntry(const QString &key) {
  const QString encoded = encodeKey(key);
  if (settings_->contains(encoded))
    settings_->remove(encoded);
}

quint64 Preferences::dataRevision(const QString &key) const {
  return data_.revision(key);
}
bool Preferences::setValue(const QString &key, const QVariant &value) {
  return store(key, value);
}

bool Preferences::copyValue(const QString &from, const QString &to) {
  if (!data_.contains(from) || !PreferenceDataFiles::fileNameForKey(to))
    return contains(from) && store(to, stored(from));
  const Held before = held(to);
  const bool written = data_.copy(from, to);
  if (written)
    removeIniEntry(to);
  announce(to, before);
  return written;
}

void Preferences::remove(const QString &key) {
  const Held before = held(key);
  data_.remove(key);
  settings_->remove(encodeKey(key));
  announce(key, before);
}

QStringList Preferences::keys(const QString &prefix) const {
  QSet<QString> seen;
  QStringList result;
  const auto add = [&](const QString &key) {
    if (key.startsWith(prefix) && !seen.contains(key)) {
      seen.insert(key);
      result.append(key);
    }
  };
  for (const QString &key : data_.keys())
    add(key);
  for (const QString &encoded : settings_->allKeys())
    add(decodeKey(encoded));
  result.sort(); // as the INI file alone listed them
  return result;
}

void Preferences::sync() {
  settings_->sync();
}

QString Preferences::fileName() const {
  return settings_->fileName();
}

QString Preferences::dataFolder() const {
  return data_.folder();
}

bool Preferences::store(const QString &key, const QVariant &value) {
  if (value.typeId() == QMetaType::QByteArray && PreferenceDataFiles::fileNameForKey(key))
    return setData(key, {value.toByteArray()});
  const Held before = held(key);
  data_.remove(key);
  settings_->setValue(encodeKey(key), toIni(value));
  announce(key, before);
  return true;
}
