#pragma once

#include "support/XmppTestServer.h"

#include <QProcess>
#include <QTemporaryDir>

namespace testsupport {

// A real ejabberd for tests, as Debian ships it: the Erlang node started from the package's
// libraries in a folder of its own (its database, log and configuration), without the system
// daemon or Erlang distribution, on free loopback ports: client connections with STARTTLS
// required and the shipped configuration's limits (stanza size, the c2s shaper, stream
// management with its acknowledgement queue and resend_on_timeout: if_offline), and the HTTP
// API on loopback, through which accounts are registered. Users whose name begins with
// "unshaped" are administrators, whom the shipped rules exempt from the shaper: a test peer
// that sends a burst. Stopped (or killed) by the process id it was started with.
class EjabberdServer : public XmppTestServer {
public:
  struct Options {
    bool streamManagement = true; // false: mod_stream_mgmt left out
  };

  EjabberdServer();
  explicit EjabberdServer(Options options);
  ~EjabberdServer() override;
  EjabberdServer(const EjabberdServer &) = delete;
  EjabberdServer &operator=(const EjabberdServer &) = delete;

  bool start() override;
  // Starts the server first when it is not running.
  bool registerAccount(const QString &user, const QString &password) override;
  void stop();
  void kill() override;
  QString error() const override { return error_; }
  QByteArray log() const override;
  quint16 port() const override { return port_; }
  QList<QSslCertificate> caCertificates() const override;

private:
  bool writeConfiguration();
  Options options_;
  QTemporaryDir dir_;
  QProcess process_;
  quint16 port_ = 0;
  quint16 apiPort_ = 0;
  QString error_;
};

} // namespace testsupport
