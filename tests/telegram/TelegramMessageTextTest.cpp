/*
 * Checks the texts TelegramMessageText makes from a message's content and from its date. Content
 * cases are a table of JSON snippets and expected strings. Time cases depend on two process-wide
 * settings, the TZ variable and the default QLocale, which the TelegramMessageTimes suite sets
 * once and gives back at its end; a test that changes either has to restore the suite's values
 * before the next one runs.
 */
#include "telegram/TelegramMessageText.h"
#include "TelegramCaseName.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QLocale>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <limits>
#include <time.h>

namespace {

struct TextCase {
  const char *name;
  const char *content;
  QString expected;
};

void PrintTo(const TextCase &c, std::ostream *out) {
  *out << c.name;
}

class TelegramMessageTextTable : public testing::TestWithParam<TextCase> {};

TEST_P(TelegramMessageTextTable, NamesEachContentType) {
  // JSON that does not parse becomes an empty object here, which reads as Message, like the row
  // named empty.
  const QJsonObject content = QJsonDocument::fromJson(GetParam().content).object();
  EXPECT_EQ(TelegramMessageText::messageText(content), GetParam().expected);
}

// A non-empty caption replaces the label of a photo or document, while a voice note keeps its
// label. An unknown type gives Unsupported message; a missing type, or one that is not a string,
// gives Message.
INSTANTIATE_TEST_SUITE_P(
    Contents, TelegramMessageTextTable,
    testing::Values(
        TextCase{"text",
                 R"({"@type":"messageText","text":{"@type":"formattedText","text":"Hi there",
                     "entities":[]}})",
                 u"Hi there"_qs},
        TextCase{"textWithoutFormattedText", R"({"@type":"messageText"})", u"Message"_qs},
        TextCase{"textWithoutWords", R"({"@type":"messageText","text":{"@type":"formattedText"}})",
                 u"Message"_qs},
        TextCase{"animatedEmoji", R"({"@type":"messageAnimatedEmoji","emoji":"🔥"})", u"🔥"_qs},
        TextCase{"diceWithoutEmoji", R"({"@type":"messageDice","value":3})", u"Emoji"_qs},
        TextCase{"photoWithoutCaption", R"({"@type":"messagePhoto"})", u"📷 Photo"_qs},
        TextCase{"photoWithEmptyCaption",
                 R"({"@type":"messagePhoto","caption":{"@type":"formattedText","text":""}})",
                 u"📷 Photo"_qs},
        TextCase{"photoWithCaption",
                 R"({"@type":"messagePhoto","caption":{"@type":"formattedText","text":"Beach"}})",
                 u"Beach"_qs},
        TextCase{"video", R"({"@type":"messageVideo"})", u"🎬 Video"_qs},
        TextCase{"voiceNoteIgnoresCaption",
                 R"({"@type":"messageVoiceNote","caption":{"@type":"formattedText","text":"x"}})",
                 u"🎤 Voice message"_qs},
        TextCase{"videoNote", R"({"@type":"messageVideoNote"})", u"Video message"_qs},
        TextCase{"sticker", R"({"@type":"messageSticker"})", u"Sticker"_qs},
        TextCase{"animation", R"({"@type":"messageAnimation"})", u"Animation"_qs},
        TextCase{"documentWithCaption",
                 R"({"@type":"messageDocument","caption":{"@type":"formattedText",
                     "text":"Minutes"}})",
                 u"Minutes"_qs},
        TextCase{"document", R"({"@type":"messageDocument"})", u"📎 Document"_qs},
        TextCase{"audio", R"({"@type":"messageAudio"})", u"🎵 Audio"_qs},
        TextCase{"call", R"({"@type":"messageCall","duration":12})", u"Call"_qs},
        TextCase{"location", R"({"@type":"messageLocation"})", u"📍 Location"_qs},
        TextCase{"contact", R"({"@type":"messageContact"})", u"Contact"_qs},
        TextCase{"poll", R"({"@type":"messagePoll"})", u"Poll"_qs},
        TextCase{"other", R"({"@type":"messageChatJoinByLink"})", u"Unsupported message"_qs},
        TextCase{"empty", R"({})", u"Message"_qs},
        TextCase{"typeNotText", R"({"@type":5})", u"Message"_qs}),
    conversiontest::CaseName());

