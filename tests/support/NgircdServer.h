#pragma once

#include "support/IrcTestServer.h"

#include <QProcess>
#include <QString>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace testsupport {

// A real IRC server for tests: ngircd on 127.0.0.1, on free ports, from a configuration
// written here. Unless told, it counts no client's commands (its flood limits are off). Stopped
// by the process id it was started with.
class NgircdServer : public IrcTestServer {
public:
  struct Options {
    QString password;  // server password; empty for none
    int maxJoins = 10; // channels one client may be in at once
    // The client's commands are counted as the package ships the server: a client that sends
    // faster than it allows is made to wait.
    bool shippedFloodLimits = false;
  };

  NgircdServer();
  explicit NgircdServer(Options options);
  ~NgircdServer() override;

  // Started again after stop(), it keeps its ports.
  bool start() override;
  void stop() override;

  QString serverName() const { return QStringLiteral("irc.quorvex.test"); }
  // How many connections the server has accepted so far, as its log tells (the readiness
  // probes of start() included).
  int acceptedConnections();

protected:
  qint64 processId() const override { return process_.processId(); }

private:
  Options options_;
  QProcess process_;
  QByteArray log_;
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
  // The same, reading this client's socket alone: the rest of the thread's event loop (an app's
  // connection to the same server) reads nothing meanwhile.
  bool waitForReadingOnlyThis(const QString &text, int timeoutMs = 5000);
  QStringList lines() const { return lines_; }
  void clear() { lines_.clear(); }

private:
  bool received(const QString &text) const;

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
