#pragma once

#include "platform/SecretStore.h"

#include <deque>
#include <functional>
#include <memory>

// The keyring changes of one owner, handed to the keyring one after the other in the order they
// were asked for: each starts once the one before has been answered, so that they land in that
// order (a write and a removal of one item never overtake each other). Destroying the queue
// drops the answer of the change under way and never starts the rest.
class SecretWriteQueue {
public:
  // Starts one change and returns its call (none when whoever makes the call keeps it); the
  // change's answer must call answered() first.
  using Start = std::function<std::unique_ptr<SecretStore::PendingCall>()>;

  // busyChanged is told whenever isBusy() changes.
  explicit SecretWriteQueue(std::function<void()> busyChanged);

  // A change is with the keyring or waits for its turn.
  bool isBusy() const { return running_ || !waiting_.empty(); }
  void add(Start start);
  // The change under way has been answered: the next one starts.
  void answered();

private:
  void startNext();

  std::function<void()> busyChanged_;
  bool running_ = false;
  std::unique_ptr<SecretStore::PendingCall> current_;
  std::deque<Start> waiting_;
};