// Times read in a fixed zone and an English locale, whatever the machine is set to.
class TelegramMessageTimes : public testing::Test {
protected:
  static void SetUpTestSuite() {
    // Null when TZ was not set, which TearDownTestSuite tells apart from an empty value so that it
    // can unset the variable again.
    savedZone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library take up the new TZ; localtime_r, for one, need not read it by itself.
    tzset();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  static void TearDownTestSuite() {
    if (savedZone.isNull())
      qunsetenv("TZ");
    else
      qputenv("TZ", savedZone);
    tzset();
    QLocale::setDefault(QLocale::system());
  }
  // Reads date and time in the zone TZ names, so the hours and minutes passed in are the ones the
  // expected strings show.
  static qint64 at(QDate date, QTime time) {
    return QDateTime(date, time, Qt::LocalTime).toSecsSinceEpoch();
  }
  static inline QByteArray savedZone;
};

// Unlike a chat's time, a message's time carries no day: seven days ago still gives 9:05. A
// missing date gives an empty text.
TEST_F(TelegramMessageTimes, MessagesShowHoursAndMinutesOnAnyDay) {
  const QDate today = QDate::currentDate();
  EXPECT_EQ(TelegramMessageText::messageTime(at(today, QTime(9, 5))), u"9:05"_qs);
  EXPECT_EQ(TelegramMessageText::messageTime(at(today.addDays(-7), QTime(9, 5))), u"9:05"_qs);
  EXPECT_EQ(TelegramMessageText::messageTime(at(today, QTime(23, 59))), u"23:59"_qs);
  EXPECT_EQ(TelegramMessageText::messageTime(std::nullopt), u""_qs);
  // 12:00 UTC on 1 July is 14:00 in Berlin (summer time).
  EXPECT_EQ(TelegramMessageText::messageTime(
                QDateTime(QDate(2024, 7, 1), QTime(12, 0), QTimeZone::utc()).toSecsSinceEpoch()),
            u"14:00"_qs);
  // Both sides of the night the clocks go forward (2:00 becomes 3:00 on 31 March 2024), and the
  // other zone after TZ changes.
  const auto utc = [](int hour, int minute) {
    return QDateTime(QDate(2024, 3, 31), QTime(hour, minute), QTimeZone::utc()).toSecsSinceEpoch();
  };
  // One minute apart, these two read 1:59 and 3:00, because Berlin goes from one to two hours
  // ahead of UTC at 1:00 UTC. A single offset for the whole day would get one of them wrong.
  EXPECT_EQ(TelegramMessageText::messageTime(utc(0, 59)), u"1:59"_qs);
  EXPECT_EQ(TelegramMessageText::messageTime(utc(1, 0)), u"3:00"_qs);
  EXPECT_EQ(TelegramMessageText::messageTime(utc(1, 14)), u"3:14"_qs);
  qputenv("TZ", "Asia/Kathmandu");
  tzset();
  // Kathmandu is 5:45 ahead of UTC, so 1:14 becomes 6:59; an offset remembered from Berlin would
  // still give 3:14.
  EXPECT_EQ(TelegramMessageText::messageTime(utc(1, 14)), u"6:59"_qs);
  qputenv("TZ", "Europe/Berlin");
  tzset();
}

// TDLib's dates are 32-bit, but a message's date is read as any 64-bit integer: one beyond what a
// clock can show has no time, rather than a text read from outside the table of minutes.
TEST_F(TelegramMessageTimes, DatesNoClockCanShowHaveNoTime) {
  // Turned into milliseconds, none of these fits in 64 bits.
  for (const qint64 seconds :
       {qint64(3'400'000'000'333'733'333), std::numeric_limits<qint64>::max(),
        std::numeric_limits<qint64>::min()}) {
    SCOPED_TRACE(seconds);
    EXPECT_EQ(TelegramMessageText::messageTime(seconds), u""_qs);
    EXPECT_EQ(TelegramMessageText::timestampText(seconds), u""_qs);
  }
  // A far but valid date must still be shown, so the bound may not be drawn too tightly.
  EXPECT_EQ(TelegramMessageText::messageTime(at(QDate(9999, 12, 31), QTime(23, 59))), u"23:59"_qs);
}

// Calendar days decide, not hours passed: yesterday at 23:59 can be two minutes ago and yesterday
// at 0:00 nearly two days, and both read Yesterday.
TEST_F(TelegramMessageTimes, ChatTimesNameTodayYesterdayAndEarlierDays) {
  const QDate today = QDate::currentDate();
  EXPECT_EQ(TelegramMessageText::timestampText(at(today, QTime(0, 1))), u"0:01"_qs);
  EXPECT_EQ(TelegramMessageText::timestampText(at(today.addDays(-1), QTime(23, 59))),
            u"Yesterday"_qs);
  EXPECT_EQ(TelegramMessageText::timestampText(at(today.addDays(-1), QTime(0, 0))),
            u"Yesterday"_qs);
  EXPECT_EQ(TelegramMessageText::timestampText(at(QDate(today.year() - 1, 3, 3), QTime(8, 0))),
            u"3 Mar"_qs);
  EXPECT_EQ(TelegramMessageText::timestampText(std::nullopt), u""_qs);
}

// Texts already made are not shown in a locale the user has left.
TEST_F(TelegramMessageTimes, TimesFollowAChangeOfLocale) {
  // Even on 1 January this lies 29 days back, so it can be neither today nor yesterday.
  const qint64 earlier = at(QDate(QDate::currentDate().year() - 1, 12, 3), QTime(9, 5));
  EXPECT_EQ(TelegramMessageText::timestampText(earlier), u"3 Dec"_qs);
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(TelegramMessageText::timestampText(earlier), u"3 Dez."_qs);
  QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
  // Built through QLocale because this locale writes its own digits; the next check makes sure
  // they really differ from 9:05.
  EXPECT_EQ(TelegramMessageText::messageTime(earlier),
            QLocale().toString(QTime(9, 5), QStringLiteral("H:mm")));
  EXPECT_NE(TelegramMessageText::messageTime(earlier), u"9:05"_qs);
  // Returns to the suite's locale, which other tests rely on, and shows that 9:05 comes back.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(TelegramMessageText::messageTime(earlier), u"9:05"_qs);
}

} // namespace
