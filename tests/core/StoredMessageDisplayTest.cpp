#include "core/StoredMessageDisplay.h"

#include <QLocale>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// The time shown under a message, as the locale of the moment writes the local time: asked
// again for the same second, for another second, and after the locale changed.
TEST(StoredMessageDisplay, TheTimeTextFollowsTheSecondAndTheLocale) {
  const QLocale before;
  const QTimeZone zone = QTimeZone::systemTimeZone();
  const QDateTime noon = QDateTime::fromMSecsSinceEpoch(1'700'000'000'250, Qt::UTC);
  const auto expected = [&](const QDateTime &date) {
    return QLocale().toString(date.toTimeZone(zone).time(), QLocale::ShortFormat);
  };
  const QDateTime dates[] = {noon, noon.addMSecs(500), noon.addSecs(61), noon.addSecs(-3600),
                             QDateTime::fromMSecsSinceEpoch(-1'500, Qt::UTC), noon};
  for (const char *name : {"en_US", "de_DE", "en_US"}) {
    QLocale::setDefault(QLocale(QString::fromLatin1(name)));
    for (const QDateTime &date : dates) {
      SCOPED_TRACE(name + (u' ' + date.toString(Qt::ISODateWithMs)).toStdString());
      EXPECT_EQ(StoredMessageDisplay::timeText(date), expected(date));
    }
  }
  EXPECT_NE(StoredMessageDisplay::timeText(noon), StoredMessageDisplay::timeText(noon.addSecs(61)));
  QLocale::setDefault(before);
}

} // namespace
