/*
 * Keeps an IRC account's channel state in step across several containers keyed by folded names. A
 * join goes into joined_ and into joinedEndings_, the index statusTarget() searches. Members stand
 * twice, in their room's sorted list and in members_, which answers whether a nickname is there
 * and with what role. addNames() and addMember() parse entries and hand them to merge(), which has
 * createRoom() make a room at its first member. Removal and renaming look a member up in the map,
 * then find it in the list by value, so both copies must change together.
 */
#include "irc/IRCChannelState.h"

#include "irc/IRCNames.h"

#include <algorithm>
#include <iterator>

bool IRCChannelState::isIn(const QString &channel) const {
  return joined_.contains(folded(channel));
}

bool IRCChannelState::countsAsJoined(const QString &channel) const {
  const QString foldedName = folded(channel);
  if (joined_.contains(foldedName))
    return true;
  // Keys of redirects_ are folded, but the origins keep their spelling and are folded here to
  // compare. With "#old" forwarded into a joined "#new", the entry under "#new" lists "#old", so
  // asking for "#OLD" gives true.
  for (auto it = redirects_.cbegin(); it != redirects_.cend(); ++it) {
    if (!joined_.contains(it.key()))
      continue;
    for (const QString &origin : it.value())
      if (folded(origin) == foldedName)
        return true;
  }
  return false;
}

bool IRCChannelState::isSuppressed(const QString &channel) const {
  return suppressed_.contains(folded(channel)) || suppressed_.contains(IRCNames::folded(channel));
}

// A linear search that folds each room's name. The index holds only until rooms_ changes:
// createRoom() sorts the list and leave() takes entries out of it.
std::optional<qsizetype> IRCChannelState::roomIndex(const QString &channel) const {
  const QString foldedName = folded(channel);
  for (qsizetype i = 0; i < rooms_.size(); ++i)
    if (folded(rooms_[i].name) == foldedName)
      return i;
  return std::nullopt;
}

std::optional<QString> IRCChannelState::statusTarget(const QString &target,
                                                     QStringView statusPrefixes) const {
  if (isIn(target))
    return target;
  qsizetype prefixes = 0;
  while (prefixes < target.size() && statusPrefixes.contains(target[prefixes]))
    ++prefixes;
  if (prefixes == 0)
    return std::nullopt;
  // Folded in one pass: each prefix on its own, then the rest. fromFolded[i] is the target's
  // position whose remainder begins at i in the folded text, -1 elsewhere.
  QString foldedTarget;
  QList<qsizetype> fromFolded;
  for (qsizetype i = 0; i < prefixes; ++i) {
    fromFolded.append(i);
    const QString prefix = folded(QString(target[i]));
    // When a prefix folds to several characters, the positions after its first get -1, since no
    // position of the target begins there.
    fromFolded.append(QList<qsizetype>(prefix.size() - 1, -1));
    foldedTarget += prefix;
  }
  // The rest begins right after the folded prefixes. This is the last entry, so an ending at or
  // past the size of fromFolded lies inside the rest.
  fromFolded.append(prefixes);
  foldedTarget += folded(target.mid(prefixes));
  const QList<qsizetype> endings = joinedEndings_.endingsOf(foldedTarget);
  // For "@#chan" with "@" as a prefix and "#chan" joined, fromFolded is 0, 1; the ending at 1 maps
  // to position 1 and "#chan" is returned in the target's own spelling.
  for (auto it = endings.crbegin(); it != endings.crend(); ++it) {
    // The whole target was tried above, and a name beginning inside the rest is no target.
    if (*it == 0 || *it >= fromFolded.size() || fromFolded[*it] < 0)
      continue;
    return target.mid(fromFolded[*it]);
  }
  return std::nullopt;
}

// Takes a name that is already folded, unlike its neighbours, and counts the map's entries, which
// match the room's list one to one.
qsizetype IRCChannelState::memberCount(const QString &foldedName) const {
  const auto it = members_.constFind(foldedName);
  return it == members_.cend() ? 0 : it->size();
}

void IRCChannelState::restore(QSet<QString> suppressed, QHash<QString, QStringList> redirects) {
  suppressed_ = std::move(suppressed);
  redirects_ = std::move(redirects);
}

bool IRCChannelState::reset() {
  // Taken before anything is cleared. members_ needs no test of its own, since a member is held
  // only in a room.
  const bool changed =
      !joined_.isEmpty() || !namesInProgress_.isEmpty() || !rooms_.isEmpty() || !topics_.isEmpty();
  joined_.clear();
  joinedEndings_.clear();
  caseMapping_ = IRCNames::CaseMapping::rfc1459;
  namesInProgress_.clear();
  rooms_.clear();
  members_.clear();
  topics_.clear();
  return changed;
}

bool IRCChannelState::join(const QString &channel) {
  const QString foldedName = folded(channel);
  if (joined_.contains(foldedName))
    return false;
  joined_.insert(foldedName);
  // Has to follow joined_ at each change, or statusTarget() would miss this channel or name one
  // that was left.
  joinedEndings_.insert(foldedName);
  return true;
}

