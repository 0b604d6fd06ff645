/*
 * Turns an account error into the sentence shown to the user, chosen by kind alone; status matters
 * only for the keyring kind.
 */
#include "irc/IRCAccountError.h"

QString IRCAccountError::text() const {
  switch (kind) {
  case Kind::keychain:
    // The code goes in as a plain decimal number: status 5 reads "(error 5)".
    return QStringLiteral("The system keyring could not update the IRC account (error %1).")
        .arg(status);
  case Kind::missingServer:
    return QStringLiteral("Enter the IRC server address.");
  case Kind::invalidNickname:
    return QStringLiteral("Enter a nickname without spaces.");
  case Kind::invalidPort:
    return QStringLiteral("The port must be a number between 1 and 65535.");
  case Kind::invalidFields:
    return QStringLiteral("Check the IRC fields. Channel names cannot contain spaces, commas, "
                          "colons or control characters.");
  case Kind::duplicateAccount:
    return QStringLiteral("This server, port and nickname already have an account. Select that "
                          "account to edit it.");
  case Kind::unavailableStorage:
    return QStringLiteral("Saved IRC accounts could not be read. Reopen Preferences after "
                          "resolving the system keyring error.");
  }
  // Reached only when kind holds none of the listed values; the result is then a null string.
  return {};
}
