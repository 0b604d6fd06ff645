#include "transcript/RenderProcessMemoryCap.h"

#include "transcript/RenderProcessUse.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A handle of the process pid, -1 where it is gone.
int memoryCapOpenProcess(qint64 pid) {
  return pid > 0 ? int(::syscall(SYS_pidfd_open, pid_t(pid), 0)) : -1;
}

void memoryCapClose(int &fd) {
  if (fd >= 0)
    ::close(fd);
  fd = -1;
}

} // namespace

RenderProcessMemoryCap::RenderProcessMemoryCap(qint64 budgetBytes, int slowestReadMs,
                                               std::function<void(qint64 pid)> ended)
    : budgetBytes_(budgetBytes), slowestReadMs_(std::max(readMinMs, slowestReadMs)),
      ended_(std::move(ended)), thread_([this](std::stop_token stop) { run(stop); }) {}

RenderProcessMemoryCap::~RenderProcessMemoryCap() {
  thread_.request_stop();
  thread_.join();
  memoryCapClose(pidfd_);
}

void RenderProcessMemoryCap::hold(qint64 pid) {
  {
    const std::lock_guard lock(mutex_);
    if (pid == pid_)
      return;
    pid_ = std::max<qint64>(0, pid);
    memoryCapClose(pidfd_);
    pidfd_ = memoryCapOpenProcess(pid_);
    ++generation_;
  }
  changed_.notify_all();
}

void RenderProcessMemoryCap::run(std::stop_token stop) {
  using Clock = std::chrono::steady_clock;
  std::unique_lock lock(mutex_);
  // The process read last, when, and what it held then.
  quint64 readGeneration = 0;
  std::optional<std::pair<Clock::time_point, qint64>> last;
  while (!stop.stop_requested()) {
    if (pid_ <= 0) {
      changed_.wait(lock, stop, [this] { return pid_ > 0; });
      continue;
    }
    const qint64 pid = pid_;
    const quint64 generation = generation_;
    // A handle of the cap's own for this read: hold() may close its own meanwhile.
    int pidfd = pidfd_ >= 0 ? ::dup(pidfd_) : -1;
    if (generation != readGeneration) {
      readGeneration = generation;
      last.reset();
    }
    lock.unlock();
    const std::optional<qint64> bytes = RenderProcessUse::privateBytesOf(pid);
    const Clock::time_point now = Clock::now();
    int nextMs = slowestReadMs_;
    const bool over = pidfd >= 0 && bytes && *bytes > budgetBytes_;
    if (over) {
      // The handle's process, or none where it ended: what was read of its id may be another's.
      if (::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0)
        ended_(pid);
    } else if (bytes) {
      qint64 grownPerMs = growthMaxBytesPerMs;
      if (last) {
        const qint64 sinceMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - last->first).count();
        if (sinceMs > 0)
          grownPerMs = std::max(grownPerMs, (*bytes - last->second) / sinceMs);
      }
      nextMs =
          int(std::clamp<qint64>((budgetBytes_ - *bytes) / grownPerMs, readMinMs, slowestReadMs_));
      last = std::pair{now, *bytes};
    }
    memoryCapClose(pidfd);
    lock.lock();
    if (over || !bytes || pidfd_ < 0) {
      // Killed, or gone: nothing more to read of it until another is given.
      if (generation_ == generation)
        pid_ = 0;
      continue;
    }
    changed_.wait_for(lock, stop, std::chrono::milliseconds(nextMs),
                      [this, generation] { return generation_ != generation; });
  }
}
