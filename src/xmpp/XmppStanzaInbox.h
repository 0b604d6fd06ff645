#pragma once

#include "xmpp/XmlElement.h"

#include <QObject>
#include <chrono>
#include <deque>
#include <functional>

// Stanzas read from the server (and already counted for its acknowledgements), handed on to the
// app in turns of the event loop of at most kTurn, so that a burst keeps being read while the app
// works through it. At most kCapacity wait: past that the reader pauses until there is room.
class XmppStanzaInbox : public QObject {
  Q_OBJECT
public:
  static constexpr std::chrono::milliseconds kTurn{8};
  static constexpr qsizetype kCapacity = 50000;

  struct Receiver {
    // Whether stanzas may be handed on now; while not, those waiting are dropped.
    std::function<bool()> open;
    // Hands one stanza on. The receiver may delete the inbox (with itself) meanwhile.
    std::function<void(const XmlElement &)> handOn;
    // A full inbox that paused the reading has room again.
    std::function<void()> roomAgain;
  };

  explicit XmppStanzaInbox(Receiver receiver, QObject *parent = nullptr);

  // Takes a stanza and schedules a turn to hand it on.
  void push(XmlElement stanza);
  // Whether the inbox is full, in which case reading is to pause until roomAgain().
  bool pauseReading();
  bool empty() const { return stanzas_.empty(); }
  void clear() { stanzas_.clear(); }
  // Hands every waiting stanza on now. False when the inbox went away meanwhile.
  bool handOnAll() { return handOn(true); }

private:
  bool handOn(bool all);
  void schedule();

  Receiver receiver_;
  std::deque<XmlElement> stanzas_;
  bool scheduled_ = false;
  bool paused_ = false;
};
