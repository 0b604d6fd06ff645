/*
 * Pins down the small conversions and lookups that the Telegram session relies on: reading 64-bit
 * ids from JSON, forming initials, accepting a downloaded file's path, and sending background
 * requests. The pure functions are run over tables of named cases. The request tests use a helper
 * object on a bare session state with a recording function, so both what is sent and what is
 * remembered in the state can be checked.
 */
#include "telegram/TelegramSessionHelpers.h"
#include "TelegramCaseName.h"
#include "telegram/TdlibValues.h"
#include "telegram/TelegramSessionState.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Text that is not a JSON object yields an empty object rather than an error, so a typing mistake
// in a literal shows up only in the comparison that uses it.
QJsonObject parsedJson(const char *text) {
  return QJsonDocument::fromJson(QByteArray(text)).object();
}

struct Int64Case {
  const char *name;
  QJsonValue value;
  // An empty optional means that the value must be refused, which keeps a refusal apart from a
  // valid 0.
  std::optional<qint64> expected;
};

void PrintTo(const Int64Case &c, std::ostream *out) {
  *out << c.name;
}

class TelegramLenientInt64 : public testing::TestWithParam<Int64Case> {};

TEST_P(TelegramLenientInt64, ReadsNumbersAndWholeDecimalTexts) {
  EXPECT_EQ(TdlibValues::int64(GetParam().value), GetParam().expected);
}

// The two limits are the ends of the signed 64-bit range, and 9223372036854775808 is one past the
// upper end, so it must be refused rather than wrapped. A text has to be a number as a whole, with
// at most one sign; a double passes only without a fraction, so 4096.0 gives 4096 and 1.5 gives
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Values, TelegramLenientInt64,
    testing::Values(Int64Case{"number", QJsonValue(qint64(-1001234567890)), -1001234567890},
                    Int64Case{"negativeText", QJsonValue(u"-42"_qs), -42},
                    Int64Case{"plusSignedText", QJsonValue(u"+42"_qs), 42},
                    Int64Case{"largestText", QJsonValue(u"9223372036854775807"_qs),
                              std::numeric_limits<qint64>::max()},
                    Int64Case{"smallestText", QJsonValue(u"-9223372036854775808"_qs),
                              std::numeric_limits<qint64>::min()},
                    Int64Case{"overflowingText", QJsonValue(u"9223372036854775808"_qs),
                              std::nullopt},
                    Int64Case{"trailingLetter", QJsonValue(u"42a"_qs), std::nullopt},
                    Int64Case{"emptyText", QJsonValue(u""_qs), std::nullopt},
                    Int64Case{"lonePlus", QJsonValue(u"+"_qs), std::nullopt},
                    Int64Case{"loneMinus", QJsonValue(u"-"_qs), std::nullopt},
                    Int64Case{"doubleSign", QJsonValue(u"+-4"_qs), std::nullopt},
                    Int64Case{"spaces", QJsonValue(u" 42"_qs), std::nullopt},
                    Int64Case{"fraction", QJsonValue(1.5), std::nullopt},
                    Int64Case{"wholeDouble", QJsonValue(4096.0), 4096},
                    Int64Case{"boolean", QJsonValue(true), std::nullopt},
                    Int64Case{"absent", QJsonValue(QJsonValue::Undefined), std::nullopt},
                    Int64Case{"null", QJsonValue(QJsonValue::Null), std::nullopt}),
    conversiontest::CaseName());

// TDLib ids may come as numbers or as text, and both must lead to the same key. This one does not
// fit in 32 bits but lies well below 2^53, so even a double would hold it exactly.
TEST(TelegramLenientInt64Parsed, NumberAndTextOfTheSameIdAgreeAfterParsing) {
  const QJsonObject chat = parsedJson(R"({"a": -1001234567890, "b": "-1001234567890"})");
  EXPECT_EQ(TdlibValues::int64(chat.value(u"a"_qs)), TdlibValues::int64(chat.value(u"b"_qs)));
  EXPECT_EQ(TdlibValues::int64(chat.value(u"a"_qs)), -1001234567890);
}

struct InitialsCase {
  const char *name;
  QString text;
  QString expected;
};

void PrintTo(const InitialsCase &c, std::ostream *out) {
  *out << c.name;
}

class TelegramInitials : public testing::TestWithParam<InitialsCase> {};

TEST_P(TelegramInitials, TakeTheFirstCharacterOfTheFirstTwoWords) {
  EXPECT_EQ(TelegramSessionHelpers::initials(GetParam().text), GetParam().expected);
}

// Only the plain space separates words: a tab leaves one word and thus one initial, and a no-break
// space keeps \"anna bell\" together so that x supplies the second. A character is what a reader
// sees as one, so a joined emoji or a letter with a combining accent is taken whole. Upper-casing
// may lengthen the result, as ß becomes SS.
INSTANTIATE_TEST_SUITE_P(
    Texts, TelegramInitials,
    testing::Values(InitialsCase{"threeWords", u"Anna Maria Schmidt"_qs, u"AM"_qs},
                    InitialsCase{"lowerCase", u"Telegram user"_qs, u"TU"_qs},
                    InitialsCase{"oneWord", u"anna"_qs, u"A"_qs},
                    InitialsCase{"spacesOnly", u"   "_qs, u""_qs},
                    InitialsCase{"runsOfSpaces", u"  anna   bell  "_qs, u"AB"_qs},
                    InitialsCase{"accented", u"élodie dupont"_qs, u"ÉD"_qs},
                    InitialsCase{"chinese", u"王小明 李华"_qs, u"王李"_qs},
                    InitialsCase{"tabIsNoSeparator", u"anna\tbell"_qs, u"A"_qs},
                    InitialsCase{"noBreakSpaceIsNoSeparator", u"anna\u00a0bell x"_qs, u"AX"_qs},
                    InitialsCase{"emojiStaysWhole", u"👩‍👩‍👧 family"_qs,
                                 u"👩‍👩‍👧F"_qs},
                    InitialsCase{"decomposedAccentStaysWhole", u"e\u0301lodie"_qs, u"E\u0301"_qs},
                    InitialsCase{"fullCaseMapping", u"ßtraße"_qs, u"SS"_qs}),
    conversiontest::CaseName());

