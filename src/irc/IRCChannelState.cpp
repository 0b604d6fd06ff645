#include "irc/IRCChannelState.h"

#include "irc/IRCNames.h"

#include <algorithm>
#include <iterator>

bool IRCChannelState::isIn(const QString &channel) const {
  return joined_.contains(IRCNames::folded(channel));
}

bool IRCChannelState::countsAsJoined(const QString &channel) const {
  const QString folded = IRCNames::folded(channel);
  if (joined_.contains(folded))
    return true;
  for (auto it = redirects_.cbegin(); it != redirects_.cend(); ++it) {
    if (!joined_.contains(it.key()))
      continue;
    for (const QString &origin : it.value())
      if (IRCNames::folded(origin) == folded)
        return true;
  }
  return false;
}

bool IRCChannelState::isSuppressed(const QString &channel) const {
  return suppressed_.contains(IRCNames::folded(channel));
}

std::optional<qsizetype> IRCChannelState::roomIndex(const QString &channel) const {
  const QString folded = IRCNames::folded(channel);
  for (qsizetype i = 0; i < rooms_.size(); ++i)
    if (IRCNames::folded(rooms_[i].name) == folded)
      return i;
  return std::nullopt;
}

qsizetype IRCChannelState::memberCount(const QString &folded) const {
  const auto it = members_.constFind(folded);
  return it == members_.cend() ? 0 : it->size();
}

void IRCChannelState::restore(QSet<QString> suppressed, QHash<QString, QStringList> redirects) {
  suppressed_ = std::move(suppressed);
  redirects_ = std::move(redirects);
}

bool IRCChannelState::reset() {
  const bool changed =
      !joined_.isEmpty() || !namesInProgress_.isEmpty() || !rooms_.isEmpty() || !topics_.isEmpty();
  joined_.clear();
  namesInProgress_.clear();
  rooms_.clear();
  members_.clear();
  topics_.clear();
  return changed;
}

bool IRCChannelState::join(const QString &channel) {
  const QString folded = IRCNames::folded(channel);
  if (joined_.contains(folded))
    return false;
  joined_.insert(folded);
  return true;
}

bool IRCChannelState::leave(const QString &channel) {
  const QString folded = IRCNames::folded(channel);
  bool changed = joined_.remove(folded);
  changed = rooms_.removeIf([&](const IRCRoom &room) {
    return IRCNames::folded(room.name) == folded;
  }) > 0 || changed;
  members_.remove(folded);
  return changed;
}

bool IRCChannelState::suppress(const QString &channel) {
  const QString folded = IRCNames::folded(channel);
  if (suppressed_.contains(folded))
    return false;
  suppressed_.insert(folded);
  return true;
}

bool IRCChannelState::unsuppress(const QString &channel) {
  return suppressed_.remove(IRCNames::folded(channel));
}

bool IRCChannelState::addRedirect(const QString &requested, const QString &target) {
  QStringList &forwarded = redirects_[IRCNames::folded(target)];
  if (forwarded.contains(requested))
    return false;
  forwarded.append(requested);
  return true;
}

bool IRCChannelState::addNames(const QString &channel, const QStringList &entries,
                               const IRCMemberPrefixes &prefixes) {
  const QString folded = IRCNames::folded(channel);
  bool changed = false;
  if (!namesInProgress_.contains(folded)) {
    namesInProgress_.insert(folded);
    if (const std::optional<qsizetype> index = roomIndex(channel)) {
      changed = !rooms_[*index].members.isEmpty();
      rooms_[*index].members.clear();
      members_.remove(folded);
    }
  }
  QList<IRCMember> incoming;
  incoming.reserve(entries.size());
  for (const QString &entry : entries)
    if (std::optional<IRCMember> member = prefixes.member(entry))
      incoming.append(std::move(*member));
  return merge(channel, std::move(incoming)) || changed;
}

bool IRCChannelState::endNames(const QString &channel) {
  return namesInProgress_.remove(IRCNames::folded(channel));
}

bool IRCChannelState::addMember(const QString &channel, const QString &entry,
                                const IRCMemberPrefixes &prefixes) {
  std::optional<IRCMember> member = prefixes.member(entry);
  if (!member)
    return false;
  return merge(channel, {std::move(*member)});
}

