#pragma once

#include "platform/PreferenceDataWriter.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// The data values of the preferences (chat histories and their companions, megabytes each),
// kept out of the INI file so that neither is rewritten for a change of the other: one file
// per key in a folder of their own, each replaced atomically and only when its bytes change.
// Their files are written on a thread of their own. A value stays in memory until its file
// holds it; after that only a small one does (up to heldValueBytes), and a large one is read
// from its file when asked for: the rooms that use large values (the histories) read them once
// and keep them decoded, so their bytes would only be held twice. A large value whose bytes
// are no longer in memory counts as changed by any write of the same size; its file is then
// left as it is when it already holds the bytes written.
//
// A key is arbitrary text; its file name is the key's UTF-8 with every byte outside a small
// safe set written as "%XX", a leading "." included, followed by ".value". No key can name a
// file outside the folder. A key whose name would be too long for a file name has no file; the
// caller keeps it elsewhere.
class PreferenceDataFiles {
public:
  // A value up to this size stays in memory once read or written.
  static constexpr qsizetype heldValueBytes = 256 * 1024;

  // `settled` is called on the writer's thread whenever a write failed (see takeFailures) or
  // a file took its value (see releaseWritten).
  explicit PreferenceDataFiles(QString folder, std::function<void()> settled = {});

  static std::optional<QString> fileNameForKey(const QString &key);
  static std::optional<QString> keyForFileName(const QString &fileName);

  const QString &folder() const { return folder_; }
  bool contains(const QString &key) const;
  // From memory, or else from its file (kept in memory afterwards only when small).
  std::optional<QByteArray> value(const QString &key) const;
  // A number for the value key holds: equal numbers, equal bytes (a copy keeps the number);
  // 0 when the key holds nothing.
  quint64 revision(const QString &key) const;

  // A value whose bytes only a file holds, for reading on another thread (see
  // PreferenceDataPrefetch): which bytes the key holds and where they may lie.
  struct FileRead {
    QString key;
    quint64 revision = 0;
    QString source; // another key whose file may hold them (a copy not yet made)
  };
  // Nothing when the key holds no value or its bytes are in memory.
  std::optional<FileRead> fileRead(const QString &key) const;
  // On any thread, while the store exists: the bytes, or nothing when no file holds them any
  // more (the key was written meanwhile) or they cannot be read.
  std::optional<QByteArray> read(const FileRead &bytes) const;
  QStringList keys() const;

  // Holds the pieces, joined, as the key's value from now on, and queues its file's write
  // (see PreferenceDataWriter: a failure is reported later, through takeFailures). When
  // `after` is given, the file is written only once after's value has reached the disk.
  // False, changing nothing, only for a key that can have no file. Queues nothing when the
  // key already holds exactly these bytes and its file was not reported as failed.
  bool setValue(const QString &key, const DataPieces &pieces, const QString &after = {});
  // Stores under `to` the bytes `from` holds. The file of `from` is linked under the name of
  // `to` rather than written again when it holds those bytes: each file is only ever
  // replaced, never changed in place, so the two stay independent. Bytes no longer in memory
  // are not read for this: the file that holds them is linked or copied. False, changing
  // nothing, when `from` holds nothing or `to` can have no file.
  bool copy(const QString &from, const QString &to);
  void remove(const QString &key);
  // Lets go of the bytes of large values whose files now hold them.
  void releaseWritten();

  // Blocks until every queued write is done; the failures since they were last taken.
  QList<PreferenceDataWriter::Failure> waitForWrites();
  QList<PreferenceDataWriter::Failure> takeFailures();
  // The bytes the files took so far (see PreferenceDataWriter::bytesWritten).
  qint64 bytesWritten() const { return writer_->bytesWritten(); }

private:
  struct Entry {
    std::optional<DataPieces> pieces; // absent while only a file holds them
    quint64 revision = 0;
    qsizetype size = -1; // of the joined pieces; -1 while unknown
    QString source;      // another key whose file may hold the bytes (a copy not yet made)
  };
  QString pathFor(const QString &fileName) const;
  // The key's entry with its bytes in memory (read when small), or null when it holds none,
  // they cannot be read, or they are large and not in memory.
  Entry *loaded(const QString &key) const;
  static FileRead fileReadOf(const QString &key, const Entry &entry) {
    return {key, entry.revision, entry.source};
  }
  // The key whose file holds the bytes, or nothing when no file is known to.
  std::optional<QString> fileHolding(const FileRead &bytes) const;
  // Holds the entry under key and queues its file's write; `write` brings what is particular
  // to it (the key to follow, or the key to link from).
  void store(const QString &key, const Entry &entry, PreferenceDataWriter::Write write);
  QString pathForKey(const QString &key) const;
  void list() const;
  quint64 nextRevision() const { return ++lastRevision_; }
  // Keeps the failed keys in unwritten_.
  QList<PreferenceDataWriter::Failure> noted(QList<PreferenceDataWriter::Failure> failures);

  QString folder_;
  // Every stored key.
  mutable std::optional<QHash<QString, Entry>> entries_;
  mutable quint64 lastRevision_ = 0;
  // Keys whose file did not take their value: the same value is written again when given.
  QSet<QString> unwritten_;
  // Last: it finishes its writes before anything above goes.
  std::unique_ptr<PreferenceDataWriter> writer_;
};
