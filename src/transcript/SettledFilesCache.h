#pragma once

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>
#include <array>
#include <functional>
#include <optional>

// What the files a value was made of say of themselves, and whether they still say it. A file
// counts as unchanged while what the system says of it (what the path leads to, its size, its
// times) is the same. A file written within the last moments may change again without its
// modification time moving, so a value is worth keeping only once every file it read is older
// than that.
namespace SettledFiles {

// What the system says of the file at a path, links followed and not; none when nothing is
// there.
struct Identity {
  QString path;
  std::optional<std::array<qint64, 6>> stat;
  bool operator==(const Identity &) const = default;
};
Identity identity(const QString &path);

// The files a making read or looked for, added as it goes.
using Record = QList<Identity>;

// Whether every file of the record still says what it said.
bool unchanged(const Record &files);
// Whether every file of the record, read from startedMs (since the epoch) on, was last changed
// long enough before that for its times to tell a later change.
bool settled(const Record &files, qint64 startedMs);

// A file modified less long ago than this may change again within the same tick of its file
// system's clock (a second or two on some).
inline constexpr qint64 settledMs = 2000;

} // namespace SettledFiles

// Values made of a message style's files (its flattened sheets, its templates read and weighed),
// kept while none of the files read for them changed: an installed style writes a page at every
// chat switch and every update, and its files rarely change. At most capacity entries, the least
// recently used going first. Any thread.
template <typename Value> class SettledFilesCache {
public:
  explicit SettledFilesCache(int capacity) : capacity_(capacity) {}

  // The value for key: the kept one when its files are unchanged, else make's, which adds the
  // files it looks at to the record it is given.
  Value value(const QString &key, const std::function<Value(SettledFiles::Record &)> &make) {
    {
      QMutexLocker lock(&mutex_);
      for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (entries_[i].key != key)
          continue;
        Entry entry = entries_.takeAt(i);
        lock.unlock();
        if (!SettledFiles::unchanged(entry.files))
          break;
        const Value kept = entry.value;
        lock.relock();
        entries_.removeIf([&key](const Entry &other) { return other.key == key; });
        entries_.append(std::move(entry));
        return kept;
      }
    }
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    SettledFiles::Record files;
    const Value made = make(files);
    if (!SettledFiles::settled(files, started))
      return made;
    QMutexLocker lock(&mutex_);
    entries_.removeIf([&key](const Entry &entry) { return entry.key == key; });
    if (entries_.size() >= capacity_)
      entries_.removeFirst();
    entries_.append({key, made, std::move(files)});
    return made;
  }

private:
  struct Entry {
    QString key;
    Value value;
    SettledFiles::Record files;
  };
  const int capacity_;
  QMutex mutex_;
  // The most recently used last.
  QList<Entry> entries_;
};