bool IRCChannelState::leave(const QString &channel) {
  const QString foldedName = folded(channel);
  bool changed = joined_.remove(foldedName);
  joinedEndings_.remove(foldedName);
  // The removal stands left of || so that it runs even when `changed` is already true; the other
  // way round a joined channel would keep its room.
  changed =
      rooms_.removeIf([&](const IRCRoom &room) { return folded(room.name) == foldedName; }) > 0 ||
      changed;
  members_.remove(foldedName);
  return changed;
}

bool IRCChannelState::suppress(const QString &channel) {
  const QString foldedName = folded(channel);
  if (suppressed_.contains(foldedName))
    return false;
  suppressed_.insert(foldedName);
  return true;
}

bool IRCChannelState::unsuppress(const QString &channel) {
  const bool removed = suppressed_.remove(folded(channel));
  // Both forms go, because isSuppressed() would still find the one left behind. This removal comes
  // before || so that it runs whatever the first one returned.
  return suppressed_.remove(IRCNames::folded(channel)) || removed;
}

bool IRCChannelState::addRedirect(const QString &requested, const QString &target) {
  QStringList &forwarded = redirects_[folded(target)];
  if (forwarded.contains(requested))
    return false;
  forwarded.append(requested);
  return true;
}

bool IRCChannelState::addNames(const QString &channel, const QStringList &entries,
                               const IRCMemberPrefixes &prefixes) {
  const QString foldedName = folded(channel);
  bool changed = false;
  if (!namesInProgress_.contains(foldedName)) {
    // Marks the listing as begun, so its further lines add to the room instead of emptying it
    // again; endNames() takes the mark away.
    namesInProgress_.insert(foldedName);
    if (const std::optional<qsizetype> index = roomIndex(channel)) {
      changed = !rooms_[*index].members.isEmpty();
      rooms_[*index].members.clear();
      // The map is emptied with the list. Otherwise merge() would take a returning member for one
      // already listed and leave it out of the list.
      members_.remove(foldedName);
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
  return namesInProgress_.remove(folded(channel));
}

bool IRCChannelState::addMember(const QString &channel, const QString &entry,
                                const IRCMemberPrefixes &prefixes) {
  std::optional<IRCMember> member = prefixes.member(entry);
  if (!member)
    return false;
  return merge(channel, {std::move(*member)});
}

bool IRCChannelState::removeMember(const QString &channel, const QString &nickname) {
  const QString room = folded(channel);
  const auto members = members_.find(room);
  if (members == members_.end())
    return false;
  const auto member = members->constFind(folded(nickname));
  if (member == members->cend())
    return false;
  // Under one case mapping a room's map exists only while the room does, so roomIndex() has a
  // value here. The list entry is removed first, because finding it needs the member the map still
  // holds.
  QList<IRCMember> &list = rooms_[*roomIndex(channel)].members;
  list.remove(position(list, *member));
  members->erase(member);
  return true;
}

bool IRCChannelState::removeEverywhere(const QString &nickname) {
  bool changed = false;
  // Walks a copy because removeMember() changes rooms_ during the loop. The call stands before ||
  // so that no room is skipped after the first change.
  for (const IRCRoom &room : QList<IRCRoom>(rooms_))
    changed = removeMember(room.name, nickname) || changed;
  return changed;
}

bool IRCChannelState::rename(const QString &nickname, const QString &renamed) {
  const QString from = folded(nickname);
  const QString to = folded(renamed);
  bool changed = false;
  for (IRCRoom &room : rooms_) {
    QHash<QString, IRCMember> &members = members_[folded(room.name)];
    const auto member = members.find(from);
    if (member == members.end())
      continue;
    // Copied before the old entry is erased, as the role is read through the map's iterator.
    const IRCMember replacement{renamed, member->role};
    room.members.remove(position(room.members, *member));
    // Erased before the new nickname is looked up. When only the case changes, as from "Nick" to
    // "nick", both fold to one key, and the lookup would otherwise find the member being renamed.
    members.erase(member);
    // A member already listed under the new nickname is the same person: one entry stays.
    if (const auto existing = members.constFind(to); existing != members.cend()) {
      // The entry that stays carries the role of the member renamed; the role listed under the new
      // nickname is dropped.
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
  const QString foldedName = folded(channel);
  if (!joined_.contains(foldedName))
    return false;
  topics_.insert(foldedName, topic);
  return true;
}

bool IRCChannelState::clearTopic(const QString &channel) {
  return topics_.remove(folded(channel));
}

bool IRCChannelState::merge(const QString &channel, QList<IRCMember> incoming) {
  // Returns before a room is made, so a listing without a usable entry creates none.
  if (incoming.isEmpty())
    return false;
  const QString foldedName = folded(channel);
  std::optional<qsizetype> index = roomIndex(channel);
  if (!index)
    index = createRoom(channel);
  // These references are taken after createRoom(), which sorts rooms_ and would leave an earlier
  // one pointing at another room. Nothing below adds a room or a map.
  QList<IRCMember> &list = rooms_[*index].members;
  QHash<QString, IRCMember> &members = members_[foldedName];

  // One entry per folded nickname: a later entry replaces an earlier one in its place, and
  // both replace a member already listed.
  QHash<QString, qsizetype> seen;
  QList<IRCMember> unique;
  QStringList keys;
  unique.reserve(incoming.size());
  keys.reserve(incoming.size());
  // For Ann, Bob, ANN the third takes over slot 0, so `unique` becomes ANN, Bob. `keys` holds one
  // key per slot, and the loop below relies on the two sharing their indexes.
  for (IRCMember &member : incoming) {
    QString key = folded(member.nickname);
    if (const auto earlier = seen.constFind(key); earlier != seen.cend()) {
      unique[*earlier] = std::move(member);
      continue;
    }
    seen.insert(key, unique.size());
    keys.append(std::move(key));
    unique.append(std::move(member));
  }
  // A member listed as it comes again keeps its place (a names reply mostly repeats who is
  // there); the others listed leave the list in one pass.
  QList<IRCMember> replaced;
  qsizetype added = 0;
  for (qsizetype i = 0; i < unique.size(); ++i) {
    if (const auto listed = members.find(keys[i]); listed != members.end()) {
      if (*listed == unique[i])
        continue;
      // The old value is saved before the map is overwritten, since removeListed() needs it to
      // find the entry in the list.
      replaced.append(*listed);
      *listed = unique[i];
    } else {
      members.insert(keys[i], unique[i]);
    }
    // Closes the gaps left by members that stay in place: of three with the second unchanged, the
    // third moves to slot 1 and `added` ends at 2. `added` never passes i, so no unread member is
    // overwritten.
    if (added != i)
      unique[added] = std::move(unique[i]);
    ++added;
  }
  unique.resize(added);
  removeListed(list, replaced);
  if (unique.isEmpty())
    return true;

  // One member, the usual case for addMember(), goes straight into the list without building a
  // second one.
  if (unique.size() == 1) {
    insertSorted(list, unique.constFirst());
    return true;
  }
  // As if appended and sorted stably: new members after listed ones they compare equal to.
  std::stable_sort(unique.begin(), unique.end(), &IRCMember::ordersBefore);
  QList<IRCMember> merged;
  merged.reserve(list.size() + unique.size());
  auto from = list.begin();
  // `unique` is sorted, so each search can start where the last one ended. With a and c listed and
  // b and d new, the passes give a b, then a b c d.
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
  // Sorting may have moved the new room away from the end, so its index is looked up again.
  return *roomIndex(channel);
}

void IRCChannelState::removeListed(QList<IRCMember> &list, const QList<IRCMember> &leaving) {
  if (leaving.isEmpty())
    return;
  // The map of members shares each nickname's characters with the list's entry: an entry is
  // found by where its characters are, without comparing names in the list's order.
  QHash<const QChar *, qsizetype> byCharacters;
  byCharacters.reserve(leaving.size());
  for (qsizetype i = 0; i < leaving.size(); ++i)
    byCharacters.insert(leaving[i].nickname.constData(), i);
  QList<bool> found(leaving.size(), false);
  qsizetype missing = leaving.size();
  qsizetype to = 0;
  for (qsizetype from = 0; from < list.size(); ++from) {
    if (missing > 0) {
      const auto leaver = byCharacters.constFind(list.at(from).nickname.constData());
      // Sharing characters only suggests a match: the whole value must agree too, and a leaver
      // already found does not take out a second entry.
      if (leaver != byCharacters.cend() && !found[*leaver] && list.at(from) == leaving[*leaver]) {
        found[*leaver] = true;
        --missing;
        continue;
      }
    }
    if (to != from)
      list[to] = std::move(list[from]);
    ++to;
  }
  list.resize(to);
  // One whose characters are not shared is looked up by its order.
  for (qsizetype i = 0; missing > 0 && i < leaving.size(); ++i)
    if (!found[i]) {
      const qsizetype at = position(list, leaving[i]);
      if (at < list.size() && list.at(at) == leaving[i])
        list.remove(at);
      // Counts down whether or not the entry was found, so the loop ends once each outstanding
      // leaver has been tried.
      --missing;
    }
}

// Members that order alike form a range, and the exact one is searched inside it. Without a match
// the result is the range's end, which may be the list's size or another member's index.
// removeListed() checks for that; the callers that remove directly depend on the map and the list
// holding equal values.
qsizetype IRCChannelState::position(const QList<IRCMember> &members, const IRCMember &member) {
  const auto range =
      std::equal_range(members.cbegin(), members.cend(), member, &IRCMember::ordersBefore);
  const auto found = std::find(range.first, range.second, member);
  return found - members.cbegin();
}

// Goes in after members it compares equal to, the same placing merge() gives to a larger batch.
void IRCChannelState::insertSorted(QList<IRCMember> &members, const IRCMember &member) {
  const auto at =
      std::upper_bound(members.cbegin(), members.cend(), member, &IRCMember::ordersBefore);
  members.insert(at - members.cbegin(), member);
}
