#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// One member of an IRC channel as the server's names replies list it. Identity is the folded
// nickname; equality is exact, so a member whose spelling changed under folding is the same
// member but not the same value.
struct IRCMember {
  // The raw value is the rank: the higher, the more privileged.
  enum class Role : int { owner = 4, administrator = 3, operatorRole = 2, voiced = 1, member = 0 };

  QString nickname; // without prefix characters
  Role role = Role::member;

  bool operator==(const IRCMember &) const = default;

  // IRCNames::folded(nickname).
  QString id() const;

  static int rawValue(Role role) { return int(role); }
  // 0 to 4; any other value gives no role.
  static std::optional<Role> roleFromRawValue(int rawValue);

  // The prefix characters a names reply may put before a nickname when the server announced
  // no set of its own (see IRCMemberPrefixes).
  static constexpr auto namesPrefixes = "~&@%+";
  // A names-reply entry such as "@+nick" read with the common prefixes: the role is decided by
  // the strongest prefix in the leading run ("~", "&", "@" or "%", "+"). No member when the
  // nickname is empty.
  static std::optional<IRCMember> fromNamesEntry(const QString &entry);

  // Higher rank first, then nickname ascending in the locale's case-insensitive order.
  static bool ordersBefore(const IRCMember &a, const IRCMember &b);
  static void sort(QList<IRCMember> &members);
};

inline size_t qHash(IRCMember::Role role, size_t seed = 0) {
  return qHash(int(role), seed);
}
size_t qHash(const IRCMember &member, size_t seed = 0);
