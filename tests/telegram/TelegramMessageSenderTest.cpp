/*
 * Drives TelegramMessageSender through a TelegramSession whose callback only records, then
 * compares the recorded requests with the expected ones. SendRequestCases.h supplies the actions,
 * file names and expectations of the main table; id parsing and audio titles have tables of their
 * own. Cases that send build a new SenderFixture, so no request carries over.
 */
#include "telegram/TelegramMessageSender.h"
#include "SendRequestCases.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using sendcases::Request;

namespace {

// A session whose requests land in a list instead of TDLib, beside a folder holding the files
// the cases send.
struct SenderFixture {
  QTemporaryDir dir;
  QList<Request> sent;
  // The callback keeps this, so a fixture must stay where it was built. Declared after sent, the
  // session is destroyed first and the list outlives it.
  TelegramSession session{[this](const QString &type, const QJsonObject &fields) {
    sent << Request{type, fields};
  }};

  SenderFixture() {
    for (const auto &name : sendcases::fixtureFiles) {
      QFile file(dir.filePath(name));
      file.open(QIODevice::WriteOnly);
    }
  }
};

class SendRequests : public testing::TestWithParam<sendcases::Case> {};

} // namespace

// The whole list is compared, so an extra, missing or reordered request fails. The expectations
// get the fixture's folder because its path differs between runs.
TEST_P(SendRequests, SendsExactlyTheExpectedRequests) {
  SenderFixture fixture;
  GetParam().action(fixture.session, fixture.dir.path());
  EXPECT_EQ(fixture.sent, sendcases::expectedRequests(GetParam(), fixture.dir.path()));
}

INSTANTIATE_TEST_SUITE_P(TelegramMessageSender, SendRequests, testing::ValuesIn(sendcases::cases()),
                         [](const auto &param) { return std::string(param.param.name); });

// Chat and message ids arrive as text and go out as 64-bit numbers; anything but an optional
// sign and ASCII digits within range sends nothing.
TEST(TelegramMessageSender, ReadsIdsStrictly) {
  const struct {
    const char *id;
    std::optional<qint64> sent;
  } cases[] = {
      {"100", 100},
      {"+7", 7},
      {"-1001234567890", -1001234567890},
      {"007", 7},
      {"9223372036854775807", std::numeric_limits<qint64>::max()},
      {"-9223372036854775808", std::numeric_limits<qint64>::min()},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"12a", std::nullopt},
      {" 100", std::nullopt},
      {"100 ", std::nullopt},
      {"1e3", std::nullopt},
      {"+-1", std::nullopt},
      {"١٢", std::nullopt}, // digits, but not ASCII ones
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    SenderFixture fixture;
    // The same text is read as a chat id here and as a message id below, where the chat is a valid
    // 100, so only the tested id can stop a request.
    fixture.session.messageSender().sendText("hi", QString::fromUtf8(c.id), std::nullopt);
    fixture.session.messageSender().deleteMessage(QString::fromUtf8(c.id), "100");
    if (!c.sent) {
      EXPECT_TRUE(fixture.sent.isEmpty());
      continue;
    }
    ASSERT_EQ(fixture.sent.size(), 2);
    EXPECT_EQ(fixture.sent[0].fields["chat_id"].toInteger(), *c.sent);
    EXPECT_EQ(fixture.sent[1].fields["message_ids"].toArray().first().toInteger(), *c.sent);
  }
}

// Only the last dot of the file name counts: take.1.m4a becomes take.1. A leading dot starts no
// extension, and a dot in the folder name is ignored.
TEST(TelegramMessageSender, TitlesAudioByItsNameWithoutTheLastExtension) {
  const struct {
    const char *path, *title;
  } cases[] = {
      {"/music/song.mp3", "song"}, {"/music/take.1.m4a", "take.1"},
      {"/music/track", "track"},   {"/music/.hidden", ".hidden"},
      {"/music.d/track", "track"}, {"/music/ünïcode.flac", "ünïcode"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TelegramMessageSender::audioTitle(QString::fromUtf8(c.path)),
              QString::fromUtf8(c.title))
        << c.path;
}
