/*
 * Runs a real IRC server as a child process in a temporary folder, with its own certificates and
 * ports. NgircdServer, for one, calls prepare() in its start(), writes a configuration from the
 * ports and files that leaves, and then hands its QProcess to launch(). That order matters,
 * because launch() probes port_ and tlsPort_ until both accept. A step that fails puts its reason
 * into error_ and returns false.
 */
#include "support/IrcTestServer.h"

#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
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
  // exitCode() means something only after a normal exit, so a crash is tested for first; running
  // longer than 30 seconds counts as failure too.
  if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
      openssl.exitCode() != 0) {
    *error = QStringLiteral("openssl %1 failed: %2")
                 .arg(arguments.value(0), QString::fromLocal8Bit(openssl.readAllStandardError()));
    return false;
  }
  return true;
}

// Makes a full TCP connection and drops it at once, so the server sees each probe as a client that
// came and went.
bool accepts(quint16 port) {
  QTcpSocket probe;
  probe.connectToHost(QHostAddress::LocalHost, port);
  const bool connected = probe.waitForConnected(200);
  probe.abort();
  return connected;
}

} // namespace

IrcTestServer::IrcTestServer() {
  // A server that drops to an unprivileged user when run as root must still read its files.
  QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                         QFile::ExeGroup);
}

void IrcTestServer::pause() {
  // A process that is not running has the id 0, and kill() with 0 would signal the whole process
  // group of the test itself.
  if (const qint64 pid = processId(); pid > 0)
    ::kill(pid_t(pid), SIGSTOP);
}

void IrcTestServer::resume() {
  if (const qint64 pid = processId(); pid > 0)
    ::kill(pid_t(pid), SIGCONT);
}

bool IrcTestServer::prepare() {
  if (!dir_.isValid()) {
    error_ = QStringLiteral("no temporary folder");
    return false;
  }
  // Made anew on each call, so a client configuration taken before a restart trusts the previous
  // CA and has to be fetched again.
  if (!makeCertificates())
    return false;
  if (port_ == 0) {
    port_ = freePort();
    tlsPort_ = freePort();
    while (tlsPort_ == port_)
      tlsPort_ = freePort();
  }
  return true;
}

bool IrcTestServer::launch(QProcess &process, const QString &program,
                           const QStringList &arguments) {
  process.setProcessChannelMode(QProcess::MergedChannels);
  // Whatever it leaves behind (a core file) stays in its own folder.
  process.setWorkingDirectory(dir_.path());
  process.start(program, arguments);
  if (!process.waitForStarted(5000)) {
    error_ = program + QStringLiteral(" did not start: ") + process.errorString();
    return false;
  }
  QDeadlineTimer deadline(10000);
  // Both ports must accept in the same round. A server that exits early ends the wait at once
  // instead of using up the ten seconds.
  while (!(accepts(port_) && accepts(tlsPort_))) {
    if (deadline.hasExpired() || process.state() != QProcess::Running) {
      error_ = program + QStringLiteral(" is not listening: ") +
               QString::fromLocal8Bit(process.readAll());
      endProcess(process);
      return false;
    }
    // Turning the event loop is what lets QProcess notice that the child has exited; with a plain
    // sleep state() would stay at Running.
    QTest::qWait(20);
  }
  return true;
}

void IrcTestServer::endProcess(QProcess &process) {
  if (process.state() == QProcess::NotRunning)
    return;
  const qint64 pid = process.processId();
  if (pid > 0)
    ::kill(pid_t(pid), SIGTERM);
  // A server frozen by pause() does not act on SIGTERM, so it takes the full five seconds and then
  // SIGKILL, which ends stopped processes too.
  if (!process.waitForFinished(5000) && pid > 0) {
    ::kill(pid_t(pid), SIGKILL);
    process.waitForFinished(5000);
  }
}

bool IrcTestServer::writeFile(const QString &name, const QByteArray &content) {
  QFile file(dir_.filePath(name));
  if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
    error_ = QStringLiteral("cannot write ") + name;
    return false;
  }
  file.close();
  QFile::setPermissions(file.fileName(),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
  return true;
}

bool IrcTestServer::makeCertificates() {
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
  // The order is fixed: the last step signs server.csr with the CA's key and certificate from the
  // first. The names a client checks come in there, through server.ext. With -nodes the keys carry
  // no passphrase, so nothing stops to ask for one.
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
  // The CA's own key is left out: only openssl reads it, as the user running the tests.
  for (const char *name : {"server.key", "server.pem", "ca.pem"})
    QFile::setPermissions(dir_.filePath(QString::fromLatin1(name)),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther |
                              QFile::ReadGroup);
  return true;
}

QSslConfiguration IrcTestServer::clientTlsConfiguration() const {
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.addCaCertificates(
      QSslCertificate::fromPath(dir_.filePath(QStringLiteral("ca.pem"))));
  return configuration;
}

} // namespace testsupport
