#include "telegram/TelegramMessageText.h"

#include "telegram/TdlibValues.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

using TdlibValues::object;
using TdlibValues::text;

const auto fallbackText = QStringLiteral("Message");

enum class Wording { fixed, captionOr, formattedText, emoji };

struct ContentWording {
  Wording wording;
  QString word;
};

const QHash<QString, ContentWording> &contentWordings() {
  static const QHash<QString, ContentWording> table{
      {QStringLiteral("messageText"), {Wording::formattedText, fallbackText}},
      {QStringLiteral("messageAnimatedEmoji"), {Wording::emoji, QStringLiteral("Emoji")}},
      {QStringLiteral("messageDice"), {Wording::emoji, QStringLiteral("Emoji")}},
      {QStringLiteral("messagePhoto"), {Wording::captionOr, QStringLiteral("📷 Photo")}},
      {QStringLiteral("messageVideo"), {Wording::captionOr, QStringLiteral("🎬 Video")}},
      {QStringLiteral("messageVoiceNote"), {Wording::fixed, QStringLiteral("🎤 Voice message")}},
      {QStringLiteral("messageVideoNote"), {Wording::fixed, QStringLiteral("Video message")}},
      {QStringLiteral("messageSticker"), {Wording::fixed, QStringLiteral("Sticker")}},
      {QStringLiteral("messageAnimation"), {Wording::captionOr, QStringLiteral("Animation")}},
      {QStringLiteral("messageDocument"), {Wording::captionOr, QStringLiteral("📎 Document")}},
      {QStringLiteral("messageAudio"), {Wording::captionOr, QStringLiteral("🎵 Audio")}},
      {QStringLiteral("messageCall"), {Wording::fixed, QStringLiteral("Call")}},
      {QStringLiteral("messageLocation"), {Wording::fixed, QStringLiteral("📍 Location")}},
      {QStringLiteral("messageContact"), {Wording::fixed, QStringLiteral("Contact")}},
      {QStringLiteral("messagePoll"), {Wording::fixed, QStringLiteral("Poll")}},
  };
  return table;
}

// Dates and times of messages, read in the local time zone without asking the C library for the
// zone on every message (it looks at the zone file each time): the offset from UTC is kept for
// each quarter hour, as every zone changes its offset on a quarter hour, and forgotten after a
// minute, or at once when TZ changes, so that a change of the zone shows soon. The result carries
// the local wall clock in UTC form; only its date and time are read.
constexpr qint64 textClockBucket = 15 * 60;
constexpr qint64 textClockLifetime = 60;
// The furthest a date may lie from 1970 and still be shown: QDateTime counts milliseconds in 64
// bits, and a day to spare keeps the zone's offset added below inside that too. TDLib's dates
// are 32-bit; a date beyond this is no clock time at all.
constexpr qint64 textClockLimit = std::numeric_limits<qint64>::max() / 1000 - 24 * 60 * 60;

bool textClockShows(std::optional<qint64> secondsSince1970) {
  return secondsSince1970 && *secondsSince1970 >= -textClockLimit &&
         *secondsSince1970 <= textClockLimit;
}

QDateTime localTime(qint64 secondsSince1970) {
  static QHash<qint64, int> offsets;
  static qint64 offsetsSince = 0;
  static std::string offsetsZone;
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  const char *zone = std::getenv("TZ");
  if (now - offsetsSince > textClockLifetime || now < offsetsSince ||
      offsetsZone != (zone ? zone : "")) {
    offsets.clear();
    offsetsSince = now;
    offsetsZone = zone ? zone : "";
  }
  const qint64 bucket = secondsSince1970 >= 0
                            ? secondsSince1970 / textClockBucket
                            : -((-secondsSince1970 + textClockBucket - 1) / textClockBucket);
  auto offset = offsets.constFind(bucket);
  if (offset == offsets.cend())
    offset = offsets.insert(
        bucket, QDateTime::fromSecsSinceEpoch(bucket * textClockBucket).offsetFromUtc());
  return QDateTime::fromSecsSinceEpoch(secondsSince1970 + *offset, Qt::UTC);
}

const auto hourMinutePattern = QStringLiteral("H:mm");
const auto dayMonthPattern = QStringLiteral("d MMM");

// Formatting through the locale costs more than the rest of a message's time: the texts of the
// minutes and days already shown are kept, for the locale they were made in.
constexpr qsizetype textClockDaysKept = 400;

class TelegramTextClockTexts {
public:
  QString time(const QTime &time) {
    forgetOnLocaleChange();
    QString &text = times_[time.hour() * 60 + time.minute()];
    if (text.isNull())
      text = QLocale().toString(time, hourMinutePattern);
    return text;
  }

  QString date(const QDate &date) {
    forgetOnLocaleChange();
    if (dates_.size() >= textClockDaysKept)
      dates_.clear();
    QString &text = dates_[date.toJulianDay()];
    if (text.isNull())
      text = QLocale().toString(date, dayMonthPattern);
    return text;
  }

private:
  void forgetOnLocaleChange() {
    if (const QLocale current; current != locale_) {
      locale_ = current;
      times_.fill(QString());
      dates_.clear();
    }
  }

  QLocale locale_;
  QList<QString> times_ = QList<QString>(24 * 60);
  QHash<qint64, QString> dates_;
};

TelegramTextClockTexts &textClockTexts() {
  static TelegramTextClockTexts texts;
  return texts;
}

} // namespace

namespace TelegramMessageText {

QString messageText(const QJsonObject &content) {
  const std::optional<QString> type = text(content.value(QLatin1String("@type")));
  if (content.isEmpty() || !type)
    return fallbackText;
  const auto found = contentWordings().constFind(*type);
  if (found == contentWordings().cend())
    return QStringLiteral("Unsupported message");
  switch (found->wording) {
  case Wording::fixed:
    return found->word;
  case Wording::captionOr:
    return caption(content).value_or(found->word);
  case Wording::emoji:
    return text(content.value(QLatin1String("emoji"))).value_or(found->word);
  case Wording::formattedText:
    if (const auto formatted = object(content.value(QLatin1String("text"))))
      return text(formatted->value(QLatin1String("text"))).value_or(found->word);
    return found->word;
  }
  return found->word;
}

std::optional<QString> caption(const QJsonObject &content) {
  const std::optional<QJsonObject> formatted = object(content.value(QLatin1String("caption")));
  if (!formatted)
    return std::nullopt;
  std::optional<QString> words = text(formatted->value(QLatin1String("text")));
  if (!words || words->isEmpty())
    return std::nullopt;
  return words;
}

QString messageTime(std::optional<qint64> secondsSince1970) {
  if (!textClockShows(secondsSince1970))
    return {};
  return textClockTexts().time(localTime(*secondsSince1970).time());
}

QString timestampText(std::optional<qint64> secondsSince1970) {
  if (!textClockShows(secondsSince1970))
    return {};
  const QDateTime time = localTime(*secondsSince1970);
  const QDate today = localTime(QDateTime::currentSecsSinceEpoch()).date();
  if (time.date() == today)
    return textClockTexts().time(time.time());
  if (time.date() == today.addDays(-1))
    return QStringLiteral("Yesterday");
  return textClockTexts().date(time.date());
}

} // namespace TelegramMessageText
