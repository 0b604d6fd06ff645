#include "xmpp/XmppStreamReader.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <array>
#include <cstring>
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

// Names and namespace URIs come from the parser's dictionary: one pointer per distinct string
// for the parser's life. Converting each distinct one once, and sharing the QString after, keeps
// the per-element work to attribute values and text.
class ReaderNameCache {
public:
  const QString &get(const xmlChar *name) {
    Slot &slot = m_slots[(reinterpret_cast<quintptr>(name) >> 3) % m_slots.size()];
    if (slot.key != name) {
      slot.key = name;
      slot.value = readerUtf8(name);
    }
    return slot.value;
  }
  void clear() { m_slots.fill({}); }

private:
  struct Slot {
    const xmlChar *key = nullptr;
    QString value;
  };
  std::array<Slot, 251> m_slots;
};

} // namespace

struct XmppStreamReader::Parser {
  struct Event {
    enum class Kind { Opened, Stanza, Closed, Error };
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
  void failTooLarge() {
    fail(kReaderPolicyViolation,
         QStringLiteral("A stanza is larger than %1 bytes").arg(kMaxStanzaBytes));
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

  xmlSAXHandler handler{};
  xmlParserCtxtPtr context = nullptr;
  ReaderNameCache names;
  // The open elements of the stanza being read; the stanza itself is the first.
  std::vector<XmlElement> open;
  // Open elements counted from the stream root (1) down.
  int depth = 0;
  bool failed = false;
  bool closed = false;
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
  xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

void XmppStreamReader::Parser::stop() {
  if (context != nullptr) {
    xmlFreeParserCtxt(context);
    context = nullptr;
  }
  names.clear();
  open.clear();
  depth = 0;
  failed = false;
  closed = false;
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
  open.clear();
  events.push_back({Event::Kind::Error, {}, {condition, text}});
  xmlStopParser(context);
}

void XmppStreamReader::Parser::restricted(void *c, const char *what) {
  of(c)->fail(kReaderRestrictedXml, QStringLiteral("The stream holds %1, which XMPP does not allow")
                                        .arg(QLatin1StringView(what)));
}

void XmppStreamReader::Parser::parse(QByteArrayView bytes) {
  while (!bytes.isEmpty() && !failed && !closed) {
    const QByteArrayView slice = bytes.first(qMin(bytes.size(), kReaderSliceBytes));
    bytes = bytes.sliced(slice.size());
    xmlParseChunk(context, slice.data(), int(slice.size()), 0);
    fed += slice.size();
    // What the parser holds of an unfinished stanza counts too: a start tag that never ends
    // is buffered whole before any callback sees it.
    if (!failed && !closed && fed - stanzaStart > kMaxStanzaBytes) {
      failTooLarge();
    }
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
  if (elementDepth - 1 > kMaxStanzaDepth) {
    self->fail(kReaderPolicyViolation,
               QStringLiteral("A stanza is nested deeper than %1 elements").arg(kMaxStanzaDepth));
    return;
  }
  XmlElement element;
  element.name = self->names.get(localName);
  if (uri != nullptr)
    element.ns = self->names.get(uri);
  element.attributes.reserve(attributeCount + (elementDepth == 1 ? namespaceCount : 0));
  if (elementDepth == 1) {
    for (int i = 0; i < namespaceCount; ++i) {
      const xmlChar *declared = namespaces[2 * i];
      element.attributes.append({declared == nullptr
                                     ? QStringLiteral("xmlns")
                                     : QStringLiteral("xmlns:") + self->names.get(declared),
                                 readerUtf8(namespaces[2 * i + 1])});
    }
  }
  // Five pointers per attribute: local name, prefix, URI, value, end of value.
  for (int i = 0; i < attributeCount; ++i) {
    const xmlChar **attribute = attributes + 5 * i;
    QString name = self->names.get(attribute[0]);
    if (attribute[1] != nullptr)
      name = self->names.get(attribute[1]) + u':' + name;
    const auto length = qsizetype(attribute[4] - attribute[3]);
    QString value = readerUtf8(attribute[3], length);
    // Without entity substitution the parser hands an ampersand in a value on as "&#38;".
    if (std::memchr(attribute[3], '&', size_t(length)) != nullptr)
      value.replace(QStringLiteral("&#38;"), QStringLiteral("&"));
    element.attributes.append({std::move(name), std::move(value)});
  }
  if (elementDepth == 1) {
    self->events.push_back({Event::Kind::Opened, std::move(element), {}});
    self->stanzaStart = self->position();
    return;
  }
  self->open.push_back(std::move(element));
}

void XmppStreamReader::Parser::endElement(void *c, const xmlChar *, const xmlChar *,
                                          const xmlChar *) {
  Parser *self = of(c);
  if (self->failed)
    return;
  const int elementDepth = self->depth--;
  if (elementDepth == 1) {
    self->closed = true;
    self->events.push_back({Event::Kind::Closed, {}, {}});
    xmlStopParser(self->context);
    return;
  }
  XmlElement element = std::move(self->open.back());
  self->open.pop_back();
  if (elementDepth == 2) {
    const qint64 end = self->position();
    if (end - self->stanzaStart > kMaxStanzaBytes) {
      self->failTooLarge();
      return;
    }
    self->events.push_back({Event::Kind::Stanza, std::move(element), {}});
    self->stanzaStart = end;
  } else {
    self->open.back().children.append(std::move(element));
  }
}

void XmppStreamReader::Parser::characters(void *c, const xmlChar *text, int length) {
  Parser *self = of(c);
  if (self->failed)
    return;
  if (self->open.empty()) {
    // Whitespace between stanzas (a keep-alive) belongs to no stanza.
    if (self->depth == 1)
      self->stanzaStart = self->position();
    return;
  }
  QString &target = self->open.back().text;
  if (target.isEmpty())
    target = readerUtf8(text, length);
  else
    target += readerUtf8(text, length);
}

void XmppStreamReader::Parser::structuredError(void *c, xmlErrorPtr error) {
  if (error == nullptr || error->level == XML_ERR_WARNING)
    return;
  of(c)->fail(readerConditionForError(error->code), QString::fromUtf8(error->message).trimmed());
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
