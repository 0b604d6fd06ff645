#pragma once

#include "xmpp/XmlElement.h"

#include <QString>
#include <optional>

// Stanzas the session sends travel to its transport as XML text (received ones come as the
// stream read them); these turn one stanza's text into its element tree and back. The text is read
// as it would be read inside a client stream (the restricted XML of XMPP), so an unprefixed element
// is in "jabber:client".
namespace JabberXml {

// The one element the text holds, or nothing when it is not exactly one well-formed element;
// the reason then goes to `error` when one is given.
std::optional<XmlElement> parse(const QString &xml, QString *error = nullptr);

QString serialize(const XmlElement &element);

// The attribute's value, or nothing when the element does not carry it (an empty value is
// still a value).
std::optional<QString> attribute(const XmlElement &element, const QString &name);

} // namespace JabberXml
