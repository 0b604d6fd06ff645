#include "xmpp/XmlElement.h"

#include <gtest/gtest.h>

TEST(XmlElementTest, ChildIsFoundByNameAndOptionallyNamespace) {
  const XmlElement iq = XmlElement::make("iq", "jabber:client")
                            .withAttribute("type", "result")
                            .withChild(XmlElement::make("query", "jabber:iq:version"))
                            .withChild(XmlElement::make("query", "jabber:iq:roster"));
  EXPECT_EQ(iq.attribute("type"), "result");
  EXPECT_EQ(iq.attribute("id"), QString());
  ASSERT_NE(iq.child("query"), nullptr);
  EXPECT_EQ(iq.child("query")->ns, "jabber:iq:version");
  ASSERT_NE(iq.child("query", "jabber:iq:roster"), nullptr);
  EXPECT_EQ(iq.child("query", "jabber:iq:roster"), &iq.children[1]);
  EXPECT_EQ(iq.child("query", "urn:other"), nullptr);
}
