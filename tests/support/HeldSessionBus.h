#pragma once

#include <QLocalServer>
#include <QObject>
#include <QTemporaryDir>

class QLocalSocket;

namespace testsupport {

// A session bus that holds every connection until release(), as a keyring that waits for the
// user to unlock it and then answers: while it lives, DBUS_SESSION_BUS_ADDRESS names it; once
// released, each connection (held or new) is carried byte for byte to the session bus that was
// named before, which must be a "unix:path=" address. The relay runs on this thread's event
// loop. GLib reads the address once per process: for a child process of the test
// (exitsCleanlyInChild), before anything has used the bus.
class HeldSessionBus : public QObject {
public:
  HeldSessionBus();
  ~HeldSessionBus() override;

  // Listening, with a session bus to carry the connections to.
  bool isListening() const { return server_.isListening() && !busPath_.isEmpty(); }
  void release();

private:
  void take();
  void relay(QLocalSocket *client);

  QTemporaryDir dir_;
  QLocalServer server_;
  QByteArray savedAddress_;
  QString busPath_;
  bool released_ = false;
  QList<QLocalSocket *> held_;
};

} // namespace testsupport
