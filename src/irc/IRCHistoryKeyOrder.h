#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

// Keys, each with a value, in the order QJsonObject gives its members, kept as keys come and
// go. QJsonObject decides the order; it is asked rather than copied: the keys are held in one,
// and a key's place is where it lands there. A key added costs a binary search and moving the
// places after it, not ordering every key again; a large batch is ordered with the rest anew,
// which then costs less.
//
// Keys can also be given to be placed later, a part at a time (placeSome()), so that no one
// event-loop turn orders thousands of keys: a large batch is then ordered anew with the held
// keys into a new order, which replaces the held one once every key has its place. Until then
// values() still gives the held order, without the waiting keys.
template <typename T> class IRCHistoryKeyOrder {
public:
  using Entry = std::pair<QString, T>;
  // A batch of more keys is ordered anew with the held ones, whatever their number: placing
  // each costs about what ordering all anew costs once some hundreds of keys are added.
  static constexpr qsizetype largestPlacedBatch = 256;

  // Keys not held yet, each with its value, placed now (after every key still waiting).
  void add(QList<Entry> entries) {
    finish();
    if (entries.size() > largestPlacedBatch) {
      entries.reserve(size() + entries.size());
      const QStringList held = keys_.keys();
      for (qsizetype i = 0; i < held.size(); ++i)
        entries.append(Entry(held[i], values_[i]));
      clear();
      sortByKey(entries);
    }
    for (const Entry &entry : std::as_const(entries))
      place(keys_, values_, entry);
  }
  // Keys not held yet, to be placed by placeSome() (or at once by add() or finish()).
  void addLater(const QList<Entry> &entries) { waiting_ += entries; }
  // Whether keys wait for their places.
  bool placing() const { return !waiting_.isEmpty() || rebuild_.has_value(); }
  // Places up to `count` of the waiting keys; whether any still wait. A batch larger than
  // largestPlacedBatch is first ordered with the held keys (that call does no more), then
  // placed into a new order over later calls.
  bool placeSome(qsizetype count) {
    if (!rebuild_) {
      if (waiting_.size() > largestPlacedBatch) {
        Rebuild rebuild;
        rebuild.entries = std::exchange(waiting_, {});
        rebuild.entries.reserve(size() + rebuild.entries.size());
        const QStringList held = keys_.keys();
        for (qsizetype i = 0; i < held.size(); ++i)
          rebuild.entries.append(Entry(held[i], values_[i]));
        sortByKey(rebuild.entries);
        rebuild_ = std::move(rebuild);
        return true;
      }
      const qsizetype placed = std::min(count, waiting_.size());
      for (qsizetype i = 0; i < placed; ++i)
        place(keys_, values_, waiting_[i]);
      waiting_.remove(0, placed);
      return placing();
    }
    Rebuild &rebuild = *rebuild_;
    const qsizetype end = rebuild.next + std::min(count, rebuild.entries.size() - rebuild.next);
    for (; rebuild.next < end; ++rebuild.next) {
      const Entry &entry = rebuild.entries[rebuild.next];
      if (!rebuild.gone.remove(entry.first))
        place(rebuild.keys, rebuild.values, entry);
    }
    if (rebuild.next < rebuild.entries.size())
      return true;
    keys_ = std::move(rebuild.keys);
    values_ = std::move(rebuild.values);
    rebuild_.reset();
    return placing();
  }
  // Places every waiting key now.
  void finish() {
    while (placeSome(std::numeric_limits<qsizetype>::max())) {
    }
  }
  // Whether the key was held (placed or waiting).
  bool remove(const QString &key) {
    bool held = erase(keys_, values_, key);
    for (qsizetype i = 0; i < waiting_.size(); ++i)
      if (waiting_[i].first == key) {
        waiting_.removeAt(i);
        held = true;
        break;
      }
    if (!rebuild_)
      return held;
    if (erase(rebuild_->keys, rebuild_->values, key))
      return true;
    // Not placed in the new order yet: kept from being placed there.
    for (qsizetype i = rebuild_->next; i < rebuild_->entries.size(); ++i)
      if (rebuild_->entries[i].first == key) {
        rebuild_->gone.insert(key);
        return true;
      }
    return held;
  }
  void clear() {
    keys_ = QJsonObject();
    values_.clear();
    waiting_.clear();
    rebuild_.reset();
  }
  // The keys placed.
  qsizetype size() const { return values_.size(); }
  // The values in their keys' order, of the keys placed (all of them after finish()).
  const QList<T> &values() const { return values_; }
  QStringList keys() const { return keys_.keys(); }

private:
  // A new order being made of the held keys and a large batch, sorted the way QJsonObject
  // mostly sorts them, so that they are appended rather than inserted: asking costs no more
  // than sorting.
  struct Rebuild {
    QList<Entry> entries;
    qsizetype next = 0; // the first entry not placed yet
    QJsonObject keys;
    QList<T> values;
    QSet<QString> gone; // removed before their place was made
  };

  static void sortByKey(QList<Entry> &entries) {
    std::sort(entries.begin(), entries.end(),
              [](const Entry &a, const Entry &b) { return a.first < b.first; });
  }
  static void place(QJsonObject &keys, QList<T> &values, const Entry &entry) {
    const qsizetype held = keys.size();
    const auto at = keys.insert(entry.first, QJsonValue(QJsonValue::Null));
    const qsizetype index = at - keys.begin();
    if (keys.size() > held)
      values.insert(index, entry.second);
    else
      values[index] = entry.second;
  }
  static bool erase(QJsonObject &keys, QList<T> &values, const QString &key) {
    const auto found = keys.find(key);
    if (found == keys.end())
      return false;
    values.removeAt(found - keys.begin());
    keys.erase(found);
    return true;
  }

  QJsonObject keys_;
  QList<T> values_; // values_[i] belongs to the i-th key of keys_
  QList<Entry> waiting_;
  std::optional<Rebuild> rebuild_;
};
