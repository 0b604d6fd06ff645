#pragma once

#include <optional>

#include <QtGlobal>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

namespace testsupport {

// What turns of this thread's event loop cost the thread itself, in milliseconds, apart from
// the time it waited for a processor (other work shares the machine, and a starved machine
// makes every turn long by the clock):
// - work: processor time the thread spent;
// - blocked: time it neither ran nor waited for a processor, but waited for something (a reply
//   from another process, a lock, the disk).
struct TurnCost {
  qint64 workMs = 0;
  qint64 blockedMs = 0;

  // Each figure the larger of the two.
  TurnCost &include(const TurnCost &other);
  std::string text() const;
};

// This thread's processor time so far, in nanoseconds, less the time a hypervisor took the
// processor away from it: a virtual machine's kernel counts such time as the thread's own, and
// on a host with more work than processors it comes in spans of a hundred milliseconds and more.
// What the hypervisor took from a processor is credited against what the thread ran on that
// processor since the previous call on this thread, so time is best measured between calls made
// often (a turn of the event loop apart, as the functions below do).
qint64 threadWorkNs();

// The processor time another process (all its threads) has run so far, in milliseconds; -1
// once it is gone. What a starting server has done, however long a busy machine kept it waiting.
qint64 processWorkMs(pid_t pid);

// A process's state as the kernel gives it ('R' running, 'T' stopped, 'Z' dead and not yet
// reaped, ...); none once it is gone.
std::optional<char> processState(qint64 pid);

// The most main-thread work a turn may take while the tests' audio server is stopped.
constexpr qint64 longestTurnWorkMs = 50;
// The longest a turn may wait for something else: far above a starved machine's window server
// or disk, far below the span a stopped server is held (StoppedServer), so a turn that waits
// for the stopped server stands out.
constexpr qint64 longestTurnBlockedMs = 2000;

// Whether the cost stays within both bounds above.
bool withinTurnBounds(const TurnCost &cost);

// The cost of one call on this thread.
TurnCost costOf(const std::function<void()> &call);

// Turns the event loop until done holds or the time is up and returns the most any turn cost.
// The turn in which done came to hold is counted apart (lastTurn): it is the one that shows
// what was waited for.
TurnCost longestTurnUntil(const std::function<bool()> &done, int timeoutMs,
                          TurnCost *lastTurn = nullptr);

// A process stopped (SIGSTOP: it keeps its sockets, accepts and never answers) as a hung audio
// server is, and continued when this goes away or at the latest after heldMs, from a thread of
// its own: a test whose main thread waits for the server comes back and fails, never hangs.
class StoppedServer {
public:
  static constexpr int heldMs = 60000;
  explicit StoppedServer(qint64 processId);
  ~StoppedServer();
  StoppedServer(const StoppedServer &) = delete;
  StoppedServer &operator=(const StoppedServer &) = delete;
  bool stopped() const { return stopped_; }

private:
  struct Watch;
  pid_t pid_;
  bool stopped_ = false;
  std::unique_ptr<Watch> watch_;
};

} // namespace testsupport
