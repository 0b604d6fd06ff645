#pragma once

#include "platform/PreferenceDataFiles.h"

#include <QHash>
#include <QString>
#include <any>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Large data values read and decoded on threads of their own before anyone asks for them, so
// that a caller who would read and decode one on the event loop (a chat history, loaded as its
// account connects) finds it decoded. A decoded value counts only while its key still holds the
// bytes that were read; one nobody will take is let go. The threads end before the store goes.
class PreferenceDataPrefetch {
public:
  // Turns a value's bytes into what its reader keeps, or nothing when they do not decode: the
  // reader then reads and decodes them itself, and deals with the failure.
  using Decode = std::function<std::optional<std::any>(const QByteArray &)>;

  explicit PreferenceDataPrefetch(const PreferenceDataFiles &files) : files_(files) {}
  ~PreferenceDataPrefetch();
  PreferenceDataPrefetch(const PreferenceDataPrefetch &) = delete;
  PreferenceDataPrefetch &operator=(const PreferenceDataPrefetch &) = delete;

  // Reads and decodes the value of key on a thread of its own. Nothing starts when the value is
  // in memory (a small one, or one just written) or is already being decoded.
  void start(const QString &key, Decode decode);
  // The decoded value of key, once: when one was started and the key still holds the bytes it
  // read. Waits for a decode still under way, which the caller would otherwise do itself, now.
  std::optional<std::any> take(const QString &key);
  // Lets go of the values not taken whose keys begin with prefix: nobody will ask for them.
  void drop(const QString &prefix);

private:
  struct Slot {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool wanted = true;
    std::optional<std::any> value;
  };
  struct Pending {
    quint64 revision = 0;
    std::shared_ptr<Slot> slot;
  };
  static void letGo(Slot &slot);

  const PreferenceDataFiles &files_;
  QHash<QString, Pending> pending_;
  std::vector<std::thread> threads_;
};
