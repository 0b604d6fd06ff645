/*
 * Runs a real prosody for the XMPP tests and holds the helpers for tools, files, ports and signals
 * that this takes. The first of registerAccount(), writeRoster() or start() to be called writes
 * the configuration through prepare(), and the later ones build on the same folder and ports.
 * Accounts and rosters can therefore be set up before the server runs. The server logs to a file
 * in that folder, which log() and the error message of start() read back. Failures return false
 * with the reason in error_.
 */
#include "support/ProsodyServer.h"

#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTest>
#include <cctype>
#include <signal.h>

namespace testsupport {

namespace {

// Makes a quoted Lua string, doubling each backslash so that Lua does not take it for the start of
// an escape: a\b becomes "a\\b".
QString luaString(const QString &text) {
  return QLatin1Char('"') + QString(text).replace(QLatin1String("\\"), QLatin1String("\\\\")) +
         QLatin1Char('"');
}

} // namespace

// Blocks the thread for up to 30 seconds. The message names only the first argument, which for
// registerAccount() is "--config", and then gives the tool's output, both channels merged.
bool runXmppTestTool(const QString &program, const QStringList &arguments,
                     const QString &workingDirectory, QString *error) {
  QProcess tool;
  tool.setWorkingDirectory(workingDirectory);
  tool.setProcessChannelMode(QProcess::MergedChannels);
  tool.start(program, arguments);
  if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit ||
      tool.exitCode() != 0) {
    *error = QStringLiteral("%1 %2 failed: %3")
                 .arg(program, arguments.value(0), QString::fromLocal8Bit(tool.readAll()));
    return false;
  }
  return true;
}

bool xmppTestPortAccepts(quint16 port) {
  QTcpSocket probe;
  probe.connectToHost(QHostAddress::LocalHost, port);
  const bool connected = probe.waitForConnected(200);
  probe.abort();
  return connected;
}

bool writeXmppTestFile(const QString &path, const QByteArray &content) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  return file.write(content) == content.size();
}

// A file that is missing or cannot be opened reads as empty, the same as an empty one.
QByteArray readXmppTestFile(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns true once the process is gone, also when it was not running to begin with, and false
// when it still runs after five seconds. stop() relies on this to decide whether SIGKILL is
// needed.
bool signalXmppTestServer(QProcess &process, int signal) {
  if (process.state() == QProcess::NotRunning)
    return true;
  const qint64 pid = process.processId();
  if (pid > 0)
    ::kill(pid_t(pid), signal);
  return process.waitForFinished(5000);
}

bool makeXmppTestCertificates(const QString &folder, const QString &certifiedName, bool expired,
                              QString *error) {
  const QByteArray lines = QStringLiteral("subjectAltName = DNS:%1\n"
                                          "basicConstraints = CA:FALSE\n"
                                          "keyUsage = digitalSignature, keyEncipherment\n"
                                          "extendedKeyUsage = serverAuth\n")
                               .arg(certifiedName)
                               .toUtf8();
  if (!writeXmppTestFile(QDir(folder).filePath(QStringLiteral("server.ext")), lines)) {
    *error = QStringLiteral("cannot write the certificate extensions");
    return false;
  }
  const QString openssl = QStringLiteral("openssl");
  // The CA comes first because the last step signs with its key. For an expired certificate, "-1"
  // days puts the end of validity a day before the signing, so it is out of date from the start;
  // the CA itself stays valid for two days.
  const QStringList steps[] = {
      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
       "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Quorvex XMPP Test CA"},
      {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
       "server.key", "-out", "server.csr", "-subj", "/CN=" + certifiedName},
      {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
       "-out", "server.pem", "-days", expired ? "-1" : "2", "-extfile", "server.ext"},
  };
  for (const QStringList &step : steps)
    if (!runXmppTestTool(openssl, step, folder, error))
      return false;
  return true;
}

ProsodyServer::ProsodyServer() : ProsodyServer(Options{}) {}

ProsodyServer::ProsodyServer(Options options) : options_(options) {}

ProsodyServer::~ProsodyServer() {
  stop();
}

