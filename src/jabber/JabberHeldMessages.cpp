/*
 * Messages move from held_, one queue per address, to ready_, the single queue of the address last
 * released, and from there to handle_. release() fills ready_ and queues turn(), which drains it
 * in time slices, while handOnNow() drains it in one go. releasing_ keeps its address after ready_
 * empties, so it counts only while ready_ holds something.
 */
#include "jabber/JabberHeldMessages.h"

#include <QElapsedTimer>
#include <QMetaObject>

JabberHeldMessages::JabberHeldMessages(std::function<bool(const QString &)> chatsAreFor,
                                       Handler handle, QObject *parent)
    : QObject(parent), chatsAreFor_(std::move(chatsAreFor)), handle_(std::move(handle)) {}

void JabberHeldMessages::afterEnd(const QString &address, const XmlElement &message) {
  if (releasing_ == address && !ready_.empty()) {
    ready_.push_back(message);
    return;
  }
  // Chats can be back before release() is called; a message arriving then still queues behind the
  // held ones.
  if (chatsAreFor_(address) && !held_.contains(address)) {
    handle_(message);
    return;
  }
  held_[address].push_back(message);
}

void JabberHeldMessages::live(const QString &address, const XmlElement &message) {
  if (releasing_ == address && !ready_.empty())
    ready_.push_back(message);
  else
    handle_(message);
}

void JabberHeldMessages::release(const QString &address) {
  // Must precede the lookup, as it can put messages back into held_ under this very address.
  keepBackIfGone();
  const auto found = held_.find(address);
  if (found == held_.end())
    return;
  if (releasing_ != address && !ready_.empty()) {
    // Another address's were still going: they wait for it again.
    std::deque<XmlElement> &earlier = held_[*releasing_];
    earlier.insert(earlier.begin(), ready_.begin(), ready_.end());
    ready_.clear();
  }
  releasing_ = address;
  std::deque<XmlElement> &waiting = held_[address];
  ready_.insert(ready_.end(), waiting.begin(), waiting.end());
  held_.remove(address);
  scheduleTurn();
}

void JabberHeldMessages::handOnNow() {
  if (!keepBackIfGone())
    handOn(std::nullopt);
}

void JabberHeldMessages::scheduleTurn() {
  if (std::exchange(turnDue_, true))
    return;
  QMetaObject::invokeMethod(this, &JabberHeldMessages::turn, Qt::QueuedConnection);
}

void JabberHeldMessages::turn() {
  // Cleared before handlers run, so a release() made from one can queue another turn.
  turnDue_ = false;
  if (keepBackIfGone())
    return;
  handOn(kTurn);
  if (!ready_.empty())
    scheduleTurn();
}

void JabberHeldMessages::handOn(std::optional<std::chrono::milliseconds> within) {
  QElapsedTimer spent;
  spent.start();
  while (!ready_.empty() && (!within || spent.elapsed() < within->count())) {
    // Taken off the queue first, so a handler calling handOnNow() cannot hand the same message on
    // twice.
    const XmlElement message = std::move(ready_.front());
    ready_.pop_front();
    handle_(message);
  }
}

bool JabberHeldMessages::keepBackIfGone() {
  if (ready_.empty() || !releasing_ || chatsAreFor_(*releasing_))
    return false;
  std::deque<XmlElement> &again = held_[*releasing_];
  again.insert(again.begin(), ready_.begin(), ready_.end());
  ready_.clear();
  return true;
}
