#include "xmpp/XmppStreamReader.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

const QString kReaderRestrictedXml = QStringLiteral("restricted-xml");
const QString kReaderNotWellFormed = QStringLiteral("not-well-formed");
const QString kReaderPolicyViolation = QStringLiteral("policy-violation");
const QString kReaderBadNamespacePrefix = QStringLiteral("bad-namespace-prefix");

// The parser is handed at most this much at a time, so that the size cap is checked between
// pieces of one large read rather than only after all of it.
constexpr qsizetype kReaderSliceBytes = 64 * 1024;

// Errors libxml2 reports that name a stream-error condition of their own; every other error
// is "not-well-formed".
struct ReaderErrorCondition {
  int code;
  const QString &condition;
};
const std::array kReaderErrorConditions = {
    ReaderErrorCondition{XML_NS_ERR_UNDEFINED_NAMESPACE, kReaderBadNamespacePrefix},
    ReaderErrorCondition{XML_ERR_UNDECLARED_ENTITY, kReaderRestrictedXml},
    ReaderErrorCondition{XML_WAR_UNDECLARED_ENTITY, kReaderRestrictedXml},
    ReaderErrorCondition{XML_ERR_ENTITY_PE_INTERNAL, kReaderRestrictedXml},
};

const QString &readerConditionForError(int code) {
  for (const ReaderErrorCondition &entry : kReaderErrorConditions) {
    if (entry.code == code)
      return entry.condition;
  }
  return kReaderNotWellFormed;
}

QString readerUtf8(const xmlChar *text) {
  return QString::fromUtf8(reinterpret_cast<const char *>(text));
}

QString readerUtf8(const xmlChar *text, qsizetype length) {
  return QString::fromUtf8(reinterpret_cast<const char *>(text), length);
}

// The element and attribute names and the namespaces of a client stream. A QString over static
// characters is shared without reference counting, so a stanza whose names come from here costs
// less to copy and to destroy than one whose every name was allocated.
constexpr char16_t kReaderKnownWordList[] =
    u"stream features starttls required proceed failure mechanisms mechanism auth challenge "
    u"response success abort bind session jid resource message presence iq body subject thread "
    u"show status priority query item group error text delay active composing paused inactive "
    u"gone c x ping request received from to type id version name subscription ask ver node hash "
    u"stamp code by jabber:client http://etherx.jabber.org/streams "
    u"urn:ietf:params:xml:ns:xmpp-tls urn:ietf:params:xml:ns:xmpp-sasl "
    u"urn:ietf:params:xml:ns:xmpp-bind urn:ietf:params:xml:ns:xmpp-session "
    u"urn:ietf:params:xml:ns:xmpp-streams urn:ietf:params:xml:ns:xmpp-stanzas jabber:iq:roster "
    u"urn:xmpp:ping urn:xmpp:delay urn:xmpp:receipts http://jabber.org/protocol/chatstates "
    u"http://jabber.org/protocol/caps";

const QList<QString> &readerKnownWords() {
  static const QList<QString> words = [] {
    QList<QString> list;
    for (const QStringView word : QStringView(kReaderKnownWordList).split(u' '))
      list.append(QString::fromRawData(reinterpret_cast<const QChar *>(word.data()), word.size()));
    return list;
  }();
  return words;
}

QString readerKnownOr(QString word) {
  for (const QString &known : readerKnownWords()) {
    if (known == word)
      return known;
  }
  return word;
}

// Names and namespace URIs come from the parser's dictionary: one pointer per distinct string
// for the parser's life. Converting each distinct one once, and sharing the QString after, keeps
// the per-element work to attribute values and text. Open addressing on the pointer; a peer
// that sends more distinct names than the table holds only makes it start over.
class ReaderNameCache {
public:
  const QString &get(const xmlChar *name) {
    const quint64 hash = quint64(reinterpret_cast<quintptr>(name)) * 0x9E3779B97F4A7C15ull;
    for (size_t index = size_t(hash >> (64 - kBits));; index = (index + 1) % m_slots.size()) {
      Slot &slot = m_slots[index];
      if (slot.key == name)
        return slot.value;
      if (slot.key == nullptr) {
        if (m_used == m_slots.size() / 2) {
          clear();
          return get(name);
        }
        ++m_used;
        slot.key = name;
        slot.value = readerKnownOr(readerUtf8(name));
        return slot.value;
      }
    }
  }
  void clear() {
    m_slots.fill({});
    m_used = 0;
  }

private:
  static constexpr int kBits = 10;
  struct Slot {
    const xmlChar *key = nullptr;
    QString value;
  };
  std::array<Slot, size_t(1) << kBits> m_slots;
  size_t m_used = 0;
};

} // namespace

