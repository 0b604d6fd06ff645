/*
 * Checks the JSON reader from two sides. The table-driven suites pass whole documents through
 * readJsonDocument(): accepted ones must give the values Qt's parser gives, refused ones an exact
 * message with the byte, counted from 0, where reading stopped. The last three tests drive a
 * JsonReader by hand: enter the container, step to a member or element, then read its value. The
 * reader keeps its position and its first error between these calls, so their order matters.
 */
#include "core/JsonReader.h"
#include "support/JsonReaderValue.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// The name also becomes the end of the test's name, so within a suite it must be unique and keep
// to letters, digits and underscores. A QByteArray made from a plain literal ends at the first
// NUL; a document that contains one has to give its length.
struct JsonCase {
  const char *name;
  QByteArray json;
  const char *error = ""; // for the refused documents: the reader's error
};

// GoogleTest finds this through the argument's type, so it must stay in the namespace of JsonCase.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const JsonCase &c, std::ostream *out) {
  *out << c.name;
}

// Empty arrays inside one another: nested(2) is "[[]]".
QByteArray nested(int depth) {
  return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// A document Qt cannot parse comes out as an empty array, just like "[]", so callers have to rule
// that out first.
QJsonValue qtValue(const QByteArray &json) {
  const QJsonDocument document = QJsonDocument::fromJson(json);
  return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

// Documents Qt's parser reads too: the reader must read the same values from them.
class JsonReaderReads : public testing::TestWithParam<JsonCase> {};

TEST_P(JsonReaderReads, TheValuesQtReadsFromTheSameText) {
  QString error;
  const std::optional<QJsonValue> value = readJsonDocument(GetParam().json, &error);
  ASSERT_TRUE(value) << error.toStdString();
  // Without this check, text that Qt refuses would be compared as an empty array, and a reader
  // that returned one too would pass.
  ASSERT_FALSE(QJsonDocument::fromJson(GetParam().json).isNull());
  EXPECT_EQ(*value, qtValue(GetParam().json));
}

// The control character case states its 11 bytes because a NUL is among them. The last case goes
// exactly as deep as the reader allows; with a cap above Qt's own limit, the check that Qt reads
// the document would fail.
INSTANTIATE_TEST_SUITE_P(
    Documents, JsonReaderReads,
    testing::Values(
        JsonCase{"nested", R"({"a":[1,{"b":null,"c":[]}],"d":{},"e":[[]]})"},
        JsonCase{"whitespace_everywhere", " \t\r\n{ \"a\" : [ 1 , true ] , \"b\":{ } } \n"},
        JsonCase{"escapes", R"(["\"\\\/\b\f\n\r\t\u0041\u00e9\u20AC"])"},
        JsonCase{"surrogate_pair_escaped", R"(["\ud83d\ude00"])"},
        JsonCase{"unpaired_surrogates_escaped", R"(["\udc00\ud800x"])"},
        JsonCase{"utf8_of_every_length",
                 "[\"a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf\"]"},
        JsonCase{"control_characters_unescaped", QByteArray("[\"a\tb\x01\x7f\0c\"]", 11)},
        JsonCase{"numbers", "[0,-0,1.5,-1.5E3,1e308,4.9e-324,123456789012345678901234567890,0.1,"
                            "2.5e+2,7E-2,-0.0e0]"},
        JsonCase{"literals", "[true,false,null]"},
        JsonCase{"byte_order_mark_before_the_document", "\xef\xbb\xbf{\"a\":1}"},
        JsonCase{"a_name_given_twice_the_last_counts", R"({"a":1,"b":2,"a":3})"},
        JsonCase{"empty_and_escaped_names", R"({"":1,"\u0061\n":2})"},
        JsonCase{"nesting_at_the_cap", nested(JsonReader::maxDepth)}),
    [](const testing::TestParamInfo<JsonCase> &row) { return row.param.name; });

class JsonReaderRefuses : public testing::TestWithParam<JsonCase> {};

TEST_P(JsonReaderRefuses, WhatIsNoJsonAndSaysWhereItStopped) {
  QString error;
  EXPECT_FALSE(readJsonDocument(GetParam().json, &error));
  // The whole message is compared, so rewording an error in the reader means changing the rows
  // below.
  EXPECT_EQ(error.toStdString(), GetParam().error);
}

// Most errors point at the start of what is wrong: the opening quote, the backslash, the first
// byte of a number. An unterminated array or object is reported at the end of the text, so "[1,2"
// gives byte 4. "[01]" stops at byte 2 because 0 is already a whole number and a comma has to
// follow. The nesting message has 1024 written out and must change together with maxDepth.
INSTANTIATE_TEST_SUITE_P(
    Documents, JsonReaderRefuses,
    testing::Values(
        JsonCase{"empty", "", "an object expected at byte 0"},
        JsonCase{"a_string_alone", R"("text")", "an object expected at byte 0"},
        JsonCase{"unterminated_string", R"(["abc)", "an unterminated string at byte 1"},
        JsonCase{"unknown_escape", R"(["\x"])", "an invalid escape at byte 2"},
        JsonCase{"short_unicode_escape", R"(["\u12"])", "an invalid escape at byte 2"},
        JsonCase{"backslash_at_the_end", "[\"\\", "an invalid escape at byte 2"},
        JsonCase{"overlong_utf8", "[\"\xc0\xaf\"]", "invalid UTF-8 in a string at byte 2"},
        JsonCase{"surrogate_in_utf8", "[\"\xed\xa0\x80\"]", "invalid UTF-8 in a string at byte 2"},
        JsonCase{"beyond_unicode", "[\"\xf4\x90\x80\x80\"]", "invalid UTF-8 in a string at byte 2"},
        JsonCase{"cut_sequence", "[\"\xe2\x82\"]", "invalid UTF-8 in a string at byte 2"},
        JsonCase{"stray_continuation_byte", "[\"a\x80\"]", "invalid UTF-8 in a string at byte 3"},
        JsonCase{"leading_zero", "[01]", "a comma expected at byte 2"},
        JsonCase{"fraction_without_digits", "[1.]", "a number expected at byte 1"},
        JsonCase{"no_whole_part", "[.5]", "a value expected at byte 1"},
        JsonCase{"plus_sign", "[+1]", "a value expected at byte 1"},
        JsonCase{"exponent_without_digits", "[1e+]", "a number expected at byte 1"},
        JsonCase{"minus_alone", "[-]", "a number expected at byte 1"},
        JsonCase{"too_large", "[1e400]", "a number out of range at byte 1"},
        JsonCase{"comma_after_the_last_element", "[1,]", "a value expected at byte 3"},
        JsonCase{"comma_after_the_last_member", R"({"a":1,})", "a string expected at byte 7"},
        JsonCase{"comma_first", "[,1]", "a value expected at byte 1"},
        JsonCase{"colon_missing", R"({"a" 1})", "a colon expected at byte 5"},
        JsonCase{"comma_missing", "[1 2]", "a comma expected at byte 3"},
        JsonCase{"name_not_a_string", "{a:1}", "a string expected at byte 1"},
        JsonCase{"unterminated_array", "[1,2", "an unterminated array at byte 4"},
        JsonCase{"unterminated_object", R"({"a":1)", "an unterminated object at byte 6"},
        JsonCase{"misspelt_literal", "[tru]", "an invalid value at byte 1"},
        JsonCase{"more_after_the_document", "{} x", "more after the document at byte 3"},
        JsonCase{"nesting_past_the_cap", nested(JsonReader::maxDepth + 1),
                 "nesting too deep at byte 1024"}),
    [](const testing::TestParamInfo<JsonCase> &row) { return row.param.name; });

TEST(JsonReader, ReadingAnotherTypeFailsTheReaderForGood) {
  JsonReader reader(R"({"a":5,"b":"x"})");
  JsonReader::String name;
  ASSERT_TRUE(reader.enterObject());
  ASSERT_TRUE(reader.nextMember(&name));
  // The name and the colon are consumed, so the reader stands at the 5, which is byte 5 of the
  // text.
  EXPECT_FALSE(reader.string());
  EXPECT_EQ(reader.error(), QStringLiteral("a string expected at byte 5"));
  // The value here is a number, so only the earlier error can make this call fail.
  EXPECT_FALSE(reader.number()) << "the number is not read after the error";
  EXPECT_FALSE(reader.nextMember(&name));
  EXPECT_FALSE(reader.skip());
  EXPECT_EQ(reader.peek(), JsonReader::Type::none);
  EXPECT_FALSE(reader.finish());
  reader.fail(QStringLiteral("a later failure"));
  EXPECT_EQ(reader.error(), QStringLiteral("a string expected at byte 5")) << "the first one stays";
}

TEST(JsonReader, StringsArePlainOnlyWithoutEscapesAndBeyondAscii) {
  JsonReader reader("[\"name\",\"na\\u006De\",\"n\xc3\xa4me\"]");
  ASSERT_TRUE(reader.enterArray());
  const struct {
    bool plain;
    bool isName;
  } strings[] = {{true, true}, {false, true}, {false, false}};
  for (const auto &expected : strings) {
    ASSERT_TRUE(reader.nextElement());
    const std::optional<JsonReader::String> string = reader.string();
    ASSERT_TRUE(string);
    EXPECT_EQ(string->plain, expected.plain);
    EXPECT_EQ(JsonReader::equals(*string, QLatin1StringView("name")), expected.isName);
  }
  // False here means the closing bracket, not an error; finish() then confirms that the document
  // ended properly.
  EXPECT_FALSE(reader.nextElement());
  EXPECT_TRUE(reader.finish());
}

// Unlike string(), which fails the reader on another type, null() can be used to probe: it returns
// false and leaves the value in place.
TEST(JsonReader, NullIsReadOnlyWhereItStands) {
  JsonReader reader("[null,\"x\"]");
  ASSERT_TRUE(reader.enterArray());
  ASSERT_TRUE(reader.nextElement());
  EXPECT_TRUE(reader.null());
  ASSERT_TRUE(reader.nextElement());
  EXPECT_FALSE(reader.null()) << "another value is left to be read";
  EXPECT_FALSE(reader.failed());
  // Reading "x" now shows that the refused null() consumed nothing.
  EXPECT_TRUE(reader.string());
}

} // namespace
