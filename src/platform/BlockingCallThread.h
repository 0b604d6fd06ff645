#pragma once

#include <functional>
#include <memory>

// A thread of its own for calls that may block for as long as another process pleases (a
// GStreamer pipeline or an event sound talking to an audio server that stopped answering).
// Calls run one after another in the order they were posted. The thread is never joined:
// dropping the last handle lets it run what was posted and end; a call that never returns keeps
// only that thread, never the caller or the process's exit.
class BlockingCallThread {
public:
  BlockingCallThread();
  // Posted calls still run; the thread ends after the last one.
  ~BlockingCallThread();
  BlockingCallThread(const BlockingCallThread &) = delete;
  BlockingCallThread &operator=(const BlockingCallThread &) = delete;

  void post(std::function<void()> call);

private:
  struct Queue;
  std::shared_ptr<Queue> queue_;
};