bool IRCChannelState::removeMember(const QString &channel, const QString &nickname) {
  const QString room = IRCNames::folded(channel);
  const auto members = members_.find(room);
  if (members == members_.end())
    return false;
  const auto member = members->constFind(IRCNames::folded(nickname));
  if (member == members->cend())
    return false;
  QList<IRCMember> &list = rooms_[*roomIndex(channel)].members;
  list.remove(position(list, *member));
  members->erase(member);
  return true;
}

bool IRCChannelState::removeEverywhere(const QString &nickname) {
  bool changed = false;
  for (const IRCRoom &room : QList<IRCRoom>(rooms_))
    changed = removeMember(room.name, nickname) || changed;
  return changed;
}

bool IRCChannelState::rename(const QString &nickname, const QString &renamed) {
  const QString from = IRCNames::folded(nickname);
  const QString to = IRCNames::folded(renamed);
  bool changed = false;
  for (IRCRoom &room : rooms_) {
    QHash<QString, IRCMember> &members = members_[IRCNames::folded(room.name)];
    const auto member = members.find(from);
    if (member == members.end())
      continue;
    const IRCMember replacement{renamed, member->role};
    room.members.remove(position(room.members, *member));
    members.erase(member);
    // A member already listed under the new nickname is the same person: one entry stays.
    if (const auto existing = members.constFind(to); existing != members.cend()) {
      room.members.remove(position(room.members, *existing));
      members.erase(existing);
    }
    insertSorted(room.members, replacement);
    members.insert(to, replacement);
    changed = true;
  }
  return changed;
}

bool IRCChannelState::setTopic(const QString &channel, const QString &topic) {
  const QString folded = IRCNames::folded(channel);
  if (!joined_.contains(folded))
    return false;
  topics_.insert(folded, topic);
  return true;
}

bool IRCChannelState::clearTopic(const QString &channel) {
  return topics_.remove(IRCNames::folded(channel));
}

bool IRCChannelState::merge(const QString &channel, QList<IRCMember> incoming) {
  if (incoming.isEmpty())
    return false;
  const QString folded = IRCNames::folded(channel);
  std::optional<qsizetype> index = roomIndex(channel);
  if (!index)
    index = createRoom(channel);
  QList<IRCMember> &list = rooms_[*index].members;
  QHash<QString, IRCMember> &members = members_[folded];

  // One entry per folded nickname: a later entry replaces an earlier one in its place, and
  // both replace a member already listed.
  QHash<QString, qsizetype> seen;
  QList<IRCMember> unique;
  unique.reserve(incoming.size());
  for (IRCMember &member : incoming) {
    const QString key = IRCNames::folded(member.nickname);
    if (const auto earlier = seen.constFind(key); earlier != seen.cend()) {
      unique[*earlier] = std::move(member);
      continue;
    }
    seen.insert(key, unique.size());
    if (const auto listed = members.constFind(key); listed != members.cend())
      list.remove(position(list, *listed));
    unique.append(std::move(member));
  }
  for (auto it = seen.cbegin(); it != seen.cend(); ++it)
    members.insert(it.key(), unique[it.value()]);

  if (unique.size() == 1) {
    insertSorted(list, unique.constFirst());
    return true;
  }
  // As if appended and sorted stably: new members after listed ones they compare equal to.
  std::stable_sort(unique.begin(), unique.end(), &IRCMember::ordersBefore);
  QList<IRCMember> merged;
  merged.reserve(list.size() + unique.size());
  auto from = list.begin();
  for (IRCMember &member : unique) {
    const auto at = std::upper_bound(from, list.end(), member, &IRCMember::ordersBefore);
    std::move(from, at, std::back_inserter(merged));
    merged.append(std::move(member));
    from = at;
  }
  std::move(from, list.end(), std::back_inserter(merged));
  list = std::move(merged);
  return true;
}

qsizetype IRCChannelState::createRoom(const QString &channel) {
  rooms_.append(IRCRoom{channel, {}, std::nullopt, {}});
  IRCRoom::sort(rooms_);
  return *roomIndex(channel);
}

qsizetype IRCChannelState::position(const QList<IRCMember> &members, const IRCMember &member) {
  const auto range =
      std::equal_range(members.cbegin(), members.cend(), member, &IRCMember::ordersBefore);
  const auto found = std::find(range.first, range.second, member);
  return found - members.cbegin();
}

void IRCChannelState::insertSorted(QList<IRCMember> &members, const IRCMember &member) {
  const auto at =
      std::upper_bound(members.cbegin(), members.cend(), member, &IRCMember::ordersBefore);
  members.insert(at - members.cbegin(), member);
}
