#pragma once

#include <QString>

// One Jabber account as the account store hands it to whoever connects: the address as stored
// (not normalised), the server (empty: found from the address), the port and the password.
struct JabberAccount {
  QString jid;
  QString server;
  int port = 0;
  QString password;
  bool operator==(const JabberAccount &) const = default;
};
