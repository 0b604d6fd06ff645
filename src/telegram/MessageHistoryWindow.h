#pragma once

#include <QJsonObject>
#include <QList>
#include <optional>

// The rules of the short per-chat window of raw TDLib messages: which messages it keeps, when a
// deletion may shrink it, and where the next history page starts. It holds no data.
namespace MessageHistoryWindow {

// The window size and the page size of every history request.
inline constexpr qsizetype capacity = 15;

// Oldest first by "date", then "id" (a missing member counts as 0), keeping the 15 newest.
QList<QJsonObject> latest(QList<QJsonObject> messages);
// Adds a message to a window in that order, as latest() would. A message newer than the
// window's newest (nearly every new message) is appended without sorting.
void add(QList<QJsonObject> &window, const QJsonObject &message);
// Whether the message sorts after every message of the window (an empty window included).
bool isNewest(const QList<QJsonObject> &window, const QJsonObject &message);

// TDLib also reports messages dropped from its local cache, which are not deleted at all.
bool shouldRemoveMessages(const QJsonObject &deleteUpdate);

// The message id to ask the next first-page request from, or none when paging is over: the
// window is full, the page is empty, or it brought nothing older than the previous cursor
// (0 for the first page).
std::optional<qint64> nextCursor(const QList<QJsonObject> &page, qsizetype loadedCount,
                                 qint64 previousCursor);

} // namespace MessageHistoryWindow
