#include "core/PreservedHistory.h"

namespace {

// The bytes this object remembers are normally the very buffer the preferences hold, so the
// comparison ends at the pointer; anything else is compared in full.
bool sameData(const std::optional<QByteArray> &a, const std::optional<QByteArray> &b) {
  if (!a || !b)
    return !a && !b;
  return a->size() == b->size() && (a->constData() == b->constData() || *a == *b);
}

QString writeError(const QString &key) {
  return QStringLiteral("the preferences could not write \"%1\".").arg(key);
}

} // namespace

PreservedHistory::PreservedHistory(Preferences &preferences, QString key)
    : preferences_(preferences), key_(std::move(key)) {}

void PreservedHistory::remember(std::optional<QByteArray> bytes, bool decodes) {
  known_ = Known{std::move(bytes), decodes};
}

std::optional<QString>
PreservedHistory::saveEncoded(const QByteArray &encoded,
                              const std::function<bool(const QByteArray &)> &decodes) {
  const std::optional<QByteArray> previous = storedData(preferences_, key_);
  if (previous) {
    const bool known = known_ && sameData(known_->bytes, previous);
    // Without its backup the previous value must stay where it is.
    if ((known ? known_->decodes : decodes(*previous)) &&
        !preferences_.copyValue(key_, backupKey()))
      return writeError(backupKey());
  }
  if (!preferences_.setBytes(key_, encoded))
    return writeError(key_);
  // Remember what the preferences now hold (sharing their buffer), not the caller's copy.
  remember(storedData(preferences_, key_), true);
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
  if (!kept)
    return preferences.setBytes(first, bytes);
  if (*kept == bytes)
    return true;
  // The first unreadable value stays where it is; a different one must not be lost either,
  // since the next save covers K. The same bytes found again (K is left alone, so every load
  // meets them) are kept only once.
  for (int number = 2;; ++number) {
    const QString numbered = first + QLatin1Char('.') + QString::number(number);
    const std::optional<QByteArray> held = storedData(preferences, numbered);
    if (!held)
      return preferences.setBytes(numbered, bytes);
    if (*held == bytes)
      return true;
  }
}
