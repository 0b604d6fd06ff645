#include "XmlMemoryWatch.h"
#include "XmppReaderLog.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

const QString kReaderTestClient = QStringLiteral("jabber:client");
const QString kReaderTestStreams = QStringLiteral("http://etherx.jabber.org/streams");

QByteArray readerTestNested(int depth) {
  QByteArray open, close;
  for (int i = 0; i < depth; ++i) {
    open += "<x>";
    close.prepend("</x>");
  }
  return open + close;
}

// A stream with something of everything the reader must keep apart: prefixes, default and
// inherited namespaces, references, CDATA, multi-byte text, a keep-alive, the closing tag.
const QByteArray kReaderTestStream =
    kXmppTestHeader +
    "<stream:features><starttls xmlns='urn:ietf:params:xml:ns:xmpp-tls'><required/></starttls>"
    "</stream:features>\n "
    "<message from='a@example.org/r' to='b@example.org' type='chat' id='m&amp;1'>"
    "<body>caf\xc3\xa9 \xf0\x9f\x98\x80 &lt;b&gt; "
    "&amp;&#38;&#x41;&quot;&apos;<![CDATA[<raw>]]></body>"
    "<x:ping xmlns:x='urn:xmpp:ping'><x:inner/></x:ping></message>"
    " "
    "<presence><status>Away\nback soon</status><priority>5</priority></presence>"
    "<iq type='result' id='r1'><query xmlns='jabber:iq:roster'>"
    "<item jid='c@example.org' name='C &amp; D' subscription='both'><group>Friends</group></item>"
    "</query></iq>"
    "</stream:stream>";

TEST(XmppStreamReaderTest, ReadsTheTreesOfAStream) {
  const XmppReaderLog log = xmppReadInPieces(kReaderTestStream, kReaderTestStream.size());
  ASSERT_EQ(log.errors, QList<XmppReaderError>());
  EXPECT_EQ(log.sequence, QStringList({"open", "stanza", "stanza", "stanza", "stanza", "close"}));

  const XmlElement header = XmlElement::make("stream", kReaderTestStreams)
                                .withAttribute("xmlns", kReaderTestClient)
                                .withAttribute("xmlns:stream", kReaderTestStreams)
                                .withAttribute("from", "example.org")
                                .withAttribute("id", "s1")
                                .withAttribute("version", "1.0")
                                .withAttribute("xml:lang", "en");
  EXPECT_EQ(log.headers, QList<XmlElement>({header}));

  const QList<XmlElement> expected = {
      XmlElement::make("features", kReaderTestStreams)
          .withChild(
              XmlElement::make("starttls", "urn:ietf:params:xml:ns:xmpp-tls")
                  .withChild(XmlElement::make("required", "urn:ietf:params:xml:ns:xmpp-tls"))),
      XmlElement::make("message", kReaderTestClient)
          .withAttribute("from", "a@example.org/r")
          .withAttribute("to", "b@example.org")
          .withAttribute("type", "chat")
          .withAttribute("id", "m&1")
          .withChild(
              XmlElement::make("body", kReaderTestClient)
                  .withText(QString::fromUtf8("caf\xc3\xa9 \xf0\x9f\x98\x80 <b> &&A\"'<raw>")))
          .withChild(XmlElement::make("ping", "urn:xmpp:ping")
                         .withChild(XmlElement::make("inner", "urn:xmpp:ping"))),
      XmlElement::make("presence", kReaderTestClient)
          .withChild(XmlElement::make("status", kReaderTestClient).withText("Away\nback soon"))
          .withChild(XmlElement::make("priority", kReaderTestClient).withText("5")),
      XmlElement::make("iq", kReaderTestClient)
          .withAttribute("type", "result")
          .withAttribute("id", "r1")
          .withChild(XmlElement::make("query", "jabber:iq:roster")
                         .withChild(XmlElement::make("item", "jabber:iq:roster")
                                        .withAttribute("jid", "c@example.org")
                                        .withAttribute("name", "C & D")
                                        .withAttribute("subscription", "both")
                                        .withChild(XmlElement::make("group", "jabber:iq:roster")
                                                       .withText("Friends")))),
  };
  EXPECT_EQ(log.stanzas, expected);
  EXPECT_EQ(log.closings, 1);
}

TEST(XmppStreamReaderTest, ThePiecesTheBytesArriveInDoNotMatter) {
  const XmppReaderLog whole = xmppReadInPieces(kReaderTestStream, kReaderTestStream.size());
  for (qsizetype pieceSize : {1, 2, 3, 7, 64}) {
    SCOPED_TRACE(pieceSize);
    EXPECT_EQ(xmppReadInPieces(kReaderTestStream, pieceSize), whole);
  }
}

