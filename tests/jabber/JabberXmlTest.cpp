#include "jabber/JabberXml.h"

#include <gtest/gtest.h>

namespace {

struct JabberXmlCase {
  const char *name;
  const char *xml;
  bool parses;
};

void PrintTo(const JabberXmlCase &c, std::ostream *out) {
  *out << c.name;
}

class JabberXmlParseTest : public ::testing::TestWithParam<JabberXmlCase> {};

TEST_P(JabberXmlParseTest, TakesExactlyOneWellFormedElement) {
  QString error;
  const std::optional<XmlElement> element =
      JabberXml::parse(QString::fromUtf8(GetParam().xml), &error);
  EXPECT_EQ(element.has_value(), GetParam().parses) << error.toStdString();
  EXPECT_EQ(error.isEmpty(), GetParam().parses);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JabberXmlParseTest,
    ::testing::Values(JabberXmlCase{"presence", "<presence><priority>0</priority></presence>",
                                    true},
                      JabberXmlCase{"surroundingBlanks", "  <iq id='1' type='get'/>\n", true},
                      JabberXmlCase{"empty", "", false}, JabberXmlCase{"plainText", "hello", false},
                      JabberXmlCase{"unclosed", "<message><body>hi</body>", false},
                      JabberXmlCase{"twoElements", "<a/><b/>", false},
                      JabberXmlCase{"comment", "<a><!-- c --></a>", false},
                      JabberXmlCase{"entity", "<a>&foo;</a>", false},
                      JabberXmlCase{"closesTheStream", "<a/></stream:stream><b/>", false}),
    [](const ::testing::TestParamInfo<JabberXmlCase> &caseInfo) { return caseInfo.param.name; });

TEST(JabberXmlTest, ReadsBackWhatItWritesWithNamespacesAttributesAndEscapes) {
  const XmlElement iq =
      XmlElement::make("iq")
          .withAttribute("id", "A&B")
          .withAttribute("type", "result")
          .withChild(XmlElement::make("query", "jabber:iq:roster")
                         .withChild(XmlElement::make("item").withAttribute("jid", "a@b")))
          .withChild(XmlElement::make("body").withText("<1 & 2>"));
  const std::optional<XmlElement> read = JabberXml::parse(JabberXml::serialize(iq));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->name, "iq");
  EXPECT_EQ(read->ns, "jabber:client");
  EXPECT_EQ(read->attribute("id"), "A&B");
  ASSERT_NE(read->child("query", "jabber:iq:roster"), nullptr);
  EXPECT_EQ(read->child("query", "jabber:iq:roster")->child("item")->attribute("jid"), "a@b");
  EXPECT_EQ(read->child("body")->text, "<1 & 2>");
  // An attribute that is there but empty is told from one that is absent.
  const std::optional<XmlElement> emptyId = JabberXml::parse("<iq id='' type='get'/>");
  ASSERT_TRUE(emptyId.has_value());
  EXPECT_EQ(JabberXml::attribute(*emptyId, "id"), QString());
  EXPECT_EQ(JabberXml::attribute(*emptyId, "from"), std::nullopt);
}

} // namespace
