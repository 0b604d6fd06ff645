#include "core/PreservedHistory.h"

QString PreservedHistory::writeError(const QString &key) {
  return QStringLiteral("the preferences could not write \"%1\".").arg(key);
}

PreservedHistory::PreservedHistory(Preferences &preferences, QString key)
    : preferences_(preferences), key_(std::move(key)) {}

bool PreservedHistory::isCompanionKey(const QString &key) {
  return key.endsWith(QLatin1String(backupSuffix)) || key.contains(QLatin1String(unreadableSuffix));
}

void PreservedHistory::remember(bool decodes) {
  known_ = Known{preferences_.dataRevision(key_), decodes};
}

std::optional<QString>
PreservedHistory::saveEncoded(const DataPieces &encoded,
                              const std::function<bool(const QByteArray &)> &decodes) {
  const quint64 revision = preferences_.dataRevision(key_);
  const bool known = known_ && revision != 0 && known_->revision == revision;
  const std::optional<QByteArray> previous = known ? std::nullopt : storedData(preferences_, key_);
  QString after;
  if (known ? known_->decodes : previous && decodes(*previous)) {
    // Without its backup the previous value must stay where it is.
    if (!preferences_.copyValue(key_, backupKey()))
      return writeError(backupKey());
    after = backupKey();
  }
  if (!preferences_.setData(key_, encoded, after))
    return writeError(key_);
  remember(true);
  savedSize_ = encoded.size();
  return std::nullopt;
}

std::optional<QByteArray> PreservedHistory::storedData(const Preferences &preferences,
                                                       const QString &key) {
  const QVariant stored = preferences.value(key);
  if (stored.typeId() != QMetaType::QByteArray)
    return std::nullopt;
  return stored.toByteArray();
}

bool PreservedHistory::preserveUnreadable(Preferences &preferences, const QString &key,
                                          const QByteArray &bytes) {
  const QString first = key + QLatin1String(unreadableSuffix);
  const std::optional<QByteArray> kept = storedData(preferences, first);
  // The bytes are kept on the disk before anyone may save over them (a rare wait, at load).
  const auto keptOnDisk = [&preferences](const QString &where, const QByteArray &value) {
    if (preferences.setBytes(where, value) && !preferences.waitForWrites().contains(where))
      return true;
    preferences.remove(where); // held nothing before, and holds nothing on the disk
    return false;
  };
  if (!kept)
    return keptOnDisk(first, bytes);
  if (*kept == bytes)
    return true;
  // The first unreadable value stays where it is; a different one must not be lost either,
  // since the next save covers K. The same bytes found again (K is left alone, so every load
  // meets them) are kept only once.
  for (int number = 2;; ++number) {
    const QString numbered = first + QLatin1Char('.') + QString::number(number);
    const std::optional<QByteArray> held = storedData(preferences, numbered);
    if (!held)
      return keptOnDisk(numbered, bytes);
    if (*held == bytes)
      return true;
  }
}
