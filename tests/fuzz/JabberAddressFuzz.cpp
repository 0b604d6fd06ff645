// Jabber addresses as a stranger may write them (a roster push, a "from" attribute, a typed
// address): normalisation with and without a resource, and the stringprep profiles under it.
// The normalised form is the one canonical form, so normalising it again must give it back.
#include "FuzzSupport.h"
#include "jabber/JabberAddress.h"
#include "xmpp/XmppStringprep.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString text = QString::fromUtf8(fuzzsupport::bytes(data, size));
  for (const bool allowResource : {false, true}) {
    const std::optional<QString> normalized = JabberAddress::normalized(text, allowResource);
    if (!normalized)
      continue;
    if (JabberAddress::normalized(*normalized, false) != normalized)
      fuzzsupport::fail("normalising a normalised address changed it", text);
    if (!JabberAddress::same(text, *normalized))
      fuzzsupport::fail("an address is not the same as its normalised form", text);
  }
  XmppStringprep::nodeprep(text);
  XmppStringprep::nameprep(text);
  XmppStringprep::resourceprep(text);
  XmppStringprep::saslprep(text);
  return 0;
}
