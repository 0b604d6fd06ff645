#include "transcript/MessageStyleDateTokens.h"

#include <QHash>

namespace {

// The codes written with the locale's own date patterns. %I and %p are written by hand: the
// locale's 12-hour pattern only counts to 12 when the same format also shows AM or PM.
const QHash<QChar, QString> &dateTokensPatterns() {
  static const QHash<QChar, QString> patterns = {
      {u'A', QStringLiteral("dddd")}, {u'a', QStringLiteral("ddd")},
      {u'B', QStringLiteral("MMMM")}, {u'b', QStringLiteral("MMM")},
      {u'Y', QStringLiteral("yyyy")}, {u'y', QStringLiteral("yy")},
      {u'e', QStringLiteral("d")},    {u'd', QStringLiteral("dd")},
      {u'H', QStringLiteral("HH")},   {u'M', QStringLiteral("mm")},
      {u'S', QStringLiteral("ss")},   {u'm', QStringLiteral("MM")},
  };
  return patterns;
}

QString dateTokensCode(QChar code, const QDateTime &local, const QLocale &locale) {
  if (const auto pattern = dateTokensPatterns().constFind(code);
      pattern != dateTokensPatterns().cend())
    return locale.toString(local, *pattern);
  const int hour = local.time().hour();
  if (code == u'I') {
    const int twelve = hour % 12 == 0 ? 12 : hour % 12;
    return locale.toString(twelve).rightJustified(2, locale.zeroDigit().front());
  }
  return hour < 12 ? locale.amText() : locale.pmText(); // %p
}

bool dateTokensIsCode(QChar code) {
  return dateTokensPatterns().contains(code) || code == u'I' || code == u'p';
}

} // namespace

namespace MessageStyleDateTokens {

QString formatted(const QString &format, const QDateTime &date, const QLocale &locale) {
  const QDateTime local = date.toLocalTime();
  QString result;
  for (qsizetype i = 0; i < format.size(); ++i) {
    if (format[i] == u'%' && i + 1 < format.size() && dateTokensIsCode(format[i + 1])) {
      result += dateTokensCode(format[i + 1], local, locale);
      ++i;
    } else {
      result += format[i];
    }
  }
  return result;
}

QString replaceFormattedDateTokens(const QString &text, const QString &prefix,
                                   const QDateTime &date, const QLocale &locale) {
  QString result = text;
  // The search goes on after each written date, so a format holding the prefix itself is
  // written once rather than read again.
  qsizetype from = 0;
  while (true) {
    const qsizetype start = result.indexOf(prefix, from);
    if (start < 0 || prefix.isEmpty())
      break;
    const qsizetype formatStart = start + prefix.size();
    const qsizetype end = result.indexOf(QLatin1String(tokenEnd), formatStart);
    if (end < 0)
      break;
    const QString written = formatted(result.sliced(formatStart, end - formatStart), date, locale);
    result.replace(start, end + 2 - start, written);
    from = start + written.size();
  }
  return result;
}

} // namespace MessageStyleDateTokens
