#include "xmpp/XmppStanzaInbox.h"

#include <QElapsedTimer>
#include <QPointer>
#include <utility>

namespace {

// What an element costs beside its characters: the element, its lists and their headers.
constexpr qint64 kInboxElementOverhead = 160;

} // namespace

XmppStanzaInbox::XmppStanzaInbox(Receiver receiver, QObject *parent)
    : QObject(parent), receiver_(std::move(receiver)) {
  turn_.setSingleShot(true);
  turn_.setInterval(0);
  connect(&turn_, &QTimer::timeout, this, &XmppStanzaInbox::handOnScheduled);
}

qint64 XmppStanzaInbox::weight(const XmlElement &stanza) {
  qint64 total =
      kInboxElementOverhead + 2 * (stanza.name.size() + stanza.ns.size() + stanza.text.size());
  for (const auto &attribute : stanza.attributes)
    total += 2 * (attribute.first.size() + attribute.second.size()) + kInboxElementOverhead / 4;
  for (const XmlElement &child : stanza.children)
    total += weight(child);
  return total;
}

void XmppStanzaInbox::push(XmlElement stanza) {
  const qint64 size = weight(stanza);
  bytes_ += size;
  stanzas_.push_back({std::move(stanza), size});
  schedule();
}

bool XmppStanzaInbox::full() const {
  return qsizetype(stanzas_.size()) >= kCapacity || bytes_ >= kCapacityBytes;
}

bool XmppStanzaInbox::pauseReading() {
  if (!full())
    return false;
  paused_ = true;
  return true;
}

void XmppStanzaInbox::schedule() {
  if (!turn_.isActive())
    turn_.start();
}

void XmppStanzaInbox::handOnScheduled() {
  handOn(allAtOnce_);
}

bool XmppStanzaInbox::handOnAll() {
  allAtOnce_ = true;
  return handOn(true);
}

bool XmppStanzaInbox::handOn(bool all) {
  QElapsedTimer turn;
  turn.start();
  QPointer<XmppStanzaInbox> self(this);
  while (!stanzas_.empty()) {
    Waiting waiting = std::move(stanzas_.front());
    stanzas_.pop_front();
    bytes_ -= waiting.weight;
    receiver_.handOn(waiting.stanza);
    if (!self)
      return false;
    if (!all && turn.elapsed() >= kTurn.count())
      break;
  }
  if (!stanzas_.empty())
    schedule();
  if (paused_ && !full()) {
    paused_ = false;
    receiver_.roomAgain();
    if (!self)
      return false;
  }
  if (receiver_.turnEnded)
    receiver_.turnEnded();
  return self;
}
