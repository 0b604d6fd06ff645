/*
 * Gives a room its identity, display order and hash: the id folds the name, while the order and
 * the hash take its exact spelling.
 */
#include "irc/IRCRoom.h"

#include "irc/IRCNames.h"

#include <algorithm>

QString IRCRoom::id() const {
  const QString account =
      accountID ? accountID->toString(QUuid::WithoutBraces).toUpper() : QString();
  // Without an account the id starts at the colon: "#Qt[1]" gives ":#qt{1}".
  return account + QLatin1Char(':') + IRCNames::folded(name);
}

bool IRCRoom::ordersBefore(const IRCRoom &a, const IRCRoom &b) {
  // UTF-32 comparison: UTF-16 code unit order differs from scalar order above U+FFFF.
  const QList<uint> left = a.name.normalized(QString::NormalizationForm_C).toUcs4();
  const QList<uint> right = b.name.normalized(QString::NormalizationForm_C).toUcs4();
  return std::lexicographical_compare(left.cbegin(), left.cend(), right.cbegin(), right.cend());
}

// Stable, so rooms with equal names, such as one channel on two accounts, keep their incoming
// order.
void IRCRoom::sort(QList<IRCRoom> &rooms) {
  std::stable_sort(rooms.begin(), rooms.end(), &IRCRoom::ordersBefore);
}

size_t qHash(const IRCRoom &room, size_t seed) {
  seed = qHashMulti(seed, room.name, room.members, room.accountID.has_value());
  if (room.accountID)
    seed = qHash(*room.accountID, seed);
  return qHash(room.server, seed);
}
