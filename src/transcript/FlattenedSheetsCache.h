#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <array>
#include <functional>
#include <optional>

// What a style's sheets flattened to, kept while none of the files read for it changed: an
// installed style writes a page at every chat switch and every update, and its sheets, up to
// megabytes with hundreds of imports, rarely change. A file counts as unchanged while what the
// system says of it (what the path leads to, its size, its times) is the same. A file written
// within the last moments may change again without its modification time moving, so an entry is
// kept only once every file it read is older than that. Any thread.
class FlattenedSheetsCache {
public:
  // What the system says of the file at a path, links followed and not; none when nothing is
  // there.
  struct Identity {
    QString path;
    std::optional<std::array<qint64, 6>> stat;
    bool operator==(const Identity &) const = default;
  };
  static Identity identity(const QString &path);

  // The files a flattening read or looked for, added as it goes.
  using Record = QList<Identity>;
  // The text for key: the kept one when its files are unchanged, else flatten's, which adds the
  // files it looks at to the record it is given.
  QString text(const QString &key, const std::function<QString(Record &)> &flatten);

  static FlattenedSheetsCache &shared();

  // Entries kept: a style's block and a few sheets its pages ask for, a few styles over.
  static constexpr int capacity = 8;
  // A file modified less long ago than this may change again within the same tick of its
  // file system's clock (a second or two on some).
  static constexpr qint64 settledMs = 2000;

private:
  struct Entry {
    QString key;
    QString text;
    Record files;
  };
  QMutex mutex_;
  // The most recently used last.
  QList<Entry> entries_;
};