TEST(XmppStreamReaderTest, ResetStartsANewStreamEvenFromACallback) {
  XmppStreamReader reader;
  XmppReaderLog log;
  log.attach(reader);
  // After the server's go-ahead the old stream's parser is done with: whatever followed it in
  // the same read belongs to no stream.
  reader.onStanza = [&](const XmlElement &stanza) {
    log.stanzas.append(stanza);
    log.sequence.append("stanza");
    if (stanza.name == "success")
      reader.reset();
  };
  reader.feed(kXmppTestHeader + "<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>"
                                "<message><body>stale</body></message><message to='x'><body>half");
  reader.feed(kXmppTestHeader + "<presence/>");
  EXPECT_EQ(log.sequence, QStringList({"open", "stanza", "open", "stanza"}));
  EXPECT_EQ(log.stanzas.last(), XmlElement::make("presence", kReaderTestClient));

  // An error stops reading until a reset.
  reader.feed("<message><body></message>");
  reader.feed("<presence/>");
  EXPECT_EQ(log.sequence.mid(4), QStringList({"error"}));
  reader.reset();
  reader.feed(kXmppTestHeader + "<presence/>");
  EXPECT_EQ(log.sequence.mid(5), QStringList({"open", "stanza"}));
}

TEST(XmppStreamReaderTest, ACallbackMayDestroyTheReader) {
  auto reader = std::make_unique<XmppStreamReader>();
  int stanzas = 0;
  reader->onStanza = [&](const XmlElement &) {
    ++stanzas;
    reader.reset();
  };
  reader->feed(kXmppTestHeader + "<presence/><presence/>");
  EXPECT_EQ(stanzas, 1);
  EXPECT_EQ(reader, nullptr);
}

TEST(XmppStreamReaderTest, NamesBeyondAnyCacheAreReadRight) {
  // More distinct names than a stream normally uses, each in a namespace and with an attribute
  // of its own, so that every name the reader keeps is reused after others took its place.
  XmlElement expected = XmlElement::make("message", kReaderTestClient);
  QByteArray bytes = kXmppTestHeader + "<message>";
  for (int i = 0; i < 3000; ++i) {
    const QString n = QString::number(i % 1500);
    expected.children.append(XmlElement::make("e" + n, "urn:x:" + n).withAttribute("a" + n, n));
    bytes += QStringLiteral("<e%1 xmlns='urn:x:%1' a%1='%1'/>").arg(n).toUtf8();
  }
  bytes += "</message>";
  const XmppReaderLog log = xmppReadInPieces(bytes, 4096);
  ASSERT_EQ(log.stanzas.size(), 1);
  EXPECT_EQ(log.stanzas[0], expected);
}

// One stream that must end with one condition, read whole and byte by byte.
struct ReaderFailureCase {
  const char *name;
  QByteArray bytes;
  QString condition;
  // How many stanzas come before the fault.
  int stanzasBefore = 0;
};

void PrintTo(const ReaderFailureCase &c, std::ostream *out) {
  *out << c.name;
}

class XmppStreamReaderFailureTest : public testing::TestWithParam<ReaderFailureCase> {};

// A refused stream also leaves nothing of libxml2's behind: a server can refuse to speak XMPP
// on every connection.
TEST_P(XmppStreamReaderFailureTest, EndsTheStreamWithItsConditionWithoutOutputOrLeftovers) {
  const ReaderFailureCase &c = GetParam();
  for (qsizetype pieceSize : {c.bytes.size(), qsizetype(1)}) {
    SCOPED_TRACE(pieceSize);
    XmppReaderLog log;
    const XmlMemoryWatch memory;
    const QByteArray written = xmppCapturedStderr([&] {
      XmppStreamReader reader;
      log.attach(reader);
      for (qsizetype at = 0; at < c.bytes.size(); at += pieceSize)
        reader.feed(QByteArrayView(c.bytes).sliced(at, qMin(pieceSize, c.bytes.size() - at)));
      reader.feed("<presence/></stream:stream>");
    });
    EXPECT_EQ(written, QByteArray());
    EXPECT_EQ(memory.outstanding(), 0u);
    ASSERT_EQ(log.errors.size(), 1);
    EXPECT_EQ(log.errors[0].condition, c.condition);
    EXPECT_FALSE(log.errors[0].text.isEmpty());
    EXPECT_EQ(log.sequence.last(), "error");
    EXPECT_EQ(log.stanzas.size(), c.stanzasBefore);
    EXPECT_EQ(log.closings, 0);
  }
}

const QByteArray kReaderTestBigText(XmppStreamReader::kMaxStanzaBytes, 'a');

