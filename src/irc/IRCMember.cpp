#include "irc/IRCMember.h"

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
  const QLatin1String prefixes(namesPrefixes);
  qsizetype length = 0;
  while (length < entry.size() && prefixes.contains(entry[length]))
    ++length;
  const QString nickname = entry.mid(length);
  if (nickname.isEmpty())
    return std::nullopt;
  const QStringView run = QStringView(entry).first(length);
  Role role = Role::member;
  if (run.contains(u'~'))
    role = Role::owner;
  else if (run.contains(u'&'))
    role = Role::administrator;
  else if (run.contains(u'@') || run.contains(u'%'))
    role = Role::operatorRole;
  else if (run.contains(u'+'))
    role = Role::voiced;
  return IRCMember{nickname, role};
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
  return nicknameCollator().compare(a.nickname, b.nickname) < 0;
}

void IRCMember::sort(QList<IRCMember> &members) {
  std::stable_sort(members.begin(), members.end(), &IRCMember::ordersBefore);
}

size_t qHash(const IRCMember &member, size_t seed) {
  return qHashMulti(seed, member.nickname, IRCMember::rawValue(member.role));
}
