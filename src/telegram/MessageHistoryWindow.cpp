/*
 * Keeps a short message window sorted by a (date, id) key and decides how it grows, shrinks and
 * pages back. Both ways of adding end with at most `capacity` messages: a message in order is
 * appended and the front trimmed, while a late one goes through the full sort in latest(). The
 * functions share no state; the caller owns the window and passes it in.
 */
#include "telegram/MessageHistoryWindow.h"

#include "telegram/TdlibValues.h"

#include <algorithm>

namespace MessageHistoryWindow {

namespace {
std::pair<qint64, qint64> historyWindowKey(const QJsonObject &message) {
  return {TdlibValues::integer(message.value(QLatin1String("date"))).value_or(0),
          TdlibValues::integer(message.value(QLatin1String("id"))).value_or(0)};
}
} // namespace

bool isNewest(const QList<QJsonObject> &window, const QJsonObject &message) {
  return window.isEmpty() || historyWindowKey(window.constLast()) < historyWindowKey(message);
}

// The window must already be in order, since only its last message is compared. A late message
// older than everything in a full window is itself dropped again.
void add(QList<QJsonObject> &window, const QJsonObject &message) {
  // Equal keys keep arrival order, as the stable sort does.
  if (!window.isEmpty() && historyWindowKey(message) < historyWindowKey(window.constLast())) {
    window.append(message);
    window = latest(std::move(window));
    return;
  }
  window.append(message);
  if (window.size() > capacity)
    window.remove(0, window.size() - capacity);
}

QList<QJsonObject> latest(QList<QJsonObject> messages) {
  // Runs on every stored message: each message's key is read once, not at every comparison.
  struct Keyed {
    std::pair<qint64, qint64> key;
    qsizetype index;
  };
  QList<Keyed> keyed;
  keyed.reserve(messages.size());
  for (qsizetype i = 0; i < messages.size(); ++i) {
    const QJsonObject &message = messages.at(i);
    keyed.append({historyWindowKey(message), i});
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const Keyed &a, const Keyed &b) { return a.key < b.key; });
  // With 18 messages this is 3, so indexes 3 to 17 stay; with 10 the difference is -5 and
  // everything stays.
  const qsizetype first = std::max<qsizetype>(0, keyed.size() - capacity);
  QList<QJsonObject> window;
  window.reserve(keyed.size() - first);
  for (qsizetype i = first; i < keyed.size(); ++i)
    window.append(messages.at(keyed.at(i).index));
  return window;
}

// A missing or non-boolean "from_cache" counts as a real deletion.
bool shouldRemoveMessages(const QJsonObject &deleteUpdate) {
  const QJsonValue fromCache = deleteUpdate.value(QLatin1String("from_cache"));
  return !(fromCache.isBool() && fromCache.toBool());
}

// The page may be in any order: ids 90, 70, 80 after cursor 100 give 70.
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
  // Without this check, a page that brings nothing older would be requested again and again.
  if (previousCursor != 0 && *smallest >= previousCursor)
    return std::nullopt;
  return smallest;
}

} // namespace MessageHistoryWindow
