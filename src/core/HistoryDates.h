#pragma once

#include <QDateTime>
#include <optional>

// Dates in the stored chat histories: numbers of seconds, with fraction, since
// 2001-01-01 00:00:00 UTC.
namespace HistoryDates {

// Nothing for a date the reader would refuse (invalid, or too far from 2001 to be read back),
// so that whatever is written can be read again.
std::optional<double> secondsSince2001(const QDateTime &date);
// The UTC date, to the millisecond; nothing for a number that is no such date.
std::optional<QDateTime> dateFromSecondsSince2001(double seconds);

} // namespace HistoryDates
