/*
 * Keeps chats sorted by latest activity, ties broken by id, and applies changes without sorting
 * the whole list again. placed_ remembers the activity each id is listed under, so update() can
 * find a chat's old place by binary search even though its new activity differs. A few moved chats
 * go through move(); additions, removals and larger batches go through merge().
 */
#include "irc/IRCChatList.h"

#include <algorithm>

bool IRCChatList::before(const Chat &a, const Chat &b) {
  if (a.lastActivityTimestamp != b.lastActivityTimestamp)
    return a.lastActivityTimestamp > b.lastActivityTimestamp;
  return a.id < b.id;
}

// Must order exactly as before() does, or indexOf() would search a list sorted by another rule.
bool IRCChatList::placedBefore(const Place &a, const Place &b) {
  if (a.activity != b.activity)
    return a.activity > b.activity;
  return a.id < b.id;
}

qsizetype IRCChatList::indexOf(const Place &place) const {
  const auto found =
      std::lower_bound(chats_.cbegin(), chats_.cend(), place, [](const Chat &chat, const Place &at) {
        return placedBefore({chat.lastActivityTimestamp, chat.id}, at);
      });
  return found - chats_.cbegin();
}

void IRCChatList::update(QList<Chat> changed, const QStringList &removed) {
  QList<Place> dropped;
  qsizetype replaced = 0;
  // Old places are collected before placed_ is overwritten below. An id may come only once across
  // `changed` and `removed`, as merge() meets each dropped place once.
  for (const Chat &chat : std::as_const(changed))
    if (const auto it = placed_.constFind(chat.id); it != placed_.cend()) {
      dropped.append({*it, chat.id});
      ++replaced;
    }
  for (const QString &id : removed)
    if (const auto it = placed_.constFind(id); it != placed_.cend())
      dropped.append({*it, id});

  for (const QString &id : removed)
    placed_.remove(id);
  for (const Chat &chat : std::as_const(changed))
    placed_.insert(chat.id, chat.lastActivityTimestamp);

  // Chats that only move (none new, none removed) are moved one by one while they are few.
  if (dropped.size() == changed.size() && replaced == changed.size() &&
      changed.size() <= largestMoveBatch) {
    // Every changed chat was listed, so dropped[i] is the old place of changed[i]. Each move
    // leaves the list sorted for the next search.
    for (qsizetype i = 0; i < changed.size(); ++i)
      move(indexOf(dropped[i]), std::move(changed[i]));
    return;
  }
  merge(std::move(changed), std::move(dropped));
}

void IRCChatList::move(qsizetype index, Chat chat) {
  chats_[index] = std::move(chat);
  const auto begin = chats_.begin();
  const auto at = begin + index;
  // Only this chat can be out of order, so one direction is enough. If the chat at 3 becomes the
  // newest, `to` is 0 and the rotation shifts the first three down by one.
  if (index > 0 && before(*at, *(at - 1))) {
    const auto to = std::lower_bound(begin, at, *at, before);
    std::rotate(to, at, at + 1);
  } else if (at + 1 != chats_.end() && before(*(at + 1), *at)) {
    const auto to = std::lower_bound(at + 1, chats_.end(), *at, before);
    std::rotate(at, at + 1, to);
  }
}

void IRCChatList::merge(QList<Chat> changed, QList<Place> dropped) {
  std::sort(changed.begin(), changed.end(), before);
  std::sort(dropped.begin(), dropped.end(),
            [](const Place &a, const Place &b) { return placedBefore(a, b); });
  QList<Chat> merged;
  merged.reserve(chats_.size() - dropped.size() + changed.size());
  auto drop = dropped.cbegin();
  auto add = changed.begin();
  for (Chat &listed : chats_) {
    // The list and the dropped places are in the same order: the next one dropped is met next.
    if (drop != dropped.cend() && drop->id == listed.id) {
      ++drop;
      continue;
    }
    while (add != changed.end() && before(*add, listed))
      merged.append(std::move(*add++));
    merged.append(std::move(listed));
  }
  // What is left sorts after every chat that was kept.
  while (add != changed.end())
    merged.append(std::move(*add++));
  chats_ = std::move(merged);
}

void IRCChatList::clear() {
  chats_.clear();
  placed_.clear();
}