// Builds a TDLib file whose completed flag and path can be set independently, so that each
// condition can fail by itself.
QJsonObject fileObject(bool completed, const QString &path) {
  return QJsonObject{{u"@type"_qs, u"file"_qs},
                     {u"id"_qs, 7},
                     {u"local"_qs, QJsonObject{{u"@type"_qs, u"localFile"_qs},
                                               {u"path"_qs, path},
                                               {u"is_downloading_completed"_qs, completed}}}};
}

TEST(TelegramCompletedPath, NeedsTheCompletedFlagAndAFileOnDisk) {
  QTemporaryDir dir;
  const QString present = dir.filePath(u"photo.jpg"_qs);
  QFile file(present);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The file stays empty; being there as a regular file is what counts.
  file.close();

  EXPECT_EQ(TelegramSessionHelpers::completedPath(fileObject(true, present)), present);
  EXPECT_EQ(TelegramSessionHelpers::completedPath(fileObject(false, present)), std::nullopt);
  EXPECT_EQ(TelegramSessionHelpers::completedPath(fileObject(true, dir.filePath(u"gone"_qs))),
            std::nullopt);
  EXPECT_EQ(TelegramSessionHelpers::completedPath(fileObject(true, u""_qs)), std::nullopt);
  EXPECT_EQ(TelegramSessionHelpers::completedPath(fileObject(true, dir.path())), std::nullopt)
      << "a folder is not a downloaded file";
  // Here the object has no local part at all, which must read as not downloaded.
  EXPECT_EQ(TelegramSessionHelpers::completedPath(parsedJson(R"({"@type":"file","id":7})")),
            std::nullopt);
}

struct HelperRequest {
  QString type;
  QJsonObject fields;
  // Compares the type and all fields. The order in which fields were written plays no part,
  // because QJsonObject sorts its keys.
  bool operator==(const HelperRequest &) const = default;
};

void PrintTo(const HelperRequest &request, std::ostream *out) {
  *out << request.type.toStdString() << ' '
       << QJsonDocument(request.fields).toJson(QJsonDocument::Compact).toStdString();
}

class TelegramSessionHelperOps : public testing::Test {
protected:
  TelegramSessionState state;
  QList<HelperRequest> sent;
  // Declared last because it is built on the state and its function appends to the list; both
  // exist before it and outlast it.
  TelegramSessionHelpers helpers{state, [this](const QString &type, const QJsonObject &fields) {
                                   sent.append({type, fields});
                                 }};
};

// The helper keeps no record of files already asked for, so a caller that wants a single request
// has to see to that itself.
TEST_F(TelegramSessionHelperOps, DownloadFileAsksInTheBackgroundEveryTime) {
  helpers.downloadFile(31);
  helpers.downloadFile(31);
  const HelperRequest expected{u"downloadFile"_qs,
                               parsedJson(R"({"file_id":31,"priority":1,"offset":0,
                                                      "limit":0,"synchronous":false,
                                                      "@extra":{"purpose":"background"}})")};
  EXPECT_EQ(sent, (QList<HelperRequest>{expected, expected}));
}

TEST_F(TelegramSessionHelperOps, MissingUsersAreRequestedOncePerSession) {
  state.telegramUsers.insert(5, User{QUuid::createUuid(), u"Known"_qs, u"K"_qs, {}, {}});
  // Covers each way a sender can be skipped: 9 appears twice, 5 is already stored, one sender is a
  // chat that happens to share the id 9, and one message has no sender. That leaves users 9 and
  // 12, in the order of the messages.
  const QList<QJsonObject> batch{
      parsedJson(
          R"({"@type":"message","id":1,"sender_id":{"@type":"messageSenderUser","user_id":9}})"),
      parsedJson(
          R"({"@type":"message","id":2,"sender_id":{"@type":"messageSenderUser","user_id":9}})"),
      parsedJson(
          R"({"@type":"message","id":3,"sender_id":{"@type":"messageSenderUser","user_id":5}})"),
      parsedJson(
          R"({"@type":"message","id":4,"sender_id":{"@type":"messageSenderChat","chat_id":9}})"),
      parsedJson(R"({"@type":"message","id":6})"),
      parsedJson(
          R"({"@type":"message","id":7,"sender_id":{"@type":"messageSenderUser","user_id":12}})"),
  };
  helpers.requestMissingUsers(batch);
  EXPECT_EQ(
      sent,
      (QList<HelperRequest>{
          {u"getUser"_qs, parsedJson(R"({"user_id":9,"@extra":{"purpose":"background"}})")},
          {u"getUser"_qs, parsedJson(R"({"user_id":12,"@extra":{"purpose":"background"}})")}}));
  // The set of requested ids is what stops a repeat. User 5 is absent from it because a known user
  // is not requested.
  EXPECT_EQ(state.requestedUserIDs, (QSet<qint64>{9, 12}));

  // The first requests may have failed; they are not repeated.
  sent.clear();
  helpers.requestMissingUsers(batch);
  EXPECT_TRUE(sent.isEmpty());
}

} // namespace
