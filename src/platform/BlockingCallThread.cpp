#include "platform/BlockingCallThread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct BlockingCallThread::Queue {
  std::mutex mutex;
  std::condition_variable posted;
  std::deque<std::function<void()>> calls;
  bool closed = false;

  void run() {
    for (;;) {
      std::function<void()> call;
      {
        std::unique_lock lock(mutex);
        posted.wait(lock, [this] { return closed || !calls.empty(); });
        if (calls.empty())
          return;
        call = std::move(calls.front());
        calls.pop_front();
      }
      call();
    }
  }
};

BlockingCallThread::BlockingCallThread() : queue_(std::make_shared<Queue>()) {
  std::thread([queue = queue_] { queue->run(); }).detach();
}

BlockingCallThread::~BlockingCallThread() {
  {
    const std::lock_guard lock(queue_->mutex);
    queue_->closed = true;
  }
  queue_->posted.notify_one();
}

void BlockingCallThread::post(std::function<void()> call) {
  {
    const std::lock_guard lock(queue_->mutex);
    queue_->calls.push_back(std::move(call));
  }
  queue_->posted.notify_one();
}
