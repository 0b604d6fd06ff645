#include "xmpp/XmppStanzaWriter.h"

QByteArray XmppStanzaWriter::serialize(const XmlElement &, const QString &) {
  return {};
}

QByteArray XmppStanzaWriter::streamHeader(const QString &) {
  return {};
}

QByteArray XmppStanzaWriter::streamFooter() {
  return QByteArrayLiteral("</stream:stream>");
}
