#include "xmpp/XmppStanzaWriter.h"

#include "xmpp/XmlCharacters.h"

namespace {

enum class WriterEscapeContext { Text, Attribute };

// The replacement for a character that cannot be written as itself; null when it can.
const char *writerEscapeFor(char32_t character, WriterEscapeContext context) {
  switch (character) {
  case u'&':
    return "&amp;";
  case u'<':
    return "&lt;";
  case u'>':
    return "&gt;";
  case u'\r':
    // A reader turns a raw carriage return into a line feed.
    return "&#13;";
  default:
    break;
  }
  if (context == WriterEscapeContext::Attribute) {
    switch (character) {
    case u'"':
      return "&quot;";
    case u'\'':
      return "&apos;";
    // A reader turns raw white space in an attribute value into spaces.
    case u'\t':
      return "&#9;";
    case u'\n':
      return "&#10;";
    default:
      break;
    }
  }
  return nullptr;
}

void writerAppendEscaped(QByteArray &out, const QString &value, WriterEscapeContext context) {
  const QChar *characters = value.constData();
  const qsizetype length = value.size();
  qsizetype plainFrom = 0;
  auto flushPlain = [&](qsizetype to) {
    if (to > plainFrom)
      out += QStringView(characters + plainFrom, to - plainFrom).toUtf8();
  };
  for (qsizetype i = 0; i < length; ++i) {
    const char16_t unit = characters[i].unicode();
    if (unit >= 0x80 && !QChar::isSurrogate(unit) && unit < 0xFFFE)
      continue;
    if (QChar::isHighSurrogate(unit) && i + 1 < length &&
        QChar::isLowSurrogate(characters[i + 1].unicode())) {
      ++i;
      continue;
    }
    const char *escape = writerEscapeFor(unit, context);
    if (escape == nullptr && !isForbiddenInXml(unit))
      continue;
    flushPlain(i);
    if (escape != nullptr)
      out += escape;
    plainFrom = i + 1;
  }
  flushPlain(length);
}

void writerAppendElement(QByteArray &out, const XmlElement &element, const QString &inScope) {
  // The stream namespace goes by the prefix the stream header declares; it leaves the default
  // namespace of the children as it was.
  const bool streamPrefixed = element.ns == QStringView(kXmppStreamNamespace);
  const QString &ns = element.ns.isEmpty() || streamPrefixed ? inScope : element.ns;
  const QByteArray name =
      (streamPrefixed ? QStringLiteral("stream:") + element.name : element.name).toUtf8();
  out += '<';
  out += name;
  if (ns != inScope) {
    out += " xmlns='";
    writerAppendEscaped(out, ns, WriterEscapeContext::Attribute);
    out += '\'';
  }
  for (const auto &[key, value] : element.attributes) {
    out += ' ';
    out += key.toUtf8();
    out += "='";
    writerAppendEscaped(out, value, WriterEscapeContext::Attribute);
    out += '\'';
  }
  if (element.text.isEmpty() && element.children.isEmpty()) {
    out += "/>";
    return;
  }
  out += '>';
  writerAppendEscaped(out, element.text, WriterEscapeContext::Text);
  for (const XmlElement &child : element.children)
    writerAppendElement(out, child, ns);
  out += "</";
  out += name;
  out += '>';
}

} // namespace

QByteArray XmppStanzaWriter::serialize(const XmlElement &element, const QString &defaultNamespace) {
  QByteArray out;
  out.reserve(256);
  writerAppendElement(out, element, defaultNamespace);
  return out;
}

QByteArray XmppStanzaWriter::streamHeader(const QString &to) {
  QByteArray out = "<?xml version='1.0'?><stream:stream to='";
  writerAppendEscaped(out, to, WriterEscapeContext::Attribute);
  out += "' version='1.0' xmlns='";
  out += QStringView(kXmppClientNamespace).toUtf8();
  out += "' xmlns:stream='";
  out += QStringView(kXmppStreamNamespace).toUtf8();
  out += "'>";
  return out;
}

QByteArray XmppStanzaWriter::streamFooter() {
  return QByteArrayLiteral("</stream:stream>");
}
