#include "jabber/JabberAccountError.h"

QString JabberAccountError::text() const {
  switch (kind) {
  case Kind::keychain:
    return QStringLiteral("The system keyring could not update the Jabber account (error %1).")
        .arg(status);
  case Kind::invalidJID:
    return QStringLiteral("Enter a complete Jabber address, such as name@example.com.");
  case Kind::missingPassword:
    return QStringLiteral("Enter the password for this Jabber account.");
  case Kind::invalidPort:
    return QStringLiteral("The port must be a number between 1 and 65535.");
  }
  return {};
}
