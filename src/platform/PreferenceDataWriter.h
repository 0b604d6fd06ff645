#pragma once

#include "platform/DataPieces.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// Writes the preferences' data files on a thread of its own, so that saving a history of
// megabytes never holds the window: the caller hands over the bytes (pieces that share their
// buffers with the caller's, joined only in the file) and goes on.
//
// Writes are taken in the order their keys were first queued. A key queued again before its
// file was written keeps its place and only its newest value is written. A value can name
// another key that must reach the disk first (a backup before the value it covers); when that
// write fails, this one fails too and the file keeps what it held. A value can also name a
// key whose file may already hold the same bytes (a copy): when it does, that file is linked
// instead of written again, or copied when no link can be made; a copy handed over without its
// bytes fails when that file no longer holds them. A file that already holds exactly the bytes
// of a write is left as it is.
//
// Every file is written beside its place and renamed over it, so a reader finds the old bytes
// or the new, never a part. Files are not synced to the disk: what was written survives the
// application's crash, which is what the rename guards against.
class PreferenceDataWriter {
public:
  struct Failure {
    QString key;
    QString reason; // for the logs
    friend bool operator==(const Failure &, const Failure &) = default;
  };

  struct Write {
    QString key;
    QString path;
    DataPieces pieces; // deflated ones are inflated as they are written
    quint64 content = 0; // equal numbers: equal bytes
    QString source;      // a key whose file may hold these bytes already
    QString sourcePath;
    QString after; // a key whose queued value is written first
  };

  // `settled` is called on the writer's thread after each failure is recorded, and after a
  // write reached the disk while none was waiting to be taken (see takeWritten).
  PreferenceDataWriter(QString folder, std::function<void()> settled);
  // Finishes every queued write first.
  ~PreferenceDataWriter();

  PreferenceDataWriter(const PreferenceDataWriter &) = delete;
  PreferenceDataWriter &operator=(const PreferenceDataWriter &) = delete;

  void write(Write write);
  void remove(const QString &key, const QString &path);
  // The file of key, found on the disk, holds the bytes numbered `content`.
  void noteOnDisk(const QString &key, quint64 content);
  // Whether the file of key holds the bytes numbered `content`, as far as this writer knows;
  // never while a job is changing that file.
  bool holds(const QString &key, quint64 content);
  // The keys whose file took a value since they were last taken, each with the number of the
  // last value it took.
  QHash<QString, quint64> takeWritten();

  // Blocks until every queued write is done; returns the failures not taken yet.
  QList<Failure> waitForWrites();
  QList<Failure> takeFailures();
  // The bytes written into files so far (links count nothing), for measuring.
  qint64 bytesWritten() const { return bytesWritten_.load(std::memory_order_relaxed); }

private:
  struct Job {
    bool remove = false;
    Write write;
  };
  void queue(const QString &key, Job job);
  void run();
  // Does one job with the lock released; false with *reason set when it failed.
  bool perform(const Job &job, quint64 sourceOnDisk, QString *reason) const;
  void finish(const QString &key, const Job &job, bool done, const QString &reason);

  QString folder_;
  std::function<void()> settled_;

  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable idle_;
  QList<QString> order_;
  QHash<QString, Job> pending_;
  QHash<QString, quint64> onDisk_; // what each file holds, as far as this writer knows
  QSet<QString> failedKeys_;       // whose last write failed
  QList<Failure> failures_;
  QHash<QString, quint64> written_; // not taken yet
  bool busy_ = false;
  bool stopping_ = false;
  mutable std::atomic<qint64> bytesWritten_ = 0;
  std::thread thread_;
};
