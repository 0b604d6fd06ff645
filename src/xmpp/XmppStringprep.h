#pragma once

#include <QString>
#include <optional>

// The stringprep profiles an XMPP client applies to what it sends: its own address's parts
// and, before hashing, the password. Each gives nothing when the text is not allowed (a
// prohibited character, bidirectional text out of order, longer than an address part may be).
namespace XmppStringprep {

std::optional<QString> nodeprep(const QString &localpart);
std::optional<QString> nameprep(const QString &domainpart);
std::optional<QString> resourceprep(const QString &resourcepart);
std::optional<QString> saslprep(const QString &text);

} // namespace XmppStringprep
