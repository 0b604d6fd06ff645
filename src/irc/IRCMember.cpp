/*
 * Gives channel members their identity, hash and list order, and hands the reading of a names
 * entry to the common prefix set.
 */
#include "irc/IRCMember.h"

#include "irc/IRCMemberPrefixes.h"
#include "irc/IRCNames.h"

#include <QCollator>
#include <algorithm>

QString IRCMember::id() const {
  return IRCNames::folded(nickname);
}

std::optional<IRCMember::Role> IRCMember::roleFromRawValue(int rawValue) {
  if (rawValue < 0 || rawValue > 4)
    return std::nullopt;
  return Role(rawValue);
}

std::optional<IRCMember> IRCMember::fromNamesEntry(const QString &entry) {
  // Built on the first call and shared by later ones.
  static const IRCMemberPrefixes common;
  return common.member(entry);
}

namespace {

const QCollator &nicknameCollator() {
  static const QCollator collator = [] {
    QCollator made;
    made.setCaseSensitivity(Qt::CaseInsensitive);
    return made;
  }();
  return collator;
}

} // namespace

bool IRCMember::ordersBefore(const IRCMember &a, const IRCMember &b) {
  if (a.role != b.role)
    return rawValue(a.role) > rawValue(b.role);
  // Nicknames differing only in case compare equal here, so neither orders before the other.
  return nicknameCollator().compare(a.nickname, b.nickname) < 0;
}

// The stable sort keeps such ties in the order they came in.
void IRCMember::sort(QList<IRCMember> &members) {
  std::stable_sort(members.begin(), members.end(), &IRCMember::ordersBefore);
}

// Hashes the exact spelling and the role, the same fields equality compares.
size_t qHash(const IRCMember &member, size_t seed) {
  return qHashMulti(seed, member.nickname, IRCMember::rawValue(member.role));
}