INSTANTIATE_TEST_SUITE_P(
    Cases, XmppStreamReaderFailureTest,
    testing::Values(
        ReaderFailureCase{"DoctypeWithInternalSubset",
                          "<?xml version='1.0'?><!DOCTYPE s [<!ENTITY x 'y'>]>" +
                              kXmppTestHeader.mid(21),
                          "restricted-xml"},
        ReaderFailureCase{"DoctypeWithExternalDtd",
                          "<!DOCTYPE stream:stream SYSTEM 'http://127.0.0.1:1/x.dtd'>" +
                              kXmppTestHeader.mid(21),
                          "restricted-xml"},
        ReaderFailureCase{"UndeclaredEntityInText",
                          kXmppTestHeader + "<presence/><message><body>&xxe;</body></message>",
                          "restricted-xml", 1},
        ReaderFailureCase{"UndeclaredEntityInAttribute", kXmppTestHeader + "<message to='&xxe;'/>",
                          "restricted-xml"},
        ReaderFailureCase{"CommentBeforeTheStream", "<!-- hello -->" + kXmppTestHeader,
                          "restricted-xml"},
        ReaderFailureCase{"CommentBetweenStanzas", kXmppTestHeader + "<presence/><!---->",
                          "restricted-xml", 1},
        ReaderFailureCase{"ProcessingInstructionAfterTheDeclaration",
                          "<?xml version='1.0'?><?xml-stylesheet href='a.xsl'?>" +
                              kXmppTestHeader.mid(21),
                          "restricted-xml"},
        ReaderFailureCase{"MismatchedEndTag", kXmppTestHeader + "<message><body></message>",
                          "not-well-formed"},
        ReaderFailureCase{"DuplicateAttribute", kXmppTestHeader + "<message a='1' a='2'/>",
                          "not-well-formed"},
        // (libxml2 waits for the ";" that would end a reference before it judges one.)
        ReaderFailureCase{"AmpersandStartingNoReference",
                          kXmppTestHeader + "<message><body>a & b;</body></message>",
                          "not-well-formed"},
        ReaderFailureCase{"ForbiddenCharacterReference",
                          kXmppTestHeader + "<message><body>&#1;</body></message>",
                          "not-well-formed"},
        ReaderFailureCase{"InvalidUtf8",
                          kXmppTestHeader + "<message><body>\xc3\x28</body></message>",
                          "not-well-formed"},
        // XMPP streams are UTF-8: a byte-order mark does not switch the reader to UTF-16.
        ReaderFailureCase{"Utf16ByteOrderMark", QByteArray("\xff\xfe<\0s\0\0\xd8\0\xd8", 10),
                          "not-well-formed"},
        ReaderFailureCase{"XmlDeclarationInsideTheStream",
                          kXmppTestHeader + "<presence/><?xml version='1.0'?>", "not-well-formed",
                          1},
        ReaderFailureCase{"StartTagThatNeverEnds",
                          kXmppTestHeader + "<message to='" + kReaderTestBigText,
                          "policy-violation"}),
    [](const testing::TestParamInfo<ReaderFailureCase> &param) { return param.param.name; });

// A stanza the reader refuses inside a stream that is still XML: it is read past whole, the
// stanzas around it are read, and the stream goes on to its end.
struct ReaderSkipCase {
  const char *name;
  QByteArray stanza;
  QString condition;
};

void PrintTo(const ReaderSkipCase &c, std::ostream *out) {
  *out << c.name;
}

class XmppStreamReaderSkipTest : public testing::TestWithParam<ReaderSkipCase> {};

