#include "irc/PreservedHistory.h"

namespace PreservedHistory {

std::optional<QByteArray> storedData(const Preferences &preferences, const QString &key) {
  const QVariant stored = preferences.value(key);
  if (stored.typeId() != QMetaType::QByteArray)
    return std::nullopt;
  return stored.toByteArray();
}

void preserveUnreadable(Preferences &preferences, const QString &key, const QByteArray &bytes) {
  const QString first = key + QLatin1String(unreadableSuffix);
  const std::optional<QByteArray> kept = storedData(preferences, first);
  if (!kept) {
    preferences.setBytes(first, bytes);
    return;
  }
  if (*kept == bytes)
    return;
  // The first unreadable value stays where it is; a different one must not be lost either,
  // since the next save covers K. The same bytes found again (K is left alone, so every load
  // meets them) are kept only once.
  for (int number = 2;; ++number) {
    const QString numbered = first + QLatin1Char('.') + QString::number(number);
    const std::optional<QByteArray> held = storedData(preferences, numbered);
    if (!held) {
      preferences.setBytes(numbered, bytes);
      return;
    }
    if (*held == bytes)
      return;
  }
}

} // namespace PreservedHistory
