#pragma once

#include <QString>
#include <QtGlobal>

// Why an IRC account could not be saved, removed or read; text() is what every view shows.
struct IRCAccountError {
  enum class Kind {
    keychain, // the system keyring failed; `status` holds its error code
    missingServer,
    invalidNickname,
    invalidPort,
    invalidFields,
    duplicateAccount,
    unavailableStorage,
  };

  Kind kind = Kind::keychain;
  qint32 status = 0;

  bool operator==(const IRCAccountError &) const = default;

  static IRCAccountError keychain(qint32 status) { return {Kind::keychain, status}; }
  static IRCAccountError of(Kind kind) { return {kind, 0}; }

  QString text() const;
};
