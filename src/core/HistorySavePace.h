#pragma once

#include "core/StartupHold.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

struct HistorySaveTiming {
  std::chrono::milliseconds interval{1000};
  std::chrono::milliseconds longestWait{10000};
  int burstBudget = 4;
};

// Decides when a history that changes on the main thread is saved, so that a burst of messages
// neither encodes nor writes the whole history at every event-loop turn:
// - a change after a quiet moment is saved at the end of its turn, as every change used to be;
// - while changes keep coming, at most one save per interval, and only while what the burst
//   saved so far stays within `burstBudget` times the history's size: a long burst saves ever
//   more rarely (never less often than once per `longestWait`), so that what it writes stays a
//   small multiple of the final history;
// - once the changes stop for an interval, the newest one is saved;
// - saveNow() saves a change still due at once (quitting, deleting a chat, another account);
// - a history just loaded is written back (so that it becomes the backup) an interval later,
//   and changes meanwhile wait for it: the start shows what was loaded before it writes it.
//   The hold delays the writing only: the owners encode the loaded history a slice per turn
//   meanwhile, and what each turn changed in that turn, so that the write-back finds it done;
// - while the app's start is held (StartupHold), a planned save waits until the hold ends.
class HistorySavePace : public QObject {
  Q_OBJECT
public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Timing = HistorySaveTiming;
  // `save` writes the history and returns the size of what it stored (0 when it stored nothing).
  explicit HistorySavePace(std::function<qsizetype()> save, Timing timing = {}, Clock clock = {},
                           QObject *parent = nullptr);

  // The history changed: a save becomes due, and is scheduled as above.
  void changed();
  // The history was loaded: writing it back is due, an interval from now; until then no save
  // runs but the one saveNow() asks for.
  void loaded();
  // Saves a change still due now.
  void saveNow();
  // While `busy` answers true (its owner is still encoding in slices what a save would then
  // encode in one turn), a save the pace planned waits, looking again every busyRetry, for at
  // most longestWait. saveNow() never waits.
  void setBusy(std::function<bool()> busy) { busy_ = std::move(busy); }
  static constexpr std::chrono::milliseconds busyRetry{50};
  bool due() const { return due_; }
  // Whether the write-back of a history just loaded is still waiting (see loaded()).
  bool holding() const;
  // The wait set for the due save when it was last scheduled; nothing when none is due.
  std::optional<std::chrono::milliseconds> scheduledDelay() const;

private:
  using TimePoint = std::chrono::steady_clock::time_point;
  void schedule(TimePoint now);
  void savePlanned();

  std::function<qsizetype()> save_;
  std::function<bool()> busy_;
  std::optional<TimePoint> busySince_; // when a planned save first found its owner busy
  Timing timing_;
  Clock clock_;
  QTimer timer_;
  bool due_ = false;
  StartupHoldWait startWait_; // a planned save waits for the start's hold to end
  std::optional<TimePoint> lastChange_;
  std::optional<TimePoint> lastSave_;
  std::optional<TimePoint> heldUntil_; // set by loaded(), until its write-back runs
  qsizetype lastSize_ = 0;             // of the last save
  qsizetype burstSaved_ = 0;           // what the saves of the burst under way stored, in bytes
  bool burstHasSaved_ = false;
  std::chrono::milliseconds delay_{0};
};
