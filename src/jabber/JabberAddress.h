#pragma once

#include <QString>
#include <optional>

// The one canonical form of a Jabber address. The account, every roster entry, request and
// conversation, and the keys they are stored under are identified by it: two addresses name
// the same account or contact exactly when their normalised forms are equal, so compare
// addresses only through these functions, never as typed or received.
namespace JabberAddress {

// The bare address (node "@" domain, each prepared with its XMPP stringprep profile, letter
// case folded), or nothing when the text is not a complete address: surrounding blanks are
// ignored, a blank inside is refused, a node is required, and a resource ("/...") is refused
// unless allowResource, when it must be valid but is left out of the result.
std::optional<QString> normalized(const QString &address, bool allowResource);

// Whether both texts are addresses (a resource allowed and ignored) of the same bare address.
bool same(const QString &first, const QString &second);

} // namespace JabberAddress
