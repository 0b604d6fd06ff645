#include "core/StoredMessageDisplay.h"

#include <QLocale>
#include <QTimeZone>
#include <optional>

namespace StoredMessageDisplay {

QString timeText(const QDateTime &date) {
  // The zone is read once: asking the C library for local time re-reads the zone file on every
  // call, which would cost more than building the rest of a message.
  static const QTimeZone zone = QTimeZone::systemTimeZone();
  // The messages of a burst mostly share their second: the text of the last one is kept.
  struct Last {
    qint64 second = 0;
    QLocale locale;
    QString text;
  };
  thread_local std::optional<Last> last;
  const QLocale locale;
  const auto format = [&] {
    return locale.toString(date.toTimeZone(zone).time(), QLocale::ShortFormat);
  };
  if (!date.isValid())
    return format();
  const qint64 msecs = date.toMSecsSinceEpoch();
  const qint64 second = msecs / 1000 - (msecs % 1000 < 0 ? 1 : 0);
  if (!last || last->second != second || last->locale != locale)
    last = Last{second, locale, format()};
  return last->text;
}

QUuid senderID(const QString &messageID) {
  // QUuid alone would also take braces, or read the first 36 characters of a longer text.
  QUuid id = messageID.size() == 36 ? QUuid::fromString(messageID) : QUuid();
  return id.isNull() ? QUuid::createUuid() : id;
}

} // namespace StoredMessageDisplay
