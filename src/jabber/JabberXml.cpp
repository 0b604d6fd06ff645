#include "jabber/JabberXml.h"

#include "xmpp/XmppStanzaWriter.h"
#include "xmpp/XmppStreamReader.h"

namespace JabberXml {

std::optional<XmlElement> parse(const QString &xml, QString *error) {
  XmppStreamReader reader;
  QList<XmlElement> elements;
  std::optional<XmppReaderError> failure;
  bool closed = false;
  reader.onStanza = [&](const XmlElement &element) { elements.append(element); };
  reader.onError = [&](const XmppReaderError &readerError) { failure = readerError; };
  reader.onStreamClosed = [&] { closed = true; };
  reader.feed(XmppStanzaWriter::streamHeader(QStringLiteral("localhost")));
  reader.feed(xml.toUtf8());
  // Text that ends the stream itself would have whatever follows it go unread.
  const bool closedEarly = closed;
  reader.feed(XmppStanzaWriter::streamFooter());

  QString reason;
  if (failure)
    reason = failure->text.isEmpty() ? failure->condition : failure->text;
  else if (closedEarly)
    reason = QStringLiteral("The text closes the stream.");
  else if (!closed)
    reason = QStringLiteral("The stanza is not complete XML.");
  else if (elements.size() != 1)
    reason = QStringLiteral("The text holds %1 elements, not one.").arg(elements.size());
  if (!reason.isEmpty()) {
    if (error)
      *error = reason;
    return std::nullopt;
  }
  return elements.takeFirst();
}

QString serialize(const XmlElement &element) {
  return QString::fromUtf8(XmppStanzaWriter::serialize(element));
}

std::optional<QString> attribute(const XmlElement &element, const QString &name) {
  for (const auto &[key, value] : element.attributes)
    if (key == name)
      return value;
  return std::nullopt;
}

} // namespace JabberXml
