#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// Message styles write dates as tokens such as "%timeOpened{%H:%M}%": a prefix, a strftime-like
// format and "}%". The codes %A %a %B %b %Y %y %e %d %H %I %M %S %p %m are written in the locale
// and the local time zone; everything else in the format is kept as written.
namespace MessageStyleDateTokens {

inline constexpr auto tokenEnd = "}%";

// Every token of that prefix replaced by the date written in its format. A prefix without a later
// "}%" is left as written, and so is everything after it.
QString replaceFormattedDateTokens(const QString &text, const QString &prefix,
                                   const QDateTime &date, const QLocale &locale = QLocale());

// The date written in one token's format.
QString formatted(const QString &format, const QDateTime &date, const QLocale &locale = QLocale());

} // namespace MessageStyleDateTokens
