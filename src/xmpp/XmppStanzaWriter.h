#pragma once

#include "xmpp/XmlElement.h"

#include <QByteArray>
#include <QString>

inline constexpr char16_t kXmppClientNamespace[] = u"jabber:client";
inline constexpr char16_t kXmppStreamNamespace[] = u"http://etherx.jabber.org/streams";

// The bytes an XMPP client sends. An element whose `ns` is empty is in the namespace in scope
// around it; one in the stream namespace is written with the "stream:" prefix that
// streamHeader() declares.
class XmppStanzaWriter {
public:
  static QByteArray serialize(const XmlElement &element,
                              const QString &defaultNamespace = QStringLiteral("jabber:client"));
  static QByteArray streamHeader(const QString &to);
  static QByteArray streamFooter();
};
