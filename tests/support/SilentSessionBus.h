#pragma once

#include <QLocalServer>
#include <QTemporaryDir>

namespace testsupport {

// A session bus that takes connections and never answers, as a keyring that waits for the user
// to unlock it: while it lives, DBUS_SESSION_BUS_ADDRESS names it, so every keyring call of this
// process waits for good. GLib reads the address once per process: for a child process of the
// test (exitsCleanlyInChild), before anything has used the bus.
class SilentSessionBus {
public:
  SilentSessionBus();
  ~SilentSessionBus();
  SilentSessionBus(const SilentSessionBus &) = delete;
  SilentSessionBus &operator=(const SilentSessionBus &) = delete;

  bool isListening() const { return server_.isListening(); }

private:
  QTemporaryDir dir_;
  // Connections wait in its queue, never read from.
  QLocalServer server_;
  QByteArray savedAddress_;
};

} // namespace testsupport
