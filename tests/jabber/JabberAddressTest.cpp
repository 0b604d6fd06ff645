#include "jabber/JabberAddress.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

struct AddressCase {
  std::string name;
  QString text;
  bool allowResource = false;
  std::optional<QString> expected;
};

void PrintTo(const AddressCase &c, std::ostream *out) {
  *out << c.name;
}

const QString bare = QStringLiteral("user@example.com");

class JabberAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(JabberAddressTest, NormalisesToTheBareForm) {
  const AddressCase &c = GetParam();
  EXPECT_EQ(JabberAddress::normalized(c.text, c.allowResource), c.expected);
  // Asked again (the answer is remembered), and with the resource rule the other way.
  EXPECT_EQ(JabberAddress::normalized(c.text, c.allowResource), c.expected);
  if (!c.allowResource && c.expected) {
    EXPECT_EQ(JabberAddress::normalized(c.text, true), c.expected);
  }
  // The canonical form is one: normalised again, it stays as it is.
  if (c.expected) {
    EXPECT_EQ(JabberAddress::normalized(*c.expected, false), c.expected);
  }
}

// The remembered answers are kept apart by the resource rule they were given for.
TEST(JabberAddressRemembered, AnAddressWithAResourceIsJudgedByTheRuleAskedFor) {
  const QString full = QStringLiteral("Remembered@example.com/phone");
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(JabberAddress::normalized(full, false), std::nullopt);
    EXPECT_EQ(JabberAddress::normalized(full, true), QStringLiteral("remembered@example.com"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JabberAddressTest,
    ::testing::Values(
        AddressCase{"Plain", bare, false, bare},
        AddressCase{"BlanksAndNewlineAround", QStringLiteral(" \t user@example.com\n"), false,
                    bare},
        AddressCase{"NoBreakSpaceAround", QStringLiteral("\u00A0user@example.com\u2028"), false,
                    bare},
        AddressCase{"SpaceInside", QStringLiteral("us er@example.com"), false, std::nullopt},
        AddressCase{"NoBreakSpaceInsideDomain", QStringLiteral("user@exam\u00A0ple.com"), false,
                    std::nullopt},
        // U+0600 takes the space after it into one visible character; Nameprep would keep it.
        AddressCase{"SpaceJoinedToThePrecedingCharacter", QStringLiteral("user@ex\u0600 ample.com"),
                    false, std::nullopt},
        // Nameprep maps these to a space and a combining mark, and to "/": no address comes out.
        AddressCase{"DomainWhosePreparationMakesASpace", QStringLiteral("user@e\u00B8xample.com"),
                    false, std::nullopt},
        AddressCase{"DomainWhosePreparationMakesASlash", QStringLiteral("user@a\uFF0Fb.example"),
                    true, std::nullopt},
        AddressCase{"UpperCaseFolded", QStringLiteral("User@Example.COM"), false, bare},
        AddressCase{"UnicodeCaseFolded", QStringLiteral("\u00C4NNE@B\u00DCCHER.example"), false,
                    QStringLiteral("\u00E4nne@b\u00FCcher.example")},
        AddressCase{"FullWidthNodeMapped", QStringLiteral("\uFF55\uFF53\uFF45\uFF52@example.com"),
                    false, bare},
        AddressCase{"ResourceRefused", QStringLiteral("user@example.com/home"), false,
                    std::nullopt},
        AddressCase{"ResourceAllowedAndDropped", QStringLiteral("User@example.com/phone"), true,
                    bare},
        // A valid resource: refusing it would drop every message from that device.
        AddressCase{"SpaceInsideResource", QStringLiteral("user@example.com/Home Office"), true,
                    bare},
        AddressCase{"NewlineInsideResource", QStringLiteral("user@example.com/Home\nOffice"), true,
                    std::nullopt},
        AddressCase{"SpaceInsideDomainBeforeResource", QStringLiteral("user@exam ple.com/phone"),
                    true, std::nullopt},
        AddressCase{"ResourceWithAtSign", QStringLiteral("user@example.com/a@b"), true, bare},
        AddressCase{"SlashAnywhereRefused", QStringLiteral("us/er@example.com"), false,
                    std::nullopt},
        AddressCase{"EmptyResource", QStringLiteral("user@example.com/"), true, std::nullopt},
        AddressCase{"ProhibitedResource", QStringLiteral("user@example.com/a\u0007"), true,
                    std::nullopt},
        AddressCase{"DomainAlone", QStringLiteral("example.com"), false, std::nullopt},
        AddressCase{"DomainAloneWithResource", QStringLiteral("example.com/home"), true,
                    std::nullopt},
        AddressCase{"BeginsWithAtSign", QStringLiteral("@example.com"), false, std::nullopt},
        AddressCase{"NothingAfterAtSign", QStringLiteral("user@"), false, std::nullopt},
        AddressCase{"TwoAtSigns", QStringLiteral("user@host@example.com"), false, std::nullopt},
        AddressCase{"ColonInNode", QStringLiteral("us:er@example.com"), false, std::nullopt},
        AddressCase{"DoubleQuoteInNode", QStringLiteral("us\"er@example.com"), false, std::nullopt},
        AddressCase{"Empty", QString(), false, std::nullopt},
        AddressCase{"SpacesOnly", QStringLiteral("   "), true, std::nullopt},
        // Read as a C string the domain would end at the NUL and name example.com.
        AddressCase{"NulInDomain", QStringLiteral("user@example.com") + QChar(u'\0') + ".evil",
                    false, std::nullopt},
        AddressCase{"LongestNode", QString(1023, u'a') + "@example.com", false,
                    QString(1023, u'a') + "@example.com"},
        AddressCase{"NodeTooLong", QString(1024, u'a') + "@example.com", false, std::nullopt},
        AddressCase{"DomainTooLong", "user@" + QString(1024, u'b'), false, std::nullopt}),
    [](const ::testing::TestParamInfo<AddressCase> &param) { return param.param.name; });

TEST(JabberAddressSame, ComparesTheBareNormalisedForms) {
  const struct {
    const char *first, *second;
    bool same;
  } cases[] = {
      {"User@Example.com/Home", " user@example.com", true},
      {"user@example.com", "user@example.org", false},
      {"user@example.com", "other@example.com", false},
      {"example.com", "example.com", false}, // not addresses: nothing to compare
      {"", "", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.first) + " / " + c.second);
    EXPECT_EQ(JabberAddress::same(QString::fromUtf8(c.first), QString::fromUtf8(c.second)), c.same);
    EXPECT_EQ(JabberAddress::same(QString::fromUtf8(c.second), QString::fromUtf8(c.first)), c.same);
  }
}

} // namespace
