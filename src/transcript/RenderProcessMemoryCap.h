#pragma once

#include <QtGlobal>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Keeps one process's own memory (RenderProcessUse::privateBytes) within a budget, read from a
// thread of its own: a page grows its process as fast as the kernel hands it pages (about 3 GB a
// second), in steps of hundreds of megabytes within one of its tasks, whatever the app's main
// thread is busy with meanwhile (on a loaded machine, or drawing with OpenGL, for hundreds of
// milliseconds). The process is read again before it could reach its budget at the fastest it
// grows, or at the pace it grows when faster, and at least every slowestReadMs; past its budget
// it is killed there and then, and ended is called (on the cap's thread) with its id. A process
// is read until it is killed or another is given. It is killed by a handle taken as it is given
// (a pidfd), never by its id alone: a process that ended meanwhile, its id given to another
// program, is never the one killed.
class RenderProcessMemoryCap {
public:
  // The fastest a process's own memory grows, by the kernel's page faults, and how often at
  // most it is read: a process is killed within about 30 MB over its budget.
  static constexpr qint64 growthMaxBytesPerMs = 3LL * 1024 * 1024;
  static constexpr int readMinMs = 10;

  RenderProcessMemoryCap(qint64 budgetBytes, int slowestReadMs,
                         std::function<void(qint64 pid)> ended);
  ~RenderProcessMemoryCap();
  RenderProcessMemoryCap(const RenderProcessMemoryCap &) = delete;
  RenderProcessMemoryCap &operator=(const RenderProcessMemoryCap &) = delete;

  // The process held to the budget from now on; none (0) leaves every process alone.
  void hold(qint64 pid);

private:
  void run(std::stop_token stop);

  const qint64 budgetBytes_;
  const int slowestReadMs_;
  const std::function<void(qint64)> ended_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  qint64 pid_ = 0;
  // The process's handle, -1 where there is none (it had ended as it was given).
  int pidfd_ = -1;
  // Bumped with every hold(): a wait for the process held before ends at once.
  quint64 generation_ = 0;
  std::jthread thread_;
};
