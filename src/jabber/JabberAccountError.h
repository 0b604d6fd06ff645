#pragma once

#include <QString>
#include <QtGlobal>

// Why the Jabber account could not be saved or removed; text() is the sentence the views show.
struct JabberAccountError {
  enum class Kind {
    keychain, // the system keyring failed; `status` holds its error code
    invalidJID,
    missingPassword,
    invalidPort,
  };

  Kind kind = Kind::keychain;
  qint32 status = 0;

  bool operator==(const JabberAccountError &) const = default;

  static JabberAccountError keychain(qint32 status) { return {Kind::keychain, status}; }
  static JabberAccountError of(Kind kind) { return {kind, 0}; }

  QString text() const;
};
