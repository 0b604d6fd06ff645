#include "xmpp/XmppStanzaInbox.h"

#include <QElapsedTimer>
#include <QPointer>
#include <utility>

XmppStanzaInbox::XmppStanzaInbox(Receiver receiver, QObject *parent)
    : QObject(parent), receiver_(std::move(receiver)) {}

void XmppStanzaInbox::push(XmlElement stanza) {
  stanzas_.push_back(std::move(stanza));
  schedule();
}

bool XmppStanzaInbox::pauseReading() {
  if (qsizetype(stanzas_.size()) < kCapacity)
    return false;
  paused_ = true;
  return true;
}

void XmppStanzaInbox::schedule() {
  if (scheduled_)
    return;
  scheduled_ = true;
  QMetaObject::invokeMethod(
      this, [this] { handOn(false); }, Qt::QueuedConnection);
}

bool XmppStanzaInbox::handOn(bool all) {
  if (!all)
    scheduled_ = false;
  QElapsedTimer turn;
  turn.start();
  QPointer<XmppStanzaInbox> self(this);
  while (!stanzas_.empty() && receiver_.open()) {
    const XmlElement stanza = std::move(stanzas_.front());
    stanzas_.pop_front();
    receiver_.handOn(stanza);
    if (!self)
      return false;
    if (!all && turn.elapsed() >= kTurn.count())
      break;
  }
  if (!receiver_.open()) {
    stanzas_.clear();
    return true;
  }
  if (!stanzas_.empty())
    schedule();
  if (paused_ && qsizetype(stanzas_.size()) < kCapacity) {
    paused_ = false;
    receiver_.roomAgain();
  }
  return true;
}
