#include "core/OrderedChatList.h"

#include <QSet>
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>
#include <numeric>

namespace {

// Revisions are shared by every list, so that one list never takes another's for its own.
std::atomic<quint64> lastRevision{0};

// Moves the entry at `from` to `to`, shifting the ones between by one, as bytes: the entries
// are relocatable, so none is constructed, assigned or destroyed on the way.
template <typename T> void relocate(QList<T> &list, qsizetype from, qsizetype to) {
  static_assert(QTypeInfo<T>::isRelocatable);
  auto *data = reinterpret_cast<std::byte *>(list.data());
  alignas(T) std::byte held[sizeof(T)];
  std::memcpy(held, data + from * sizeof(T), sizeof(T));
  if (from > to)
    std::memmove(data + (to + 1) * sizeof(T), data + to * sizeof(T), size_t(from - to) * sizeof(T));
  else
    std::memmove(data + from * sizeof(T), data + (from + 1) * sizeof(T),
                 size_t(to - from) * sizeof(T));
  std::memcpy(data + to * sizeof(T), held, sizeof(T));
}

// Takes the entries at `leaving` (ascending) out of the list and puts new ones in, the one
// make(index, where) builds going to targets[index] among the entries that stay (ascending; new
// entries with the same slot keep their order). Done in place, the entries moving as bytes:
// first the ones after each leaving entry close up, then, from the end, the ones after each
// new entry's slot move up past it. No entry moves more than twice, and the list only ever
// grows at its end, where a relocatable list grows without moving its entries one by one.
template <typename T, typename Make>
void splice(QList<T> &list, const QList<qsizetype> &leaving, const QList<qsizetype> &targets,
            Make make) {
  static_assert(QTypeInfo<T>::isRelocatable);
  const qsizetype size = list.size();
  const qsizetype staying = size - leaving.size();
  const qsizetype total = staying + targets.size();
  if (total > size)
    list.resize(total);
  T *data = list.data();
  // Past the old end, the room the new entries take: it is written as bytes.
  for (qsizetype at = size; at < total; ++at)
    data[at].~T();

  qsizetype to = leaving.isEmpty() ? size : leaving.first();
  for (qsizetype index = 0; index < leaving.size(); ++index) {
    const qsizetype gone = leaving[index];
    data[gone].~T();
    const qsizetype next = index + 1 < leaving.size() ? leaving[index + 1] : size;
    std::memmove(static_cast<void *>(data + to), data + gone + 1,
                 size_t(next - gone - 1) * sizeof(T));
    to += next - gone - 1;
  }
  // The room left at the end by more leaving entries than new ones goes.
  if (total < size) {
    for (qsizetype at = total; at < size; ++at)
      new (data + at) T();
    list.resize(total);
    data = list.data();
  }

  qsizetype end = staying; // the staying entries from here on have moved to their places
  for (qsizetype index = targets.size() - 1; index >= 0; --index) {
    const qsizetype at = targets[index];
    std::memmove(static_cast<void *>(data + at + index + 1), data + at,
                 size_t(end - at) * sizeof(T));
    make(index, data + at + index);
    end = at;
  }
}

} // namespace

quint64 OrderedChatList::freshRevision() {
  return ++lastRevision;
}

OrderedChatList::OrderedChatList(Order order)
    : order_(order), revision_(freshRevision()), knownSince_(revision_) {}

// The latest activity first, then by key; pinned chats before the others where they count.
bool OrderedChatList::goesFirst(const Place &place, const Place &other) const {
  if (order_ == Order::archivedLast && place.rank.archived != other.rank.archived)
    return other.rank.archived;
  if (order_ != Order::activity && place.rank.pinned != other.rank.pinned)
    return place.rank.pinned;
  return place.rank.timestamp > other.rank.timestamp ||
         (place.rank.timestamp == other.rank.timestamp && *place.key < *other.key);
}

bool OrderedChatList::before(const Place &place, qsizetype position) const {
  return goesFirst(place, placeAt(position));
}

bool OrderedChatList::after(const Place &place, qsizetype position) const {
  return goesFirst(placeAt(position), place);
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
  const auto listed = ranks_.constFind(key);
  if (listed == ranks_.cend())
    return -1;
  if (!sorted_)
    return keys_.indexOf(key);
  const qsizetype at = slot({*listed, &key}, 0, chats_.size());
  return at < keys_.size() && keys_[at] == key ? at : -1;
}

qsizetype OrderedChatList::firstArchived() const {
  const auto first = std::partition_point(chats_.cbegin(), chats_.cend(),
                                          [](const Chat &chat) { return !chat.isArchived; });
  return first - chats_.cbegin();
}

const Chat *OrderedChatList::find(const QString &key) const {
  const qsizetype at = position(key);
  return at < 0 ? nullptr : &chats_[at];
}

Chat *OrderedChatList::edit(const QString &key) {
  const qsizetype at = position(key);
  if (at < 0)
    return nullptr;
  noteChanged(key);
  return &chats_[at];
}

void OrderedChatList::move(qsizetype from, qsizetype to) {
  if (from == to)
    return;
  relocate(chats_, from, to);
  relocate(keys_, from, to);
}

void OrderedChatList::place(const QString &key, const Chat &chat) {
  const Place place{rankOf(chat), &key};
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
  ranks_.insert(key, place.rank);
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
  ranks_.remove(key);
}

