/*
 * Hands small property lists, XML and binary, to the guard in front of libplist and checks which
 * it accepts. Each row of the table at the end goes through one parameterized test, which asks for
 * the reason of refusal and then parses the same bytes, so the two answers are held to each other.
 * Builders here and in the fixture make the bytes. Limits on depth are tested from both sides: one
 * row at the cap, one just past it.
 */
#include "transcript/PropertyListGuard.h"
#include "MessageStyleFixture.h"

#include <gtest/gtest.h>

using namespace messagestylefixture;

namespace {

constexpr qint64 guardTestMaxBytes = 4 * 1024 * 1024;

// The rows fill these fields by position, so a new field belongs at the end, with a default.
struct GuardCase {
  std::string name;
  QByteArray bytes;
  QString refusal = {}; // in the reason; empty: accepted, and libplist parses it
  qint64 maxBytes = guardTestMaxBytes;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in GuardCase's namespace.
void PrintTo(const GuardCase &c, std::ostream *out) {
  *out << c.name;
}

class PropertyListGuardCases : public testing::TestWithParam<GuardCase> {};

TEST_P(PropertyListGuardCases, RefusesWhatLibplistCannotTakeSafely) {
  const GuardCase &c = GetParam();
  // Made before parse runs, so that the warning looked up at the end falls within its life.
  WarningLog warnings;
  const std::optional<QString> refusal = PropertyListGuard::refusal(c.bytes, c.maxBytes);
  const PropertyListGuard::PropertyList parsed =
      PropertyListGuard::parse(c.bytes, c.maxBytes, "Test.plist");
  if (c.refusal.isEmpty()) {
    EXPECT_EQ(refusal, std::nullopt);
    EXPECT_TRUE(parsed) << "libplist parses it";
    return;
  }
  // Stops the test here when there is no reason, since the lines below dereference it.
  ASSERT_TRUE(refusal);
  EXPECT_TRUE(refusal->contains(c.refusal)) << refusal->toStdString();
  EXPECT_FALSE(parsed);
  EXPECT_TRUE(warnings.has({"Test.plist", *refusal}));
}

// The body goes in unescaped, so an unfinished comment in it swallows the closing plist tag too.
QByteArray guardTestXml(const QByteArray &body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body +
         "</plist>\n";
}

// Arrays `levels` deep where every level refers to the next twice: a few bytes that unfold into
// 2^levels objects.
QByteArray guardTestDiamond(int levels) {
  // Entry i lists the objects that array i refers to. With 40 levels that is 41 arrays, under the
  // depth cap of 64, so the row is refused for its count of objects and not for its depth.
  QList<QList<quint32>> children;
  for (quint32 level = 0; level < quint32(levels); ++level)
    children.append(QList<quint32>{level + 1, level + 1});
  // The last level's references need this empty array: without it they would point past the
  // objects.
  children.append(QList<quint32>{});
  return binaryArrays(children);
}

// An array that refers `references` times to one ASCII string of `length` bytes.
QByteArray guardTestSharedString(int references, int length) {
  // 0x5F marks an ASCII string whose length follows, and 0x12 a length of four bytes. 17
  // references to 1048576 bytes come to 17825792, past 16777216, though the file holds the string
  // once.
  const QByteArray string =
      QByteArray("\x5F\x12") + bigEndian(quint64(length), 4) + QByteArray(length, 'x');
  return binaryObjects({binaryArrayObject(QList<quint32>(references, 1)), string});
}

const QString guardTooDeep = QStringLiteral("deeper than 64 levels");

// Row names become test names: keep them unique, of letters, digits and underscores. Bytes holding
// a NUL are given with their length, since QByteArray would otherwise stop at the first one.
INSTANTIATE_TEST_SUITE_P(
    PropertyListGuard, PropertyListGuardCases,
    testing::Values(
        GuardCase{"xml_dictionary", infoPlist(identified("chat", "Chat"))},
        GuardCase{"xml_brackets_in_a_doctype_comment_and_cdata",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC "
                  "\"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/"
                  "PropertyList-1.0.dtd\">\n<!-- <array><array> -->\n<plist version=\"1.0\">"
                  "<dict><key>a</key><string><![CDATA[<array><dict>]]></string>"
                  "<key>b</key><true/><key>c</key><array/></dict></plist>\n"},
        GuardCase{"xml_at_the_depth_cap", nestedXmlArrays(63, true)},
        GuardCase{"xml_one_level_deeper", nestedXmlArrays(64, true), guardTooDeep},
        GuardCase{"xml_200000_nested_arrays", nestedXmlArrays(200'000, false), guardTooDeep},
        GuardCase{"xml_depth_after_an_unfinished_comment",
                  guardTestXml("<!-- " + QByteArray("<array>").repeated(100)), "unfinished"},
        GuardCase{"binary_dictionary", binaryPlist(infoPlist(identified("chat", "Chat")))},
        GuardCase{"binary_at_the_depth_cap", nestedBinaryArrays(64)},
        GuardCase{"binary_with_a_shared_object", binaryArrays({{1, 1, 1}, {}})},
        GuardCase{"binary_one_level_deeper", nestedBinaryArrays(65), guardTooDeep},
        GuardCase{"binary_200000_nested_arrays", nestedBinaryArrays(200'000), guardTooDeep},
        GuardCase{"binary_array_inside_itself", binaryArrays({{0}}), guardTooDeep},
        GuardCase{"binary_diamond_of_40_levels", guardTestDiamond(40), "more than 262144 objects"},
        GuardCase{"binary_string_shared_past_the_byte_cap", guardTestSharedString(17, 1 << 20),
                  "more than 16777216 bytes"},
        GuardCase{"binary_reference_out_of_range", binaryArrays({{1}}), "does not hold"},
        // libplist asserts that a string it hands out holds no NUL.
        GuardCase{"xml_string_holding_a_nul_byte",
                  guardTestXml(QByteArray("<string>a\0b</string>", 20)), "NUL character"},
        GuardCase{"binary_utf16_string_holding_u0000",
                  binaryObjects({QByteArray("\x62\x00\x61\x00\x00", 5)}), "NUL character"},
        GuardCase{"binary_ascii_string_holding_a_nul_byte",
                  binaryObjects({QByteArray("\x52\x61\x00", 3)}), "NUL character"},
        GuardCase{"binary_string_running_past_its_objects",
                  binaryObjects({QByteArray("\x5F\x10\x7F", 3) + "abc"}), "broken"},
        GuardCase{"binary_without_a_trailer", "bplist00" + QByteArray(20, '\0'), "trailer"},
        GuardCase{"neither_format", "{ \"MessageViewVersion\": 4 }", "neither"},
        GuardCase{"empty", "", "neither"},
        GuardCase{"over_the_size_cap", infoPlist(""), "larger than 10 bytes", 10}),
    [](const testing::TestParamInfo<GuardCase> &row) { return row.param.name; });

} // namespace
