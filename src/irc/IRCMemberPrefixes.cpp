/*
 * Turns a server's announced modes and symbols into two parallel lists, then uses them to split
 * names entries into a role and a nickname. A symbol's position in the one list is the index of
 * its role in the other, so both must keep the same length.
 */
#include "irc/IRCMemberPrefixes.h"

namespace {

struct ModeRole {
  char16_t mode;
  IRCMember::Role role;
};

constexpr ModeRole modeRoles[] = {
    {u'q', IRCMember::Role::owner},        {u'a', IRCMember::Role::administrator},
    {u'o', IRCMember::Role::operatorRole}, {u'h', IRCMember::Role::operatorRole},
    {u'v', IRCMember::Role::voiced},
};

} // namespace

IRCMemberPrefixes::IRCMemberPrefixes()
    : IRCMemberPrefixes(QStringLiteral("~&@%+"),
                        {IRCMember::Role::owner, IRCMember::Role::administrator,
                         IRCMember::Role::operatorRole, IRCMember::Role::operatorRole,
                         IRCMember::Role::voiced}) {}

std::optional<IRCMemberPrefixes> IRCMemberPrefixes::fromAnnouncement(QStringView value) {
  if (value.isEmpty())
    return IRCMemberPrefixes(QString(), {});
  const qsizetype close = value.indexOf(u')');
  if (!value.startsWith(u'(') || close < 0)
    return std::nullopt;
  // For "(ov)@+" the closing parenthesis is at 3, so the modes are "ov" and the symbols "@+",
  // paired by position.
  const QStringView modes = value.mid(1, close - 1);
  const QStringView symbols = value.mid(close + 1);
  if (modes.size() != symbols.size())
    return std::nullopt;
  QList<IRCMember::Role> roles;
  // A mode without a role still gets an entry, which keeps the lists aligned and lets its symbol
  // be stripped from nicknames.
  for (const QChar mode : modes)
    roles.append(roleOfMode(mode));
  return IRCMemberPrefixes(symbols.toString(), std::move(roles));
}

IRCMember::Role IRCMemberPrefixes::roleOfMode(QChar mode) {
  for (const ModeRole &entry : modeRoles)
    if (mode == entry.mode)
      return entry.role;
  return IRCMember::Role::member;
}

std::optional<IRCMember> IRCMemberPrefixes::member(QStringView entry) const {
  qsizetype length = 0;
  IRCMember::Role role = IRCMember::Role::member;
  while (length < entry.size()) {
    const qsizetype symbol = symbols_.indexOf(entry[length]);
    if (symbol < 0)
      break;
    // Only a higher rank replaces the role, so "+@bob" and "@+bob" both give an operator.
    if (IRCMember::rawValue(roles_[symbol]) > IRCMember::rawValue(role))
      role = roles_[symbol];
    ++length;
  }
  if (length == entry.size())
    return std::nullopt;
  return IRCMember{entry.mid(length).toString(), role};
}
