#pragma once

#include <QProcess>
#include <QSslConfiguration>
#include <QString>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace testsupport {

// A real IRC server for tests: ngircd on 127.0.0.1, on free ports, from a configuration
// written here; one plain listener and one TLS listener whose certificate is signed by a test
// CA made with openssl. Stopped by the process id it was started with.
class NgircdServer {
public:
  struct Options {
    QString password;  // server password; empty for none
    int maxJoins = 10; // channels one client may be in at once
  };

  NgircdServer();
  explicit NgircdServer(Options options);
  ~NgircdServer();
  NgircdServer(const NgircdServer &) = delete;
  NgircdServer &operator=(const NgircdServer &) = delete;

  // Writes the configuration, starts the server and waits until both ports accept; false with
  // the reason in error() otherwise. Started again after stop(), it keeps its ports.
  bool start();
  void stop();
  // Freezes the server process and lets it go on: its connections stay open but nothing is
  // answered meanwhile, as with a peer whose socket died unnoticed.
  void pause();
  void resume();
  QString error() const { return error_; }

  quint16 port() const { return port_; }
  quint16 tlsPort() const { return tlsPort_; }
  QString serverName() const { return QStringLiteral("irc.quorvex.test"); }
  // The client configuration that trusts the test CA (and nothing else is changed).
  QSslConfiguration clientTlsConfiguration() const;
  // How many connections the server has accepted so far, as its log tells (the readiness
  // probes of start() included).
  int acceptedConnections();

private:
  bool makeCertificates();
  Options options_;
  QTemporaryDir dir_;
  QProcess process_;
  QByteArray log_;
  quint16 port_ = 0;
  quint16 tlsPort_ = 0;
  QString error_;
};

// A second user on a test server, speaking raw IRC over plain TCP. Answers PING by itself.
class IrcTestClient {
public:
  IrcTestClient();
  // Connects, registers with the nickname and waits for the welcome.
  bool connectTo(quint16 port, const QString &nickname, const QString &password = {});
  void send(const QString &line);
  // Waits for a received line that contains the text; true when one came (also earlier).
  bool waitFor(const QString &text, int timeoutMs = 5000);
  QStringList lines() const { return lines_; }
  void clear() { lines_.clear(); }

private:
  QTcpSocket socket_;
  QByteArray pending_;
  QStringList lines_;
};

// A suite whose tests share one ngircd, started before the first test and stopped after
// the last.
class NgircdSuite : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    server = new NgircdServer();
    if (!server->start())
      FAIL() << server->error().toStdString();
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  static inline NgircdServer *server = nullptr;
};

} // namespace testsupport
