#include "XmppReaderLog.h"

#include <gtest/gtest.h>

namespace {

const QString kWriterTestClient = QStringLiteral("jabber:client");
const QString kWriterTestRoster = QStringLiteral("jabber:iq:roster");

struct WriterCase {
  const char *name;
  XmlElement element;
  QByteArray expected;
};

void PrintTo(const WriterCase &c, std::ostream *out) {
  *out << c.name;
}

class XmppStanzaWriterTest : public testing::TestWithParam<WriterCase> {};

TEST_P(XmppStanzaWriterTest, Serializes) {
  EXPECT_EQ(XmppStanzaWriter::serialize(GetParam().element), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XmppStanzaWriterTest,
    testing::Values(
        WriterCase{"EmptyElement", XmlElement::make("presence"), "<presence/>"},
        WriterCase{"DefaultNamespaceIsNotRepeated",
                   XmlElement::make("message", kWriterTestClient)
                       .withAttribute("to", "b@example.org")
                       .withChild(XmlElement::make("body", kWriterTestClient).withText("hi")),
                   "<message to='b@example.org'><body>hi</body></message>"},
        WriterCase{
            "NamespaceWrittenWhereItChangesAndInherited",
            XmlElement::make("iq")
                .withAttribute("type", "get")
                .withChild(XmlElement::make("query", kWriterTestRoster)
                               .withChild(XmlElement::make("item").withAttribute("jid", "c@x"))),
            "<iq type='get'><query xmlns='jabber:iq:roster'><item jid='c@x'/></query></iq>"},
        WriterCase{"TopLevelOutsideTheDefault",
                   XmlElement::make("starttls", "urn:ietf:params:xml:ns:xmpp-tls"),
                   "<starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>"},
        WriterCase{"StreamNamespaceByPrefix",
                   XmlElement::make("error", "http://etherx.jabber.org/streams")
                       .withChild(XmlElement::make("restricted-xml",
                                                   "urn:ietf:params:xml:ns:xmpp-streams")),
                   "<stream:error><restricted-xml xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>"
                   "</stream:error>"},
        WriterCase{"TextEscaped", XmlElement::make("body").withText("a<b>&c \"q\" 'a'\r\n\t]]>"),
                   "<body>a&lt;b&gt;&amp;c \"q\" 'a'&#13;\n\t]]&gt;</body>"},
        WriterCase{"AttributeEscaped",
                   XmlElement::make("item").withAttribute("name", "a'b\"c<&>\t\n\r"),
                   "<item name='a&apos;b&quot;c&lt;&amp;&gt;&#9;&#10;&#13;'/>"},
        WriterCase{"CharactersXmlCannotCarryAreLeftOut",
                   XmlElement::make("body").withText(QStringLiteral("a\x01"
                                                                    "b") +
                                                     QChar(0xFFFE) + QChar(0xD800) + "c" +
                                                     QString::fromUtf8("\xf0\x9f\x98\x80")),
                   "<body>abc\xf0\x9f\x98\x80</body>"}),
    [](const testing::TestParamInfo<WriterCase> &param) { return param.param.name; });

TEST(XmppStanzaWriterStreamTest, HeaderAndFooter) {
  EXPECT_EQ(XmppStanzaWriter::streamHeader("example.org"),
            "<?xml version='1.0'?><stream:stream to='example.org' version='1.0' "
            "xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams'>");
  EXPECT_EQ(XmppStanzaWriter::streamFooter(), "</stream:stream>");
}

TEST(XmppStanzaWriterStreamTest, WhatIsWrittenReadsBackTheSame) {
  const QString awkward =
      QString::fromUtf8(" lead & <tag> \"q\" 'a' \r\n\ttab ]]> \xf0\x9f\x98\x80 ");
  const QList<XmlElement> stanzas = {
      XmlElement::make("message", kWriterTestClient)
          .withAttribute("to", awkward)
          .withAttribute("xml:lang", "de")
          .withChild(XmlElement::make("body", kWriterTestClient).withText(awkward))
          .withChild(XmlElement::make("active", "http://jabber.org/protocol/chatstates")),
      XmlElement::make("iq", kWriterTestClient)
          .withAttribute("type", "set")
          .withChild(XmlElement::make("query", kWriterTestRoster)
                         .withChild(XmlElement::make("item", kWriterTestRoster)
                                        .withAttribute("jid", "c@example.org")
                                        .withChild(XmlElement::make("group", kWriterTestRoster)
                                                       .withText(awkward)))),
      XmlElement::make("error", "http://etherx.jabber.org/streams")
          .withChild(
              XmlElement::make("text", "urn:ietf:params:xml:ns:xmpp-streams").withText(awkward)),
  };
  QByteArray bytes = XmppStanzaWriter::streamHeader("example.org");
  for (const XmlElement &stanza : stanzas)
    bytes += XmppStanzaWriter::serialize(stanza);
  bytes += XmppStanzaWriter::streamFooter();

  const XmppReaderLog log = xmppReadInPieces(bytes, bytes.size());
  EXPECT_EQ(log.errors, QList<XmppReaderError>());
  EXPECT_EQ(log.stanzas, stanzas);
  EXPECT_EQ(log.closings, 1);
}

} // namespace