TEST_P(XmppStreamReaderSkipTest, SkipsTheStanzaAndReadsOn) {
  const ReaderSkipCase &c = GetParam();
  const QByteArray bytes = kXmppTestHeader + "<presence/>" + c.stanza +
                           "<message><body>after</body></message></stream:stream>";
  for (qsizetype pieceSize : {bytes.size(), qsizetype(1)}) {
    SCOPED_TRACE(pieceSize);
    const XmlMemoryWatch memory;
    XmppReaderLog log;
    const QByteArray written =
        xmppCapturedStderr([&] { log = xmppReadInPieces(bytes, pieceSize); });
    EXPECT_EQ(written, QByteArray());
    EXPECT_EQ(memory.outstanding(), 0u);
    EXPECT_EQ(log.sequence, QStringList({"open", "stanza", "skipped", "stanza", "close"}));
    ASSERT_EQ(log.skipped.size(), 1);
    EXPECT_EQ(log.skipped[0].condition, c.condition);
    EXPECT_FALSE(log.skipped[0].text.isEmpty());
    ASSERT_EQ(log.stanzas.size(), 2);
    EXPECT_EQ(log.stanzas[1].child("body")->text, "after");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XmppStreamReaderSkipTest,
    testing::Values(
        ReaderSkipCase{"CommentInAStanza", "<message><!-- x --></message>", "restricted-xml"},
        ReaderSkipCase{"ProcessingInstructionInAStanza", "<message><?php echo 1; ?></message>",
                       "restricted-xml"},
        ReaderSkipCase{"UndeclaredPrefix", "<message><x:y/></message>", "bad-namespace-prefix"},
        ReaderSkipCase{"UndeclaredPrefixOnTheStanza", "<x:message><body/></x:message>",
                       "bad-namespace-prefix"},
        ReaderSkipCase{"StanzaTooLarge",
                       "<message><body>" + kReaderTestBigText + "</body></message>",
                       "policy-violation"},
        ReaderSkipCase{"StanzaTooLargeInManyElements",
                       [] {
                         QByteArray stanza = "<message>";
                         while (stanza.size() <= XmppStreamReader::kMaxStanzaBytes)
                           stanza += "<x a='1'>text</x>";
                         return stanza + "</message>";
                       }(),
                       "policy-violation"}),
    [](const testing::TestParamInfo<ReaderSkipCase> &param) { return param.param.name; });

// A peer's extension nested past kMaxStanzaDepth (an XHTML-IM message with lists 20 and 40
// deep, a stranger's 42 deep, one deeper than the XML parser follows) is left out from where it
// is too deep: the message, its body and what follows the deep part stay.
TEST(XmppStreamReaderTest, WhatIsNestedTooDeepIsLeftOutAndTheMessageKept) {
  const auto lists = [](int depth) {
    QByteArray open, close;
    for (int i = 0; i < depth; ++i) {
      open += "<ul><li>item";
      close.prepend("</li></ul>");
    }
    return "<html xmlns='http://jabber.org/protocol/xhtml-im'>"
           "<body xmlns='http://www.w3.org/1999/xhtml'>" +
           open + close + "</body></html>";
  };
  const QByteArray extensions[] = {lists(20), lists(40), readerTestNested(42),
                                   readerTestNested(XmppStreamReader::kMaxStanzaDepth),
                                   readerTestNested(300)};
  for (const QByteArray &extension : extensions) {
    SCOPED_TRACE(extension.size());
    const QByteArray bytes = kXmppTestHeader +
                             "<message from='peer@example.org/x' type='chat'><body>kept</body>" +
                             extension + "<thread>t</thread></message>" +
                             "<message><body>after</body></message></stream:stream>";
    for (qsizetype pieceSize : {bytes.size(), qsizetype(7)}) {
      const XmlMemoryWatch memory;
      XmppReaderLog log;
      const QByteArray written =
          xmppCapturedStderr([&] { log = xmppReadInPieces(bytes, pieceSize); });
      EXPECT_EQ(written, QByteArray());
      EXPECT_EQ(memory.outstanding(), 0u);
      EXPECT_EQ(log.sequence, QStringList({"open", "stanza", "stanza", "close"}));
      ASSERT_EQ(log.stanzas.size(), 2);
      const XmlElement &message = log.stanzas[0];
      ASSERT_NE(message.child("body"), nullptr);
      EXPECT_EQ(message.child("body")->text, "kept");
      ASSERT_NE(message.child("thread"), nullptr);
      const std::function<int(const XmlElement &)> depthOf = [&](const XmlElement &element) {
        int below = 0;
        for (const XmlElement &child : element.children)
          below = std::max(below, depthOf(child));
        return below + 1;
      };
      EXPECT_LE(depthOf(message), XmppStreamReader::kMaxStanzaDepth);
      EXPECT_EQ(log.stanzas[1].child("body")->text, "after");
    }
  }
}

TEST(XmppStreamReaderTest, StanzasJustWithinTheCapsAreRead) {
  const QByteArray bigBody(XmppStreamReader::kMaxStanzaBytes - 64, 'a');
  // Many small stanzas in one read are not one large stanza.
  QByteArray manySmall;
  while (manySmall.size() < 3 * XmppStreamReader::kMaxStanzaBytes)
    manySmall += "<message><body>hello</body></message>";
  const QByteArray bytes = kXmppTestHeader + readerTestNested(XmppStreamReader::kMaxStanzaDepth) +
                           "<message><body>" + bigBody + "</body></message>" + manySmall +
                           "</stream:stream>";
  const XmppReaderLog log = xmppReadInPieces(bytes, bytes.size());
  EXPECT_EQ(log.errors, QList<XmppReaderError>());
  EXPECT_EQ(log.closings, 1);
  ASSERT_GE(log.stanzas.size(), 2);
  EXPECT_EQ(log.stanzas[1].child("body")->text.size(), bigBody.size());
}

} // namespace