void OrderedChatList::merge(const QList<Change> &changes) {
  // The places the changed chats leave, found while their ranks are still known.
  QList<qsizetype> leaving;
  QList<const Change *> added;
  leaving.reserve(changes.size());
  added.reserve(changes.size());
  for (const Change &change : changes) {
    if (const qsizetype at = position(change.key); at >= 0)
      leaving.append(at);
    if (change.chat)
      added.append(&change);
  }
  std::sort(leaving.begin(), leaving.end());
  const auto placeOf = [](const Change *change) {
    return Place{rankOf(*change->chat), &change->key};
  };
  std::sort(added.begin(), added.end(),
            [&](const Change *a, const Change *b) { return goesFirst(placeOf(a), placeOf(b)); });
  // Where each chat goes among the ones that stay: its place in the list as it is (the leaving
  // chats still hold theirs, in order), less the leaving chats before it.
  QList<qsizetype> targets;
  targets.reserve(added.size());
  qsizetype from = 0;
  qsizetype before = 0; // leaving chats before `from`
  for (const Change *change : std::as_const(added)) {
    from = slot(placeOf(change), from, chats_.size());
    while (before < leaving.size() && leaving[before] < from)
      ++before;
    targets.append(from - before);
  }

  for (const Change &change : changes)
    ranks_.remove(change.key);
  splice(chats_, leaving, targets,
         [&](qsizetype index, Chat *where) { new (where) Chat(*added[index]->chat); });
  splice(keys_, leaving, targets,
         [&](qsizetype index, QString *where) { new (where) QString(added[index]->key); });
  for (const Change *change : std::as_const(added))
    ranks_.insert(change->key, rankOf(*change->chat));
}

void OrderedChatList::sort() {
  QList<qsizetype> order(chats_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [this](qsizetype a, qsizetype b) { return goesFirst(placeAt(a), placeAt(b)); });
  QList<Chat> chats;
  QStringList keys;
  chats.reserve(chats_.size());
  keys.reserve(keys_.size());
  for (const qsizetype from : std::as_const(order)) {
    chats.append(std::move(chats_[from]));
    keys.append(std::move(keys_[from]));
  }
  chats_ = std::move(chats);
  keys_ = std::move(keys);
  sorted_ = true;
}

qsizetype OrderedChatList::shifts(const QList<Change> &changes) const {
  const qsizetype size = chats_.size();
  // Each chat may also have to pass the ones of the same changes placed before it (a burst of
  // new chats all sort in near the top).
  qsizetype total = changes.size() * (changes.size() - 1) / 2;
  for (const Change &change : changes) {
    if (total > size)
      break;
    const qsizetype from = position(change.key);
    if (!change.chat) {
      total += from < 0 ? 0 : std::min(from, size - from);
      continue;
    }
    const qsizetype to = slot({rankOf(*change.chat), &change.key}, 0, size);
    total += from < 0 ? std::min(to, size - to) : std::abs(to - from);
  }
  return total;
}

void OrderedChatList::apply(const QList<Change> &changes) {
  if (changes.isEmpty())
    return;
  for (const Change &change : changes)
    noteChanged(change.key);
  if (!sorted_) {
    // Chats taken in another order keep it while they only leave.
    if (std::none_of(changes.cbegin(), changes.cend(),
                     [](const Change &change) { return change.chat; })) {
      for (const Change &change : changes) {
        for (qsizetype at = keys_.indexOf(change.key); at >= 0; at = keys_.indexOf(change.key)) {
          chats_.remove(at);
          keys_.remove(at);
        }
        ranks_.remove(change.key);
      }
      return;
    }
    // Sorted, every chat may have moved: readers take the whole list again.
    sort();
    forgetChanges();
  }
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

void OrderedChatList::assign(QList<Chat> chats, QStringList keys) {
  Q_ASSERT(chats.size() == keys.size());
  chats_ = std::move(chats);
  keys_ = std::move(keys);
  ranks_.clear();
  ranks_.reserve(chats_.size());
  for (qsizetype i = chats_.size() - 1; i >= 0; --i)
    ranks_.insert(keys_[i], rankOf(chats_[i]));
  sorted_ = true;
  for (qsizetype i = 1; sorted_ && i < chats_.size(); ++i)
    sorted_ = !goesFirst(placeAt(i), placeAt(i - 1));
  forgetChanges();
}

void OrderedChatList::clear() {
  chats_.clear();
  keys_.clear();
  ranks_.clear();
  sorted_ = true;
  forgetChanges();
}

void OrderedChatList::noteChanged(const QString &key) {
  revision_ = freshRevision();
  changes_.append({revision_, key});
  // The older half goes once the list remembers twice what it must.
  const qsizetype keep = std::max(remembered, chats_.size());
  if (changes_.size() > 2 * keep) {
    const qsizetype dropped = changes_.size() - keep;
    knownSince_ = changes_[dropped - 1].first;
    changes_.remove(0, dropped);
  }
}

void OrderedChatList::forgetChanges() {
  revision_ = freshRevision();
  knownSince_ = revision_;
  changes_.clear();
}

std::optional<QStringList> OrderedChatList::changedSince(quint64 revision) const {
  if (revision < knownSince_ || revision > revision_)
    return std::nullopt;
  // The changes are in the order of their revisions: the ones after `revision` are at the end.
  const auto first = std::upper_bound(
      changes_.cbegin(), changes_.cend(), revision,
      [](quint64 seen, const std::pair<quint64, QString> &change) { return seen < change.first; });
  QSet<QString> seen;
  QStringList keys;
  for (auto it = first; it != changes_.cend(); ++it)
    if (!seen.contains(it->second)) {
      seen.insert(it->second);
      keys.append(it->second);
    }
  return keys;
}