bool ProsodyServer::makeCertificates() {
  // The other name goes into the certificate only. The files below are still named after domain(),
  // so the server presents the certificate and the mismatch is left for the client to find.
  const QString certifiedName =
      options_.certificateForDomain ? domain() : QStringLiteral("wrong.quorvex.test");
  if (!makeXmppTestCertificates(dir_.path(), certifiedName, options_.expiredCertificate, &error_))
    return false;
  // prosody finds a host's certificate by file name ("<host>.crt" and "<host>.key") in its
  // certificate folder; that is also how it answers the name a direct-TLS client asks for.
  const QDir certificates(dir_.filePath(QStringLiteral("certs")));
  // mkpath(".") creates the folder itself. QFile::copy() does not overwrite, so a file already
  // there under the same name makes this fail.
  if (!certificates.mkpath(QStringLiteral(".")) ||
      !QFile::copy(dir_.filePath(QStringLiteral("server.pem")),
                   certificates.filePath(domain() + QStringLiteral(".crt"))) ||
      !QFile::copy(dir_.filePath(QStringLiteral("server.key")),
                   certificates.filePath(domain() + QStringLiteral(".key")))) {
    error_ = QStringLiteral("cannot place the server certificate");
    return false;
  }
  return true;
}

bool ProsodyServer::writeConfiguration() {
  if (!dir_.isValid()) {
    error_ = QStringLiteral("no temporary folder");
    return false;
  }
  if (options_.tls && !makeCertificates())
    return false;
  // Chosen only after the certificates are made: if those fail, port_ stays 0 and the next
  // prepare() tries again.
  port_ = freePort();
  if (options_.tls) {
    do {
      directTlsPort_ = freePort();
    } while (directTlsPort_ == port_);
  }

  QString config;
  // The %5 follows "ping" directly, so the option's text brings its own comma: the list ends in
  // "ping", "smacks" with stream management and in "ping" without it.
  config += QStringLiteral(
                "run_as_root = true\n"
                "daemonize = false\n"
                "pidfile = %1\n"
                "data_path = %2\n"
                "log = { { levels = { min = \"info\" }, to = \"file\", filename = %3 } }\n"
                "interfaces = { \"127.0.0.1\" }\n"
                "c2s_ports = { %4 }\n"
                "s2s_ports = { }\n"
                "authentication = \"internal_hashed\"\n"
                "modules_enabled = { \"roster\", \"saslauth\", \"tls\", \"disco\", \"ping\"%5 }\n")
                .arg(luaString(dir_.filePath(QStringLiteral("prosody.pid"))),
                     luaString(dir_.filePath(QStringLiteral("data"))),
                     luaString(dir_.filePath(QStringLiteral("prosody.log"))))
                .arg(port_)
                .arg(options_.streamManagement ? QStringLiteral(", \"smacks\"") : QString());
  // With TLS, the plain port demands encryption before login and a second port speaks TLS from the
  // first byte. Without it, the tls module enabled above is taken out again, and plain passwords
  // must be allowed explicitly on the unencrypted connection.
  if (options_.tls) {
    config += QStringLiteral("c2s_direct_tls_ports = { %1 }\n"
                             "c2s_require_encryption = true\n"
                             "certificates = %2\n"
                             "modules_disabled = { \"s2s\" }\n")
                  .arg(directTlsPort_)
                  .arg(luaString(dir_.filePath(QStringLiteral("certs"))));
  } else {
    config += QStringLiteral("c2s_direct_tls_ports = { }\n"
                             "c2s_require_encryption = false\n"
                             "allow_unencrypted_plain_auth = true\n"
                             "modules_disabled = { \"s2s\", \"tls\" }\n");
  }
  // Zero leaves the limit out of the file, so the server's own default holds; the iteration count
  // below works the same way.
  if (options_.stanzaSizeLimit > 0)
    config += QStringLiteral("c2s_stanza_size_limit = %1\n").arg(options_.stanzaSizeLimit);
  if (options_.scramIterations > 0)
    config += QStringLiteral("default_iteration_count = %1\n").arg(options_.scramIterations);
  // This has to follow the global options, because prosody applies whatever stands after a
  // VirtualHost line to that host alone.
  config += QStringLiteral("VirtualHost %1\n").arg(luaString(domain()));
  if (!QDir(dir_.path()).mkpath(QStringLiteral("data")) ||
      !writeXmppTestFile(dir_.filePath(QStringLiteral("prosody.cfg.lua")), config.toUtf8())) {
    error_ = QStringLiteral("cannot write the server configuration");
    return false;
  }
  return true;
}

// Empty until the server has written its log file.
QByteArray ProsodyServer::log() const {
  return readXmppTestFile(dir_.filePath(QStringLiteral("prosody.log")));
}

QList<QSslCertificate> ProsodyServer::caCertificates() const {
  return QSslCertificate::fromPath(caPath());
}

