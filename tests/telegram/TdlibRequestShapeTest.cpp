#include "support/telegram/TdlibRequestShape.h"
#include "support/telegram/RealTdlib.h"
#include "support/telegram/TdlibSchema.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QJsonObject object(const char *json) {
  return QJsonDocument::fromJson(json).object();
}

const char *const formattedText = R"({"@type":"formattedText","text":"hi","entities":[]})";

} // namespace

TEST(TdlibSchemaTest, ReadsClassesWithTheirFieldsFromBothBlockKinds) {
  const TdlibSchema &schema = TdlibSchema::shared();
  EXPECT_GT(schema.classCount(), 2000);
  EXPECT_EQ(schema.fields(QStringLiteral("getChatHistory")),
            (QSet<QString>{"chat_id", "from_message_id", "offset", "limit", "only_local"}));
  EXPECT_TRUE(schema.hasClass(QStringLiteral("close")));
  EXPECT_TRUE(schema.fields(QStringLiteral("close")).isEmpty());
  // Only declared as an input class.
  EXPECT_TRUE(schema.fields(QStringLiteral("inputMessageText")).contains(QStringLiteral("text")));
  EXPECT_FALSE(schema.hasClass(QStringLiteral("inputMessageText$Input")));
  EXPECT_FALSE(schema.fields(QStringLiteral("draftMessage")).contains(u"input_message_text"_qs));
}

TEST(TdlibSchemaTest, ReadsAHandWrittenDeclarationFile) {
  QTemporaryDir scratch;
  QFile file(scratch.filePath(QStringLiteral("types.d.ts")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("declare module 'tdlib-types' {\n"
             "  export type thing = {\n"
             "    /** A thing: with a colon */\n"
             "    _: 'thing',\n"
             "    /**\n"
             "     * note: not a field\n"
             "     */\n"
             "    name: string,\n"
             "    size?: number,\n"
             "  }\n"
             "  export type thing$Input = {\n"
             "    readonly _: 'thing',\n"
             "    readonly extra_input?: boolean,\n"
             "  }\n"
             "  export type Thing = thing\n"
             "}\n");
  file.close();
  const TdlibSchema schema = TdlibSchema::read(file.fileName());
  EXPECT_EQ(schema.classCount(), 1);
  EXPECT_EQ(schema.fields(QStringLiteral("thing")), (QSet<QString>{"name", "size", "extra_input"}));
}

struct SchemaCase {
  const char *name;
  const char *type;
  const char *fields;
  QStringList problems;
};

void PrintTo(const SchemaCase &value, std::ostream *os) {
  *os << value.name;
}

class TdlibSchemaProblemsTest : public testing::TestWithParam<SchemaCase> {};

TEST_P(TdlibSchemaProblemsTest, NamesEveryUnknownClassAndField) {
  EXPECT_EQ(
      TdlibSchema::shared().problems(QLatin1String(GetParam().type), object(GetParam().fields)),
      GetParam().problems);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TdlibSchemaProblemsTest,
    testing::Values(
        SchemaCase{"KnownRequest",
                   "getChatHistory",
                   R"({"chat_id":1,"from_message_id":0,"offset":0,"limit":15,"only_local":false,
                       "@extra":{"purpose":"initial_history","anything":1}})",
                   {}},
        SchemaCase{"NestedObjectsInListsAreWalked",
                   "sendMessage",
                   R"({"chat_id":1,"input_message_content":{"@type":"inputMessageText",
                       "text":{"@type":"formattedText","text":"x","entities":[
                         {"@type":"textEntity","offset":0,"length":1,"type":{"@type":"textEntityTypeBold"},
                          "colour":1}]}}})",
                   {"textEntity has no field colour (at sendMessage.input_message_content.text."
                    "entities[0])"}},
        SchemaCase{"UnknownRequest", "fooBar", "{}", {"unknown class fooBar (at fooBar)"}},
        SchemaCase{"DraftWithMessageFieldOfAnotherClass",
                   "setChatDraftMessage",
                   R"({"chat_id":1,"draft_message":{"@type":"draftMessage",
                       "input_message_text":{"@type":"inputMessageText"}}})",
                   {"draftMessage has no field input_message_text (at "
                    "setChatDraftMessage.draft_message)"}},
        SchemaCase{"WrapperClassThatDoesNotExist",
                   "sendMessage",
                   R"({"chat_id":1,"input_message_content":{"@type":"inputMessageVoiceNote",
                       "voice_note":{"@type":"inputVoiceNote"}}})",
                   {"unknown class inputVoiceNote (at "
                    "sendMessage.input_message_content.voice_note)"}},
        SchemaCase{"ObjectWithoutType",
                   "sendMessage",
                   R"({"chat_id":1,"reply_to":{"message_id":3}})",
                   {"sendMessage.reply_to holds an object without @type"}}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// The other half: TDLib's own parser, offline.
TEST(RealTdlibTest, TellsWellFormedFromMalformedRequests) {
  RealTdlib &tdlib = RealTdlib::shared();
  using Kind = RealTdlib::Verdict::Kind;
  EXPECT_EQ(tdlib.verdict("getChatHistory", object(R"({"chat_id":-100,"limit":15})")).kind,
            Kind::wellFormed);
  EXPECT_EQ(tdlib.verdict("fooBar", {}).kind, Kind::malformed);
  const RealTdlib::Verdict wrongKind =
      tdlib.verdict("sendMessage", object(R"({"chat_id":"not a number"})"));
  EXPECT_EQ(wrongKind.kind, Kind::malformed);
  EXPECT_TRUE(wrongKind.answer.value("message").toString().startsWith(
      QLatin1String(RealTdlib::parseFailurePrefix)));
  EXPECT_EQ(
      tdlib
          .verdict("sendMessage",
                   object(R"({"chat_id":1,"input_message_content":{"@type":"inputNoSuchThing"}})"))
          .kind,
      Kind::malformed);
  // A class that exists, where TDLib expects another kind of object.
  const RealTdlib::Verdict misplaced = tdlib.verdict(
      "sendMessage", object(R"({"chat_id":1,"input_message_content":{"@type":"inputMessageSticker",
          "sticker":{"@type":"inputSticker"}}})"));
  EXPECT_EQ(misplaced.kind, Kind::malformed)
      << QJsonDocument(misplaced.answer).toJson().toStdString();
}

// TDLib skips field names it does not know: only the schema catches them.
TEST(RealTdlibTest, MisnamedFieldsPassTdlibButNotTheShapeCheck) {
  const QJsonObject draft = object(R"({"chat_id":1,"draft_message":{"@type":"draftMessage",
      "input_message_text":{"@type":"inputMessageText"}}})");
  EXPECT_EQ(RealTdlib::shared().verdict("setChatDraftMessage", draft).kind,
            RealTdlib::Verdict::Kind::wellFormed);
  EXPECT_FALSE(fitsTdlib("setChatDraftMessage", draft));

  QJsonObject content = object(R"({"@type":"inputMessageText","clear_draft":false})");
  content.insert("text", object(formattedText));
  EXPECT_TRUE(fitsTdlib("sendMessage", {{"chat_id", 1}, {"input_message_content", content}}));
}
