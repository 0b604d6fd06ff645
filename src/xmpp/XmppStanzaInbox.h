#pragma once

#include "xmpp/XmlElement.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>

// Stanzas read from the server (and already counted for its acknowledgements), handed on to the
// app in turns of the event loop of at most kTurn, so that a burst keeps being read while the app
// works through it. What was read is handed on whatever becomes of the stream meanwhile: the
// server was told it was handled. At most kCapacity stanzas or kCapacityBytes of them wait: past
// that the reader pauses until there is room.
class XmppStanzaInbox : public QObject {
  Q_OBJECT
public:
  static constexpr std::chrono::milliseconds kTurn{8};
  static constexpr qsizetype kCapacity = 50000;
  static constexpr qint64 kCapacityBytes = 32 * 1024 * 1024;

  struct Receiver {
    // Hands one stanza on. The receiver may delete the inbox (with itself) meanwhile.
    std::function<void(const XmlElement &)> handOn;
    // A full inbox that paused the reading has room again.
    std::function<void()> roomAgain;
    // A turn handed stanzas on; called after the turn, with the inbox possibly empty.
    std::function<void()> turnEnded;
  };

  explicit XmppStanzaInbox(Receiver receiver, QObject *parent = nullptr);

  // Takes a stanza and schedules a turn to hand it on.
  void push(XmlElement stanza);
  // Whether the inbox is full, in which case reading is to pause until roomAgain().
  bool pauseReading();
  bool empty() const { return stanzas_.empty(); }
  qsizetype size() const { return qsizetype(stanzas_.size()); }
  qint64 bytes() const { return bytes_; }

  // Hands every waiting stanza on now, in this turn, and from now on every turn hands on all
  // there is: for an owner that cannot wait for the turns. False when the inbox went away
  // meanwhile.
  bool handOnAll();
  // Whether handOnAll() was called: the owner cannot wait for turns any more.
  bool handsOnAtOnce() const { return allAtOnce_; }
  bool turnScheduled() const { return turn_.isActive(); }

  // About what a stanza holds in memory: its text, names and attributes, UTF-16.
  static qint64 weight(const XmlElement &stanza);

private:
  struct Waiting {
    XmlElement stanza;
    qint64 weight = 0;
  };
  void handOnScheduled();
  bool handOn(bool all);
  void schedule();
  bool full() const;

  Receiver receiver_;
  std::deque<Waiting> stanzas_;
  qint64 bytes_ = 0;
  // The next turn. A timer of its own, not a posted call: on a busy machine a stream's posted
  // turn was seen left unsent for a minute while the event loop sent other posted calls.
  QTimer turn_;
  bool paused_ = false;
  bool allAtOnce_ = false;
};
