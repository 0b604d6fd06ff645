#include "core/StoredMessageDisplay.h"

#include <QLocale>
#include <QTimeZone>

namespace StoredMessageDisplay {

QString timeText(const QDateTime &date) {
  // The zone is read once: asking the C library for local time re-reads the zone file on every
  // call, which would cost more than building the rest of a message.
  static const QTimeZone zone = QTimeZone::systemTimeZone();
  return QLocale().toString(date.toTimeZone(zone).time(), QLocale::ShortFormat);
}

QUuid senderID(const QString &messageID) {
  // QUuid alone would also take braces, or read the first 36 characters of a longer text.
  QUuid id = messageID.size() == 36 ? QUuid::fromString(messageID) : QUuid();
  return id.isNull() ? QUuid::createUuid() : id;
}

} // namespace StoredMessageDisplay
