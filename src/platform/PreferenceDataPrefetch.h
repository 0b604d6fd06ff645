#pragma once

#include "platform/PreferenceDataFiles.h"

#include <QHash>
#include <QString>
#include <QThreadPool>
#include <any>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Large data values read and decoded on threads of their own before anyone asks for them, so
// that a caller who would read and decode one on the event loop (a chat history, loaded as its
// account connects) finds it decoded. A decoded value counts only while its key still holds the
// bytes that were read; one nobody will take is let go. A few threads take the values in the
// order they were started; the threads end before the store goes.
class PreferenceDataPrefetch {
public:
  // Turns a value's bytes into what its reader keeps, or nothing when they do not decode: the
  // reader then reads and decodes them itself, and deals with the failure.
  using Decode = std::function<std::optional<std::any>(const QByteArray &)>;

  explicit PreferenceDataPrefetch(const PreferenceDataFiles &files);
  ~PreferenceDataPrefetch();
  PreferenceDataPrefetch(const PreferenceDataPrefetch &) = delete;
  PreferenceDataPrefetch &operator=(const PreferenceDataPrefetch &) = delete;

  // Reads and decodes the value of key beside the caller. Nothing starts when the value's bytes
  // are in memory (read or written since the store opened) or it is already started.
  void start(const QString &key, Decode decode);
  // The decoded value of key, once: when one was started and the key still holds the bytes it
  // read. Waits for a decode under way, which the caller would otherwise do itself, now; one no
  // thread has begun yet is left to the caller.
  std::optional<std::any> take(const QString &key);
  // Lets go of the values not taken whose keys begin with prefix: nobody will ask for them.
  void drop(const QString &prefix);

  // At most this many values are read and decoded at once (their documents are in memory
  // together).
  static int threadCount();

private:
  struct Job {
    PreferenceDataFiles::FileRead bytes;
    Decode decode;
    bool begun = false;
    bool done = false;
    bool wanted = true; // a job nobody wants any more is skipped, or its value dropped
    std::optional<std::any> value;
  };
  struct Pending {
    quint64 revision = 0;
    std::shared_ptr<Job> job;
  };
  void run(Job &job);
  // Forgets the job's value; called with the lock held, the value is freed after it.
  static std::optional<std::any> unwanted(Job &job);

  const PreferenceDataFiles &files_;
  QHash<QString, Pending> pending_; // the event loop's
  std::mutex mutex_;                // for the jobs, shared with the pool's threads
  std::condition_variable finished_;
  // Last: it waits for its threads before the jobs go.
  QThreadPool pool_;
};
