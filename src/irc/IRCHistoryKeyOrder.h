#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <utility>

// Keys, each with a value, in the order QJsonObject gives its members, kept as keys come and
// go. QJsonObject decides the order; it is asked rather than copied: the keys are held in one,
// and a key's place is where it lands there. A key added costs a binary search and moving the
// places after it, not ordering every key again; a large batch is ordered with the rest anew,
// which then costs less.
template <typename T> class IRCHistoryKeyOrder {
public:
  using Entry = std::pair<QString, T>;
  // A batch of more keys is ordered anew with the held ones, whatever their number: placing
  // each costs about what ordering all anew costs once some hundreds of keys are added.
  static constexpr qsizetype largestPlacedBatch = 256;

  // Keys not held yet, each with its value.
  void add(QList<Entry> entries) {
    if (entries.size() > largestPlacedBatch) {
      entries.reserve(size() + entries.size());
      const QStringList held = keys_.keys();
      for (qsizetype i = 0; i < held.size(); ++i)
        entries.append(Entry(held[i], values_[i]));
      clear();
      // Given sorted the way QJsonObject mostly sorts them, they are appended rather than
      // inserted: asking costs no more than sorting.
      std::sort(entries.begin(), entries.end(),
                [](const Entry &a, const Entry &b) { return a.first < b.first; });
    }
    for (const Entry &entry : std::as_const(entries))
      place(entry.first, entry.second);
  }
  // Whether the key was held.
  bool remove(const QString &key) {
    const auto found = keys_.find(key);
    if (found == keys_.end())
      return false;
    values_.removeAt(found - keys_.begin());
    keys_.erase(found);
    return true;
  }
  void clear() {
    keys_ = QJsonObject();
    values_.clear();
  }
  qsizetype size() const { return values_.size(); }
  // The values in their keys' order.
  const QList<T> &values() const { return values_; }
  QStringList keys() const { return keys_.keys(); }

private:
  void place(const QString &key, const T &value) {
    const qsizetype held = keys_.size();
    const auto at = keys_.insert(key, QJsonValue(QJsonValue::Null));
    const qsizetype index = at - keys_.begin();
    if (keys_.size() > held)
      values_.insert(index, value);
    else
      values_[index] = value;
  }

  QJsonObject keys_;
  QList<T> values_; // values_[i] belongs to the i-th key of keys_
};
