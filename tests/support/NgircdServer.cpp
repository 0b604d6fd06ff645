/*
 * Runs ngircd for the tests and provides a small raw IRC client to act as another user on it.
 * start() turns the options into a configuration file and leaves certificates, ports and waiting
 * to the base class. The client collects whole lines in lines_ as its socket delivers them, and
 * its waiting methods search that list, so they depend on the socket's signals being handled
 * meanwhile.
 */
#include "support/NgircdServer.h"

#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <algorithm>

namespace testsupport {

NgircdServer::NgircdServer() : NgircdServer(Options{}) {}

NgircdServer::NgircdServer(Options options) : options_(std::move(options)) {}

NgircdServer::~NgircdServer() {
  stop();
}

bool NgircdServer::start() {
  // A server started again after stop() listens where it did, as a server back from an outage.
  if (!prepare())
    return false;

  QString config;
  config += QStringLiteral("[Global]\n"
                           "Name = %1\n"
                           "Info = Quorvex test server\n"
                           "Listen = 127.0.0.1\n"
                           "Ports = %2\n"
                           "MotdPhrase = Welcome to the test server\n")
                .arg(serverName())
                .arg(port_);
  if (!options_.password.isEmpty())
    config += QStringLiteral("Password = %1\n").arg(options_.password);
  config += QStringLiteral("[Limits]\n");
  // Without it, a client's commands are counted as the package ships the server.
  if (!options_.shippedFloodLimits)
    config += QStringLiteral("MaxPenaltyTime = 0\n");
  config += QStringLiteral("MaxJoins = %1\n"
                           "PingTimeout = 120\n"
                           "PongTimeout = 20\n"
                           "[Options]\n"
                           "PAM = no\n"
                           "Ident = no\n"
                           "DNS = no\n"
                           "[SSL]\n"
                           "CertFile = %2\n"
                           "KeyFile = %3\n"
                           "Ports = %4\n")
                .arg(options_.maxJoins)
                .arg(dir_.filePath(QStringLiteral("server.pem")),
                     dir_.filePath(QStringLiteral("server.key")))
                .arg(tlsPort_);
  const QString configPath = dir_.filePath(QStringLiteral("ngircd.conf"));
  if (!writeFile(QStringLiteral("ngircd.conf"), config.toUtf8()))
    return false;

  // With -n the server stays in the foreground, so process_ is the server itself and its id is the
  // one to signal.
  return launch(process_, QStringLiteral("ngircd"),
                {QStringLiteral("-n"), QStringLiteral("-f"), configPath});
}

int NgircdServer::acceptedConnections() {
  // readAll() empties the process's buffer, so the output is gathered in log_; counting only the
  // new part would forget earlier connections.
  log_ += process_.readAll();
  return int(log_.count("Accepted connection"));
}

void NgircdServer::stop() {
  endProcess(process_);
}

IrcTestClient::IrcTestClient() {
  QObject::connect(&socket_, &QTcpSocket::readyRead, [this] {
    pending_ += socket_.readAll();
    // A read may end in the middle of a line. The rest waits in pending_, and only whole lines are
    // decoded, so a UTF-8 character split between two reads stays intact.
    qsizetype end;
    while ((end = pending_.indexOf("\r\n")) >= 0) {
      const QString line = QString::fromUtf8(pending_.left(end));
      pending_.remove(0, end + 2);
      // "PING :abc" is answered with "PONG :abc". The PING is still added to lines_ like other
      // lines.
      if (line.startsWith(QLatin1String("PING ")))
        send(QStringLiteral("PONG ") + line.mid(5));
      lines_.append(line);
    }
  });
}

bool IrcTestClient::connectTo(quint16 port, const QString &nickname, const QString &password) {
  socket_.connectToHost(QHostAddress::LocalHost, port);
  if (!waitUntil([this] { return socket_.state() == QAbstractSocket::ConnectedState; }))
    return false;
  // The password has to come before NICK and USER, which complete the registration.
  if (!password.isEmpty())
    send(QStringLiteral("PASS ") + password);
  send(QStringLiteral("NICK ") + nickname);
  send(QStringLiteral("USER ") + nickname + QStringLiteral(" 0 * :Test client"));
  return waitFor(QStringLiteral(" 001 "));
}

void IrcTestClient::send(const QString &line) {
  socket_.write((line + QLatin1String("\r\n")).toUtf8());
  socket_.flush();
}

bool IrcTestClient::received(const QString &text) const {
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const QString &line) { return line.contains(text); });
}

// A line received earlier satisfies this at once, so call clear() before sending when a new reply
// must be told from an old one.
bool IrcTestClient::waitFor(const QString &text, int timeoutMs) {
  return waitUntil([&] { return received(text); }, timeoutMs);
}

bool IrcTestClient::waitForReadingOnlyThis(const QString &text, int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  while (!received(text)) {
    // waitForReadyRead() emits this socket's readyRead, which runs the constructor's handler and
    // fills lines_ without turning the event loop. It returns false on a timeout or a lost
    // connection; the list is then searched one last time.
    if (deadline.hasExpired() || !socket_.waitForReadyRead(int(deadline.remainingTime())))
      return received(text);
  }
  return true;
}

} // namespace testsupport
