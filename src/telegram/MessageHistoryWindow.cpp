#include "telegram/MessageHistoryWindow.h"

#include "telegram/TdlibValues.h"

#include <algorithm>

namespace MessageHistoryWindow {

QList<QJsonObject> latest(QList<QJsonObject> messages) {
  const auto key = [](const QJsonObject &message) {
    return std::pair(TdlibValues::integer(message.value(QLatin1String("date"))).value_or(0),
                     TdlibValues::integer(message.value(QLatin1String("id"))).value_or(0));
  };
  std::stable_sort(messages.begin(), messages.end(),
                   [&](const QJsonObject &a, const QJsonObject &b) { return key(a) < key(b); });
  if (messages.size() > capacity)
    messages.remove(0, messages.size() - capacity);
  return messages;
}

bool shouldRemoveMessages(const QJsonObject &deleteUpdate) {
  const QJsonValue fromCache = deleteUpdate.value(QLatin1String("from_cache"));
  return !(fromCache.isBool() && fromCache.toBool());
}

std::optional<qint64> nextCursor(const QList<QJsonObject> &page, qsizetype loadedCount,
                                 qint64 previousCursor) {
  if (loadedCount >= capacity)
    return std::nullopt;
  std::optional<qint64> smallest;
  for (const QJsonObject &message : page) {
    if (const auto id = TdlibValues::integer(message.value(QLatin1String("id"))))
      smallest = smallest ? std::min(*smallest, *id) : *id;
  }
  if (!smallest || *smallest <= 0)
    return std::nullopt;
  if (previousCursor != 0 && *smallest >= previousCursor)
    return std::nullopt;
  return smallest;
}

} // namespace MessageHistoryWindow
