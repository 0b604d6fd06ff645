#include "xmpp/XmppStringprep.h"

#include <gtest/gtest.h>

namespace {

struct PrepCase {
  const char *name;
  std::optional<QString> (*profile)(const QString &);
  QString input;
  std::optional<QString> expected;
};

void PrintTo(const PrepCase &c, std::ostream *out) {
  *out << c.name;
}

class XmppStringprepTest : public ::testing::TestWithParam<PrepCase> {};

TEST_P(XmppStringprepTest, PreparesOrRefuses) {
  EXPECT_EQ(GetParam().profile(GetParam().input), GetParam().expected);
}

const PrepCase kPrepCases[] = {
    {"NodeprepFoldsCase", XmppStringprep::nodeprep, "Alice", "alice"},
    {"NodeprepRefusesAt", XmppStringprep::nodeprep, "al@ice", std::nullopt},
    {"NodeprepRefusesSlash", XmppStringprep::nodeprep, "al/ice", std::nullopt},
    {"NodeprepRefusesMoreThan1023Bytes", XmppStringprep::nodeprep, QString(1024, 'a'),
     std::nullopt},
    {"NodeprepTakes1023Bytes", XmppStringprep::nodeprep, QString(1023, 'a'), QString(1023, 'a')},
    {"NameprepFoldsCase", XmppStringprep::nameprep, "Quorvex.TEST", "quorvex.test"},
    {"NameprepFoldsFullwidth", XmppStringprep::nameprep, QStringLiteral(u"\uFF21.test"), "a.test"},
    {"ResourceprepKeepsCase", XmppStringprep::resourceprep, "Quorvex-1A2B3C4D", "Quorvex-1A2B3C4D"},
    {"ResourceprepRefusesControl", XmppStringprep::resourceprep, QStringLiteral(u"a\u0007"),
     std::nullopt},
    {"SaslprepMapsSoftHyphenAway", XmppStringprep::saslprep, QStringLiteral(u"I\u00ADX"), "IX"},
    {"SaslprepMapsNonAsciiSpace", XmppStringprep::saslprep, QStringLiteral(u"a\u00A0b"), "a b"},
    {"SaslprepKeepsCase", XmppStringprep::saslprep, "user", "user"},
    {"SaslprepRefusesControl", XmppStringprep::saslprep, QStringLiteral(u"\u0007"), std::nullopt},
    {"SaslprepRefusesMixedBidi", XmppStringprep::saslprep,
     QStringLiteral(u"\u0627"
                    u"1"),
     std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Profiles, XmppStringprepTest, ::testing::ValuesIn(kPrepCases),
                         [](const auto &testInfo) { return std::string(testInfo.param.name); });

} // namespace
