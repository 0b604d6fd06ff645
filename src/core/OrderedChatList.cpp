#include "core/OrderedChatList.h"

#include <QSet>
#include <algorithm>

namespace {

// The order of the list: the latest activity first, then by key.
bool orderedChatGoesFirst(double timestamp, const QString &key, double otherTimestamp,
                          const QString &otherKey) {
  return timestamp > otherTimestamp || (timestamp == otherTimestamp && key < otherKey);
}

} // namespace

bool OrderedChatList::before(const Place &place, qsizetype position) const {
  return orderedChatGoesFirst(place.timestamp, *place.key, chats_[position].lastActivityTimestamp,
                              keys_[position]);
}

bool OrderedChatList::after(const Place &place, qsizetype position) const {
  return orderedChatGoesFirst(chats_[position].lastActivityTimestamp, keys_[position],
                              place.timestamp, *place.key);
}

qsizetype OrderedChatList::slot(const Place &place, qsizetype from, qsizetype to) const {
  while (from < to) {
    const qsizetype middle = from + (to - from) / 2;
    if (after(place, middle))
      from = middle + 1;
    else
      to = middle;
  }
  return from;
}

qsizetype OrderedChatList::position(const QString &key) const {
  const auto listed = timestamps_.constFind(key);
  if (listed == timestamps_.cend())
    return -1;
  const qsizetype at = slot({*listed, &key}, 0, chats_.size());
  return at < keys_.size() && keys_[at] == key ? at : -1;
}

void OrderedChatList::move(qsizetype from, qsizetype to) {
  if (from > to) {
    std::rotate(chats_.begin() + to, chats_.begin() + from, chats_.begin() + from + 1);
    std::rotate(keys_.begin() + to, keys_.begin() + from, keys_.begin() + from + 1);
  } else if (from < to) {
    std::rotate(chats_.begin() + from, chats_.begin() + from + 1, chats_.begin() + to + 1);
    std::rotate(keys_.begin() + from, keys_.begin() + from + 1, keys_.begin() + to + 1);
  }
}

void OrderedChatList::place(const QString &key, const Chat &chat) {
  const Place place{chat.lastActivityTimestamp, &key};
  const qsizetype size = chats_.size();
  const qsizetype from = position(key);
  if (from < 0) {
    // Added at the nearer end (a list grows at either end without moving what it holds) and
    // moved in from there.
    const qsizetype to = slot(place, 0, size);
    if (to <= size - to) {
      chats_.prepend(chat);
      keys_.prepend(key);
      move(0, to);
    } else {
      chats_.append(chat);
      keys_.append(key);
      move(size, to);
    }
  } else {
    chats_[from] = chat;
    if (from > 0 && before(place, from - 1))
      move(from, slot(place, 0, from));
    else if (from + 1 < size && after(place, from + 1))
      move(from, slot(place, from + 1, size) - 1);
  }
  timestamps_.insert(key, place.timestamp);
}

void OrderedChatList::remove(const QString &key) {
  const qsizetype from = position(key);
  if (from < 0)
    return;
  const qsizetype size = chats_.size();
  // Taken out at the nearer end.
  if (from < size - from) {
    move(from, 0);
    chats_.removeFirst();
    keys_.removeFirst();
  } else {
    move(from, size - 1);
    chats_.removeLast();
    keys_.removeLast();
  }
  timestamps_.remove(key);
}

void OrderedChatList::merge(const QList<Change> &changes) {
  QSet<QString> changed;
  changed.reserve(changes.size());
  QList<const Change *> added;
  added.reserve(changes.size());
  for (const Change &change : changes) {
    changed.insert(change.key);
    timestamps_.remove(change.key);
    if (change.chat)
      added.append(&change);
  }
  std::sort(added.begin(), added.end(), [](const Change *a, const Change *b) {
    return orderedChatGoesFirst(a->chat->lastActivityTimestamp, a->key,
                                b->chat->lastActivityTimestamp, b->key);
  });

  QList<Chat> chats;
  QStringList keys;
  chats.reserve(chats_.size() + added.size());
  keys.reserve(chats_.size() + added.size());
  qsizetype next = 0; // in added
  const auto takeAdded = [&] {
    const Change &change = *added[next++];
    chats.append(*change.chat);
    keys.append(change.key);
    timestamps_.insert(change.key, change.chat->lastActivityTimestamp);
  };
  for (qsizetype i = 0; i < chats_.size(); ++i) {
    if (changed.contains(keys_[i]))
      continue;
    while (next < added.size() &&
           orderedChatGoesFirst(added[next]->chat->lastActivityTimestamp, added[next]->key,
                                chats_[i].lastActivityTimestamp, keys_[i]))
      takeAdded();
    chats.append(std::move(chats_[i]));
    keys.append(std::move(keys_[i]));
  }
  while (next < added.size())
    takeAdded();
  chats_ = std::move(chats);
  keys_ = std::move(keys);
}

qsizetype OrderedChatList::shifts(const QList<Change> &changes) const {
  const qsizetype size = chats_.size();
  qsizetype total = 0;
  for (const Change &change : changes) {
    const qsizetype from = position(change.key);
    if (!change.chat) {
      total += from < 0 ? 0 : std::min(from, size - from);
      continue;
    }
    const qsizetype to = slot({change.chat->lastActivityTimestamp, &change.key}, 0, size);
    total += from < 0 ? std::min(to, size - to) : std::abs(to - from);
    if (total > size)
      break;
  }
  return total;
}

void OrderedChatList::apply(const QList<Change> &changes) {
  // Placing each chat shifts the ones between its old and new places; past one shift per chat
  // in the list, one pass over the list costs less.
  if (changes.size() * mergeDivisor > chats_.size() || shifts(changes) > chats_.size()) {
    merge(changes);
    return;
  }
  for (const Change &change : changes) {
    if (change.chat)
      place(change.key, *change.chat);
    else
      remove(change.key);
  }
}

void OrderedChatList::clear() {
  chats_.clear();
  keys_.clear();
  timestamps_.clear();
}
