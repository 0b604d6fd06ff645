#pragma once

#include "irc/IRCSession.h"
#include "platform/Preferences.h"

#include <memory>

// An IRC session over a preferences store of the process's own, with its outgoing lines going
// nowhere: connected and welcomed as "me", in "#tea" with ann and bob. What a session leaves in
// the store goes with it, so every input meets the same fresh session.
struct IRCFuzzSession {
  IRCFuzzSession();
  ~IRCFuzzSession();
  IRCFuzzSession(const IRCFuzzSession &) = delete;
  IRCFuzzSession &operator=(const IRCFuzzSession &) = delete;

  // Lets the event loop turn, as between two reads from the socket: the session publishes and
  // saves what the input changed.
  void endTurn();

  static Preferences &preferences();
  std::unique_ptr<IRCSession> session;
};
