#include "xmpp/XmppUnreadableIq.h"

#include <utility>

namespace {

const QString kUnreadableIqStanzaErrorNs = QStringLiteral("urn:ietf:params:xml:ns:xmpp-stanzas");

// An error iq with the stanza's id, its sender copied into the attribute given (empty: left out),
// holding the condition this client tells for what it could not read.
XmlElement unreadableIqError(const XmlElement &iq, const QString &senderAttribute) {
  XmlElement error = XmlElement::make(QStringLiteral("iq"))
                         .withAttribute(QStringLiteral("type"), QStringLiteral("error"))
                         .withAttribute(QStringLiteral("id"), iq.attribute(QStringLiteral("id")));
  if (const QString from = iq.attribute(QStringLiteral("from")); !from.isEmpty())
    error = std::move(error).withAttribute(senderAttribute, from);
  return std::move(error).withChild(
      XmlElement::make(QStringLiteral("error"))
          .withAttribute(QStringLiteral("type"), QStringLiteral("modify"))
          .withChild(
              XmlElement::make(QStringLiteral("not-acceptable"), kUnreadableIqStanzaErrorNs)));
}

} // namespace

std::optional<XmlElement> XmppUnreadableIq::refusal(const XmlElement &iq) {
  const QString type = iq.attribute(QStringLiteral("type"));
  if (type != QLatin1String("get") && type != QLatin1String("set"))
    return std::nullopt;
  return unreadableIqError(iq, QStringLiteral("to"));
}

std::optional<XmlElement> XmppUnreadableIq::failedResult(const XmlElement &iq) {
  if (iq.attribute(QStringLiteral("type")) != QLatin1String("result"))
    return std::nullopt;
  return unreadableIqError(iq, QStringLiteral("from"));
}
