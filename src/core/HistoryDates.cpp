#include "core/HistoryDates.h"

#include <cmath>

namespace {

// 2001-01-01 00:00:00 UTC in milliseconds since 1970.
constexpr qint64 historyEpochMSecs = 978307200000LL;
// Beyond this a number is no date QDateTime can hold (about three million years).
constexpr double historyLargestSeconds = 1e14;

} // namespace

namespace HistoryDates {

std::optional<double> secondsSince2001(const QDateTime &date) {
  if (!date.isValid())
    return std::nullopt;
  const double seconds = double(date.toMSecsSinceEpoch() - historyEpochMSecs) / 1000.0;
  if (std::fabs(seconds) > historyLargestSeconds)
    return std::nullopt;
  return seconds;
}

std::optional<QDateTime> dateFromSecondsSince2001(double seconds) {
  if (!std::isfinite(seconds) || std::fabs(seconds) > historyLargestSeconds)
    return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(historyEpochMSecs + std::llround(seconds * 1000.0),
                                        Qt::UTC);
}

} // namespace HistoryDates