struct XmppStreamReader::Parser {
  struct Event {
    enum class Kind { Opened, Stanza, Skipped, Closed, Error };
    Kind kind;
    XmlElement element;
    XmppReaderError error;
  };

  Parser();
  ~Parser();

  void start();
  void stop();
  void parse(QByteArrayView bytes);
  void fail(const QString &condition, const QString &text);
  // The stanza being read is refused: the rest of it is read past, and its end reported.
  void skip(const QString &condition, const QString &text);
  static QString tooLargeText() {
    return QStringLiteral("A stanza is larger than %1 bytes").arg(kMaxStanzaBytes);
  }
  qint64 position() const;

  static Parser *of(void *context) { return static_cast<Parser *>(context); }
  static void startElement(void *context, const xmlChar *localName, const xmlChar *,
                           const xmlChar *uri, int namespaceCount, const xmlChar **namespaces,
                           int attributeCount, int defaultedCount, const xmlChar **attributes);
  static void endElement(void *context, const xmlChar *, const xmlChar *, const xmlChar *);
  static void characters(void *context, const xmlChar *text, int length);
  static void structuredError(void *context, xmlErrorPtr error);
  static void restricted(void *context, const char *what);
  // The name, namespace and attributes of a new element; the stream header's namespace
  // declarations too.
  void fillElement(XmlElement &element, const xmlChar *localName, const xmlChar *uri,
                   int attributeCount, const xmlChar **attributes, int namespaceCount,
                   const xmlChar **namespaces);

  xmlSAXHandler handler{};
  xmlParserCtxtPtr context = nullptr;
  ReaderNameCache names;
  // An element being read. Its text and children are gathered in storage the frame keeps from
  // one element to the next, and handed to the element once, when it ends.
  struct Frame {
    XmlElement element;
    std::string text;
    std::vector<XmlElement> children;
  };
  // The open elements of the stanza being read, the stanza itself first; frames past
  // `openCount` are kept for their storage.
  std::vector<Frame> frames;
  size_t openCount = 0;
  // Open elements counted from the stream root (1) down.
  int depth = 0;
  bool failed = false;
  bool closed = false;
  // The stanza being read is refused, and why: nothing of it is kept.
  bool skipping = false;
  // An element nested too deep is being read past, from this depth down; the stanza stays.
  bool pruning = false;
  int pruneDepth = 0;
  XmppReaderError skipReason;
  XmlElement skippedStanza;
  // Bytes handed to the parser, and the position where the stanza now being read began.
  qint64 fed = 0;
  qint64 stanzaStart = 0;

