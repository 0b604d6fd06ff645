#include "support/NgircdServer.h"

#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSslCertificate>
#include <QTcpSocket>
#include <QTest>
#include <signal.h>

namespace testsupport {

namespace {

bool runOpenssl(const QStringList &arguments, const QString &workingDirectory, QString *error) {
  QProcess openssl;
  openssl.setWorkingDirectory(workingDirectory);
  openssl.start(QStringLiteral("openssl"), arguments);
  if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
      openssl.exitCode() != 0) {
    *error = QStringLiteral("openssl %1 failed: %2")
                 .arg(arguments.value(0), QString::fromLocal8Bit(openssl.readAllStandardError()));
    return false;
  }
  return true;
}

bool accepts(quint16 port) {
  QTcpSocket probe;
  probe.connectToHost(QHostAddress::LocalHost, port);
  const bool connected = probe.waitForConnected(200);
  probe.abort();
  return connected;
}

} // namespace

NgircdServer::NgircdServer() : NgircdServer(Options{}) {}

NgircdServer::NgircdServer(Options options) : options_(std::move(options)) {
  // The server drops to an unprivileged user when run as root; it must still read its files.
  QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                         QFile::ExeGroup);
}

NgircdServer::~NgircdServer() {
  stop();
}

bool NgircdServer::makeCertificates() {
  const QString dir = dir_.path();
  const QString config = dir_.filePath(QStringLiteral("server.ext"));
  QFile ext(config);
  if (!ext.open(QIODevice::WriteOnly)) {
    error_ = QStringLiteral("cannot write the certificate extensions");
    return false;
  }
  ext.write("subjectAltName = IP:127.0.0.1, DNS:localhost\n"
            "basicConstraints = CA:FALSE\n"
            "keyUsage = digitalSignature, keyEncipherment\n"
            "extendedKeyUsage = serverAuth\n");
  ext.close();
  const QStringList steps[] = {
      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
       "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Quorvex Test CA"},
      {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
       "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"},
      {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
       "-out", "server.pem", "-days", "2", "-extfile", "server.ext"},
  };
  for (const QStringList &step : steps)
    if (!runOpenssl(step, dir, &error_))
      return false;
  for (const char *name : {"server.key", "server.pem", "ca.pem"})
    QFile::setPermissions(dir_.filePath(QString::fromLatin1(name)),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther |
                              QFile::ReadGroup);
  return true;
}

QSslConfiguration NgircdServer::clientTlsConfiguration() const {
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.addCaCertificates(
      QSslCertificate::fromPath(dir_.filePath(QStringLiteral("ca.pem"))));
  return configuration;
}

bool NgircdServer::start() {
  if (!dir_.isValid()) {
    error_ = QStringLiteral("no temporary folder");
    return false;
  }
  if (!makeCertificates())
    return false;
  // A server started again after stop() listens where it did, as a server back from an outage.
  if (port_ == 0) {
    port_ = freePort();
    tlsPort_ = freePort();
    while (tlsPort_ == port_)
      tlsPort_ = freePort();
  }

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
  config += QStringLiteral("[Limits]\n"
                           "MaxPenaltyTime = 0\n"
                           "MaxJoins = %1\n"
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
  QFile file(configPath);
  if (!file.open(QIODevice::WriteOnly)) {
    error_ = QStringLiteral("cannot write the server configuration");
    return false;
  }
  file.write(config.toUtf8());
  file.close();
  QFile::setPermissions(configPath,
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);

  process_.setProcessChannelMode(QProcess::MergedChannels);
  process_.start(QStringLiteral("ngircd"),
                 {QStringLiteral("-n"), QStringLiteral("-f"), configPath});
  if (!process_.waitForStarted(5000)) {
    error_ = QStringLiteral("ngircd did not start: ") + process_.errorString();
    return false;
  }
  QDeadlineTimer deadline(10000);
  while (!(accepts(port_) && accepts(tlsPort_))) {
    if (deadline.hasExpired() || process_.state() != QProcess::Running) {
      error_ =
          QStringLiteral("ngircd is not listening: ") + QString::fromLocal8Bit(process_.readAll());
      stop();
      return false;
    }
    QTest::qWait(20);
  }
  return true;
}

int NgircdServer::acceptedConnections() {
  log_ += process_.readAll();
  return int(log_.count("Accepted connection"));
}

void NgircdServer::stop() {
  if (process_.state() == QProcess::NotRunning)
    return;
  const qint64 pid = process_.processId();
  if (pid > 0)
    ::kill(pid_t(pid), SIGTERM);
  if (!process_.waitForFinished(5000) && pid > 0) {
    ::kill(pid_t(pid), SIGKILL);
    process_.waitForFinished(5000);
  }
}

void NgircdServer::pause() {
  if (const qint64 pid = process_.processId(); pid > 0)
    ::kill(pid_t(pid), SIGSTOP);
}

void NgircdServer::resume() {
  if (const qint64 pid = process_.processId(); pid > 0)
    ::kill(pid_t(pid), SIGCONT);
}

IrcTestClient::IrcTestClient() {
  QObject::connect(&socket_, &QTcpSocket::readyRead, [this] {
    pending_ += socket_.readAll();
    qsizetype end;
    while ((end = pending_.indexOf("\r\n")) >= 0) {
      const QString line = QString::fromUtf8(pending_.left(end));
      pending_.remove(0, end + 2);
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

bool IrcTestClient::waitFor(const QString &text, int timeoutMs) {
  return waitUntil(
      [&] {
        for (const QString &line : lines_)
          if (line.contains(text))
            return true;
        return false;
      },
      timeoutMs);
}

} // namespace testsupport