// A port already chosen keeps writeConfiguration() from running again, so a restarted server keeps
// its ports, certificates and stored accounts.
bool ProsodyServer::prepare() {
  return port_ != 0 || writeConfiguration();
}

bool ProsodyServer::registerAccount(const QString &user, const QString &password) {
  if (!prepare())
    return false;
  // prosodyctl is given the server's own configuration, so the account lands in the data folder
  // that the server reads.
  return runXmppTestTool(QStringLiteral("prosodyctl"),
                         {QStringLiteral("--config"),
                          dir_.filePath(QStringLiteral("prosody.cfg.lua")),
                          QStringLiteral("register"), user, domain(), password},
                         dir_.path(), &error_);
}

// Writes the roster straight into the server's file storage, as data/<host>/roster/<user>.dat,
// replacing an earlier one. Each contact gets a subscription in both directions, so no requests
// have to be exchanged first.
bool ProsodyServer::writeRoster(const QString &user,
                                const QList<QPair<QString, QString>> &contacts) {
  if (!prepare())
    return false;
  // The server's file names: every character but a letter or a digit as %xx.
  const auto encoded = [](const QString &name) {
    // Works byte by byte on the UTF-8 form: "a.b-c" becomes "a%2eb%2dc", and "é" becomes "%c3%a9".
    QString out;
    for (const char c : name.toUtf8()) {
      // The cast is needed because isalnum() is undefined for negative values, which bytes above
      // 127 have where char is signed.
      if (std::isalnum(static_cast<unsigned char>(c)))
        out += QLatin1Char(c);
      else
        out += QLatin1Char('%') +
               QStringLiteral("%1").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0'));
    }
    return out;
  };
  // The entry under the key false describes the roster itself, here its version; the contacts
  // follow under their addresses.
  QString text = QStringLiteral("return {\n[false] = { [\"version\"] = 1; };\n");
  for (const auto &[address, name] : contacts)
    text += QStringLiteral("[%1] = { [\"subscription\"] = \"both\"; [\"name\"] = %2; "
                           "[\"groups\"] = {}; };\n")
                .arg(luaString(address), luaString(name));
  text += QStringLiteral("};\n");
  const QString folder = QStringLiteral("data/%1/roster").arg(encoded(domain()));
  if (!QDir(dir_.path()).mkpath(folder) ||
      !writeXmppTestFile(
          dir_.filePath(folder + QLatin1Char('/') + encoded(user) + QStringLiteral(".dat")),
          text.toUtf8())) {
    error_ = QStringLiteral("cannot write the roster of ") + user;
    return false;
  }
  return true;
}

bool ProsodyServer::start() {
  if (!prepare())
    return false;
  process_.setProcessChannelMode(QProcess::MergedChannels);
  process_.start(QStringLiteral("prosody"), {QStringLiteral("-F"), QStringLiteral("--config"),
                                             dir_.filePath(QStringLiteral("prosody.cfg.lua"))});
  if (!process_.waitForStarted(5000)) {
    error_ = QStringLiteral("prosody did not start: ") + process_.errorString();
    return false;
  }
  QDeadlineTimer deadline(10000);
  // Without TLS directTlsPort_ is never chosen and stays out of the test, or the wait could not
  // succeed.
  while (!(xmppTestPortAccepts(port_) && (!options_.tls || xmppTestPortAccepts(directTlsPort_)))) {
    if (deadline.hasExpired() || process_.state() != QProcess::Running) {
      // The server's messages go to its log file rather than the console, so the reason for a
      // failed start may stand in either; both go into the error.
      QFile log(dir_.filePath(QStringLiteral("prosody.log")));
      log.open(QIODevice::ReadOnly);
      error_ = QStringLiteral("prosody is not listening: ") +
               QString::fromLocal8Bit(process_.readAll() + log.readAll());
      stop();
      return false;
    }
    // Lets QProcess see an early exit, which the check of state() above depends on.
    QTest::qWait(20);
  }
  return true;
}

void ProsodyServer::stop() {
  // A server that ignores SIGTERM for five seconds is killed, so the call may block for up to ten.
  if (!signalXmppTestServer(process_, SIGTERM))
    signalXmppTestServer(process_, SIGKILL);
}

void ProsodyServer::kill() {
  // SIGKILL cannot be caught, so the server has no chance to close its streams: clients see their
  // connections break off as in a crash. A later start() uses the same ports.
  signalXmppTestServer(process_, SIGKILL);
}

} // namespace testsupport