  std::vector<Event> events;
  quint64 generation = 0;
  bool delivering = false;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

XmppStreamReader::Parser::Parser() {
  handler.initialized = XML_SAX2_MAGIC;
  handler.startElementNs = &Parser::startElement;
  handler.endElementNs = &Parser::endElement;
  handler.characters = &Parser::characters;
  handler.ignorableWhitespace = &Parser::characters;
  handler.cdataBlock = &Parser::characters;
  handler.serror = &Parser::structuredError;
  // What restricted XML leaves out. Each is refused where the parser first meets it, before
  // anything is declared, loaded or substituted.
  handler.internalSubset = [](void *c, const xmlChar *, const xmlChar *, const xmlChar *) {
    restricted(c, "a document type declaration");
  };
  handler.externalSubset = [](void *c, const xmlChar *, const xmlChar *, const xmlChar *) {
    restricted(c, "an external subset");
  };
  handler.entityDecl = [](void *c, const xmlChar *, int, const xmlChar *, const xmlChar *,
                          xmlChar *) { restricted(c, "an entity declaration"); };
  handler.unparsedEntityDecl = [](void *c, const xmlChar *, const xmlChar *, const xmlChar *,
                                  const xmlChar *) { restricted(c, "an entity declaration"); };
  handler.notationDecl = [](void *c, const xmlChar *, const xmlChar *, const xmlChar *) {
    restricted(c, "a notation declaration");
  };
  handler.elementDecl = [](void *c, const xmlChar *, int, xmlElementContentPtr) {
    restricted(c, "an element declaration");
  };
  handler.attributeDecl = [](void *c, const xmlChar *, const xmlChar *, int, int, const xmlChar *,
                             xmlEnumerationPtr tree) {
    xmlFreeEnumeration(tree);
    restricted(c, "an attribute declaration");
  };
  handler.getEntity = [](void *c, const xmlChar *) -> xmlEntityPtr {
    restricted(c, "an entity reference");
    return nullptr;
  };
  handler.getParameterEntity = [](void *c, const xmlChar *) -> xmlEntityPtr {
    restricted(c, "a parameter entity reference");
    return nullptr;
  };
  handler.reference = [](void *c, const xmlChar *) { restricted(c, "an entity reference"); };
  handler.comment = [](void *c, const xmlChar *) { restricted(c, "a comment"); };
  handler.processingInstruction = [](void *c, const xmlChar *, const xmlChar *) {
    restricted(c, "a processing instruction");
  };
  start();
}

XmppStreamReader::Parser::~Parser() {
  *alive = false;
  stop();
}

void XmppStreamReader::Parser::start() {
  context = xmlCreatePushParserCtxt(&handler, this, nullptr, 0, nullptr);
  // Never the network, never substitution: entities are refused before either could matter.
  // An XMPP stream is UTF-8 whatever its first bytes or its declaration say; libxml2 would
  // otherwise switch to UTF-16 or the declared encoding, and write its conversion errors to
  // stderr rather than report them.
  xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                                 XML_PARSE_IGNORE_ENC);
  xmlSwitchEncoding(context, XML_CHAR_ENCODING_UTF8);
}

void XmppStreamReader::Parser::stop() {
  if (context != nullptr) {
    // libxml2 makes a document of its own to hold an entity declared in an internal subset,
    // even after we refused the subset; the context does not free it.
    if (context->myDoc != nullptr)
      xmlFreeDoc(context->myDoc);
    xmlFreeParserCtxt(context);
    context = nullptr;
  }
  names.clear();
  // A stanza cut off half way leaves its frames filled; the next stream starts on empty ones.
  frames.clear();
  openCount = 0;
  depth = 0;
  failed = false;
  closed = false;
  skipping = false;
  pruning = false;
  fed = 0;
  stanzaStart = 0;
  events.clear();
}

qint64 XmppStreamReader::Parser::position() const {
  const xmlParserInputPtr input = context->input;
  return qint64(input->consumed) + (input->cur - input->base);
}

void XmppStreamReader::Parser::fail(const QString &condition, const QString &text) {
  if (failed || closed)
    return;
  failed = true;
  openCount = 0;
  events.push_back({Event::Kind::Error, {}, {condition, text}});
  // Not xmlStopParser: this may run inside an error report, in the middle of a parsing
  // function that still holds pointers into the input the stop would free. With SAX off the
  // parser runs out the piece at hand without a callback, and is handed nothing more.
  context->disableSAX = 1;
}

void XmppStreamReader::Parser::skip(const QString &condition, const QString &text) {
  if (failed || closed || skipping)
    return;
  skipping = true;
  pruning = false;
  skipReason = {condition, text};
  // The stanza's own tag, without what it held, tells its owner what was lost.
  skippedStanza = openCount > 0 ? std::move(frames[0].element) : XmlElement();
  // The frames' elements are built in place: the ones this stanza filled start empty again.
  for (size_t i = 0; i < openCount; ++i)
    frames[i].element = XmlElement();
  openCount = 0;
}

void XmppStreamReader::Parser::restricted(void *c, const char *what) {
  Parser *self = of(c);
  const QString text =
      QStringLiteral("The stream holds %1, which XMPP does not allow").arg(QLatin1StringView(what));
  // Inside a stanza it spoils that stanza only.
  if (self->depth >= 2)
    self->skip(kReaderRestrictedXml, text);
  else
    self->fail(kReaderRestrictedXml, text);
}

