#pragma once

#include "xmpp/XmlElement.h"

#include <QString>

// Readable sentences for the errors a server ends a sign-in or a stream with: a sentence for the
// condition, then the condition itself and the server's own text.
namespace XmppErrorSentences {

// The first child in the given namespace other than <text>: the condition of an error element
// ("undefined-condition" when there is none).
QString condition(const XmlElement &error, const QString &ns);
// A SASL <failure/>.
QString saslFailure(const XmlElement &failure);
// A <stream:error/>.
QString streamError(const XmlElement &error);
// Whether a stream error says that a stanza was larger than the server takes: in the element some
// servers add for it, or in the text of a policy violation as others write it.
bool isStanzaTooLarge(const XmlElement &error);

} // namespace XmppErrorSentences
