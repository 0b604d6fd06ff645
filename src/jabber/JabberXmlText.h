#pragma once

#include <QString>

// Text that travels as XML character data. XML 1.0 has no way to carry most control
// characters, the non-characters U+FFFE and U+FFFF or half of a surrogate pair, not even
// escaped: a stanza holding one is not well-formed and the server ends the stream over it.
namespace JabberXmlText {

// Whether every character of the text may appear in an XML 1.0 document.
bool isAllowed(const QString &text);

} // namespace JabberXmlText