void XmppStreamReader::Parser::parse(QByteArrayView bytes) {
  while (!bytes.isEmpty() && !failed && !closed) {
    const QByteArrayView slice = bytes.first(qMin(bytes.size(), kReaderSliceBytes));
    bytes = bytes.sliced(slice.size());
    xmlParseChunk(context, slice.data(), int(slice.size()), 0);
    fed += slice.size();
    // What the parser holds of an unfinished stanza counts too. Inside a stanza whose tags
    // the parser works through, the stanza is read past; a single tag that never ends is
    // buffered whole before any callback sees it, and ends the stream.
    if (failed || closed)
      continue;
    if (fed - position() > kMaxStanzaBytes)
      fail(kReaderPolicyViolation, tooLargeText());
    else if (!skipping && depth >= 2 && fed - stanzaStart > kMaxStanzaBytes)
      skip(kReaderPolicyViolation, tooLargeText());
  }
}

void XmppStreamReader::Parser::startElement(void *c, const xmlChar *localName, const xmlChar *,
                                            const xmlChar *uri, int namespaceCount,
                                            const xmlChar **namespaces, int attributeCount, int,
                                            const xmlChar **attributes) {
  Parser *self = of(c);
  if (self->failed)
    return;
  const int elementDepth = ++self->depth;
  if (self->skipping || self->pruning)
    return;
  if (elementDepth - 1 > kMaxStanzaDepth) {
    // The part nested too deep goes, the stanza stays: a message keeps its body.
    self->pruning = true;
    self->pruneDepth = elementDepth;
    return;
  }
  if (elementDepth == 1) {
    XmlElement header;
    self->fillElement(header, localName, uri, attributeCount, attributes, namespaceCount,
                      namespaces);
    self->events.push_back({Event::Kind::Opened, std::move(header), {}});
    self->stanzaStart = self->position();
    return;
  }
  // Built in place: the frame's element was moved out when it last ended, and is empty.
  if (self->frames.size() == self->openCount)
    self->frames.emplace_back();
  Frame &frame = self->frames[self->openCount++];
  frame.text.clear();
  frame.children.clear();
  self->fillElement(frame.element, localName, uri, attributeCount, attributes, 0, nullptr);
}

void XmppStreamReader::Parser::fillElement(XmlElement &element, const xmlChar *localName,
                                           const xmlChar *uri, int attributeCount,
                                           const xmlChar **attributes, int namespaceCount,
                                           const xmlChar **namespaces) {
  element.name = names.get(localName);
  if (uri != nullptr)
    element.ns = names.get(uri);
  if (attributeCount + namespaceCount == 0)
    return;
  element.attributes.reserve(attributeCount + namespaceCount);
  // Two pointers per declaration: prefix, URI.
  for (int i = 0; i < namespaceCount; ++i) {
    const xmlChar *declared = namespaces[2 * i];
    element.attributes.append({declared == nullptr ? QStringLiteral("xmlns")
                                                   : QStringLiteral("xmlns:") + names.get(declared),
                               readerUtf8(namespaces[2 * i + 1])});
  }
  // Five pointers per attribute: local name, prefix, URI, value, end of value.
  for (int i = 0; i < attributeCount; ++i) {
    const xmlChar **attribute = attributes + 5 * i;
    QString name = names.get(attribute[0]);
    if (attribute[1] != nullptr)
      name = names.get(attribute[1]) + u':' + name;
    const auto length = qsizetype(attribute[4] - attribute[3]);
    QString value = readerUtf8(attribute[3], length);
    // Without entity substitution the parser hands an ampersand in a value on as "&#38;".
    if (std::memchr(attribute[3], '&', size_t(length)) != nullptr)
      value.replace(QStringLiteral("&#38;"), QStringLiteral("&"));
    element.attributes.append({std::move(name), std::move(value)});
  }
}

