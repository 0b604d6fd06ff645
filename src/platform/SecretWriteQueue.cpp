#include "platform/SecretWriteQueue.h"

SecretWriteQueue::SecretWriteQueue(std::function<void()> busyChanged)
    : busyChanged_(std::move(busyChanged)) {}

void SecretWriteQueue::add(Start start) {
  const bool wasBusy = isBusy();
  waiting_.push_back(std::move(start));
  startNext();
  if (!wasBusy)
    busyChanged_();
}

void SecretWriteQueue::answered() {
  // The answer runs inside the call being let go: its state lives until the answer returns.
  running_ = false;
  current_.reset();
  startNext();
  if (!isBusy())
    busyChanged_();
}

void SecretWriteQueue::startNext() {
  if (running_ || waiting_.empty())
    return;
  const Start start = std::move(waiting_.front());
  waiting_.pop_front();
  running_ = true;
  current_ = start();
}
