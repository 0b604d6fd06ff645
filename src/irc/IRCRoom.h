#pragma once

#include "irc/IRCMember.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// One IRC channel whose members a session learnt from the server. Rooms live only in memory.
// Identity is the account's UUID text, ":" and the folded name, so two spellings of one channel
// are one room while equality stays exact over every field.
struct IRCRoom {
  QString name; // as the session holds it, not folded
  QList<IRCMember> members;
  std::optional<QUuid> accountID; // set by the connection manager when it publishes
  QString server;                 // "server:port · nickname", set likewise

  bool operator==(const IRCRoom &) const = default;

  QString id() const;

  // By name: Unicode scalar values after NFC normalisation, case-sensitive ("#B" before "#a").
  static bool ordersBefore(const IRCRoom &a, const IRCRoom &b);
  static void sort(QList<IRCRoom> &rooms);
};

size_t qHash(const IRCRoom &room, size_t seed = 0);
