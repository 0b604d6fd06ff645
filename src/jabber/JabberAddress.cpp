#include "jabber/JabberAddress.h"

#include "core/InputText.h"

#include <QHash>
#include <utility>

#include <idn-free.h>
#include <stringprep.h>

namespace {

// The limit of every part of an address, in UTF-8 bytes after preparation.
constexpr qsizetype maximumPartBytes = 1023;

// GNU Libidn's names of the XMPP profiles.
constexpr auto nodeProfile = "Nodeprep";
constexpr auto domainProfile = "Nameprep";
constexpr auto resourceProfile = "Resourceprep";

std::optional<QString> prepared(const QString &part, const char *profile) {
  // The profiles read a C string: a NUL would end it early and prepare a shorter part than
  // the one given, so that another address would come out.
  if (part.contains(QChar(u'\0')))
    return std::nullopt;
  const QByteArray utf8 = part.toUtf8();
  char *output = nullptr;
  const int status =
      stringprep_profile(utf8.constData(), &output, profile, Stringprep_profile_flags(0));
  if (status != STRINGPREP_OK) {
    idn_free(output);
    return std::nullopt;
  }
  const QByteArray result(output);
  idn_free(output);
  if (result.size() > maximumPartBytes)
    return std::nullopt;
  return QString::fromUtf8(result);
}

// Every stanza names its sender, and the same few addresses come again and again: each is
// prepared once (three stringprep runs) and then remembered. The memory is per thread, and
// forgotten whole when it grows past what a large roster's resources need.
constexpr qsizetype rememberedAddressLimit = 8192;

using RememberedAddresses = QHash<std::pair<QString, bool>, std::optional<QString>>;

RememberedAddresses &rememberedAddresses() {
  thread_local RememberedAddresses remembered;
  return remembered;
}

std::optional<QString> preparedAddress(const QString &address, bool allowResource);

} // namespace

namespace JabberAddress {

std::optional<QString> normalized(const QString &address, bool allowResource) {
  RememberedAddresses &remembered = rememberedAddresses();
  std::pair<QString, bool> key(address, allowResource);
  if (const auto known = remembered.constFind(key); known != remembered.cend())
    return *known;
  if (remembered.size() >= rememberedAddressLimit)
    remembered.clear();
  return *remembered.insert(std::move(key), preparedAddress(address, allowResource));
}

bool same(const QString &first, const QString &second) {
  const std::optional<QString> one = normalized(first, true);
  return one && one == normalized(second, true);
}

} // namespace JabberAddress

namespace {

std::optional<QString> preparedAddress(const QString &address, bool allowResource) {
  const QString text = InputText::trimmed(address);
  if (text.isEmpty() || (!allowResource && text.contains(u'/')))
    return std::nullopt;

  std::optional<QString> node;
  QString rest = text;
  if (const qsizetype at = text.indexOf(u'@'); at >= 0) {
    node = text.left(at);
    rest = text.mid(at + 1);
  }
  QString domain = rest;
  std::optional<QString> resource;
  if (const qsizetype slash = rest.indexOf(u'/'); slash >= 0) {
    domain = rest.left(slash);
    resource = rest.mid(slash + 1);
  }

  // Blanks are refused in the node and the domain, every scalar judged (a space that joins the
  // visible character before it must not pass: Nameprep keeps spaces). A resource may hold
  // spaces ("Home Office"): the address of a contact's device is valid with them. Resourceprep
  // refuses line breaks and tabs there and turns other spaces into plain ones.
  if ((node && InputText::containsBlank(*node)) || InputText::containsBlank(domain))
    return std::nullopt;

  // Nameprep, unlike Nodeprep, prohibits none of the address's separators and maps some
  // characters to them or to a blank (U+FF0F to "/", U+00B8 to a space and a combining mark): a
  // domain that holds one after preparation would not read back as the same address.
  const std::optional<QString> preparedDomain = prepared(domain, domainProfile);
  if (!preparedDomain || preparedDomain->isEmpty() || preparedDomain->contains(u'@') ||
      preparedDomain->contains(u'/') || InputText::containsBlank(*preparedDomain))
    return std::nullopt;
  if (resource) {
    const std::optional<QString> preparedResource = prepared(*resource, resourceProfile);
    if (!preparedResource || preparedResource->isEmpty())
      return std::nullopt;
  }
  // A server name alone is no account or contact.
  const std::optional<QString> preparedNode = node ? prepared(*node, nodeProfile) : std::nullopt;
  if (!preparedNode || preparedNode->isEmpty())
    return std::nullopt;
  return *preparedNode + u'@' + *preparedDomain;
}

} // namespace
