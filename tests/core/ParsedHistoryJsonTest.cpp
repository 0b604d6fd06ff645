#include "core/ParsedHistoryJson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// A history-like object of about the given size: conversations of messages with text.
QByteArray historyOfAbout(qsizetype bytes) {
  QJsonArray messages;
  for (int m = 0; m < 100; ++m)
    messages.append(QJsonObject{{"id", QString::number(m)},
                                {"text", QStringLiteral("message %1, é ✓").arg(m)},
                                {"date", 1.5 * m}});
  const QJsonObject conversation{{"messages", messages}};
  const qsizetype each = QJsonDocument(conversation).toJson(QJsonDocument::Compact).size();
  QJsonObject conversations;
  for (qsizetype c = 0; c <= bytes / each; ++c)
    conversations.insert(QStringLiteral("c%1").arg(c), conversation);
  return QJsonDocument(conversations).toJson(QJsonDocument::Compact);
}

struct Case {
  const char *name;
  qsizetype size;
  bool broken;
};

class ParsedHistoryJsonTest : public testing::TestWithParam<Case> {};

// Small or large (parsed on its own thread), whole or cut short: the same document, or the same
// error at the same offset, as the plain parser gives.
TEST_P(ParsedHistoryJsonTest, GivesWhatThePlainParserGives) {
  QByteArray bytes = historyOfAbout(GetParam().size);
  if (GetParam().broken)
    bytes.chop(bytes.size() / 3);
  QJsonParseError expectedError;
  const QJsonDocument expected = QJsonDocument::fromJson(bytes, &expectedError);
  QJsonParseError error;
  const ParsedHistoryJson parsed(bytes, &error);
  EXPECT_EQ(parsed.document(), expected);
  EXPECT_EQ(error.error, expectedError.error);
  EXPECT_EQ(error.offset, expectedError.offset);
  EXPECT_EQ(parsed.document().isNull(), GetParam().broken);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ParsedHistoryJsonTest,
    testing::Values(Case{"Small", 4 * 1024, false}, Case{"SmallCutShort", 4 * 1024, true},
                    Case{"Large", 2 * ParsedHistoryJson::parsedAsideFromBytes, false},
                    Case{"LargeCutShort", 2 * ParsedHistoryJson::parsedAsideFromBytes, true}),
    [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