void XmppStreamReader::Parser::endElement(void *c, const xmlChar *, const xmlChar *,
                                          const xmlChar *) {
  Parser *self = of(c);
  if (self->failed)
    return;
  const int elementDepth = self->depth--;
  if (self->pruning && !self->skipping) {
    if (elementDepth == self->pruneDepth)
      self->pruning = false;
    return;
  }
  if (self->skipping) {
    if (elementDepth == 2) {
      self->skipping = false;
      self->events.push_back(
          {Event::Kind::Skipped, std::move(self->skippedStanza), std::move(self->skipReason)});
      self->skippedStanza = XmlElement();
      self->stanzaStart = self->position();
    }
    return;
  }
  if (elementDepth == 1) {
    self->closed = true;
    self->events.push_back({Event::Kind::Closed, {}, {}});
    self->context->disableSAX = 1;
    return;
  }
  Frame &frame = self->frames[--self->openCount];
  XmlElement element = std::move(frame.element);
  if (!frame.text.empty())
    element.text = QString::fromUtf8(frame.text.data(), qsizetype(frame.text.size()));
  if (!frame.children.empty()) {
    element.children.reserve(qsizetype(frame.children.size()));
    for (XmlElement &child : frame.children)
      element.children.append(std::move(child));
    frame.children.clear();
  }
  if (elementDepth == 2) {
    const qint64 end = self->position();
    if (end - self->stanzaStart > kMaxStanzaBytes) {
      element.children.clear();
      element.text.clear();
      self->events.push_back(
          {Event::Kind::Skipped, std::move(element), {kReaderPolicyViolation, tooLargeText()}});
      self->stanzaStart = end;
      return;
    }
    self->events.push_back({Event::Kind::Stanza, std::move(element), {}});
    self->stanzaStart = end;
  } else {
    self->frames[self->openCount - 1].children.push_back(std::move(element));
  }
}

void XmppStreamReader::Parser::characters(void *c, const xmlChar *text, int length) {
  Parser *self = of(c);
  if (self->failed || self->skipping || self->pruning)
    return;
  if (self->openCount == 0) {
    // Whitespace between stanzas (a keep-alive) belongs to no stanza.
    if (self->depth == 1)
      self->stanzaStart = self->position();
    return;
  }
  self->frames[self->openCount - 1].text.append(reinterpret_cast<const char *>(text),
                                                size_t(length));
}

void XmppStreamReader::Parser::structuredError(void *c, xmlErrorPtr error) {
  if (error == nullptr || error->level == XML_ERR_WARNING)
    return;
  Parser *self = of(c);
  const QString &condition = readerConditionForError(error->code);
  const QString text = QString::fromUtf8(error->message).trimmed();
  // An error the parser reads on after (a namespace prefix never declared) spoils the stanza
  // it is in; one it stops at (the bytes are not XML) spoils the stream. An element's error is
  // reported before its start, so depth 1 is the stanza's own tag.
  if (error->level == XML_ERR_ERROR && self->depth >= 1 && !self->closed)
    self->skip(condition, text);
  else
    self->fail(condition, text);
}

XmppStreamReader::XmppStreamReader() : m_parser(std::make_unique<Parser>()) {}

XmppStreamReader::~XmppStreamReader() = default;

void XmppStreamReader::feed(QByteArrayView bytes) {
  Parser &parser = *m_parser;
  parser.parse(bytes);
  // A callback that feeds more bytes has them parsed at once; they are announced by the
  // delivery already running, after the events before them.
  if (parser.delivering)
    return;
  parser.delivering = true;
  const std::shared_ptr<bool> alive = parser.alive;
  std::vector<Parser::Event> batch;
  while (!parser.events.empty()) {
    batch.clear();
    batch.swap(parser.events);
    const quint64 generation = parser.generation;
    for (Parser::Event &event : batch) {
      switch (event.kind) {
      case Parser::Event::Kind::Opened:
        if (onStreamOpened)
          onStreamOpened(event.element);
        break;
      case Parser::Event::Kind::Stanza:
        if (onStanza)
          onStanza(event.element);
        break;
      case Parser::Event::Kind::Skipped:
        if (onStanzaSkipped)
          onStanzaSkipped(event.error, event.element);
        break;
      case Parser::Event::Kind::Closed:
        if (onStreamClosed)
          onStreamClosed();
        break;
      case Parser::Event::Kind::Error:
        if (onError)
          onError(event.error);
        break;
      }
      if (!*alive)
        return;
      // What the old stream still had to say is dropped with it.
      if (parser.generation != generation)
        break;
    }
  }
  parser.delivering = false;
  // The next read reuses the queue's storage.
  batch.clear();
  parser.events.swap(batch);
}

void XmppStreamReader::reset() {
  Parser &parser = *m_parser;
  parser.stop();
  ++parser.generation;
  parser.start();
}
