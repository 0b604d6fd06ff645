#include "xmpp/XmppStringprep.h"

#include <QByteArray>
#include <cstdlib>
#include <stringprep.h>

namespace XmppStringprep {

namespace {

// An address part is at most 1023 bytes of UTF-8; the buffer holds that and the terminator,
// so a longer result fails inside libidn as too large.
constexpr qsizetype kStringprepMaxAddressPartBytes = 1023;

std::optional<QString> prepareAddressPart(const QString &text, const Stringprep_profile *profile) {
  QByteArray buffer = text.toUtf8();
  if (buffer.size() > kStringprepMaxAddressPartBytes)
    return std::nullopt;
  buffer.resize(kStringprepMaxAddressPartBytes + 1, '\0');
  if (stringprep(buffer.data(), size_t(buffer.size()), Stringprep_profile_flags(0), profile) !=
      STRINGPREP_OK)
    return std::nullopt;
  return QString::fromUtf8(buffer.constData());
}

} // namespace

std::optional<QString> nodeprep(const QString &localpart) {
  return prepareAddressPart(localpart, stringprep_xmpp_nodeprep);
}

std::optional<QString> nameprep(const QString &domainpart) {
  return prepareAddressPart(domainpart, stringprep_nameprep);
}

std::optional<QString> resourceprep(const QString &resourcepart) {
  return prepareAddressPart(resourcepart, stringprep_xmpp_resourceprep);
}

std::optional<QString> saslprep(const QString &text) {
  char *prepared = nullptr;
  if (stringprep_profile(text.toUtf8().constData(), &prepared, "SASLprep",
                         STRINGPREP_NO_UNASSIGNED) != STRINGPREP_OK) {
    std::free(prepared);
    return std::nullopt;
  }
  const QString result = QString::fromUtf8(prepared);
  std::free(prepared);
  return result;
}

} // namespace XmppStringprep
