/*
 * Writes a configuration into a temporary folder, runs an Erlang node on it and talks to the
 * node's HTTP API. The first start() draws the ports and writes certificates and configuration;
 * later starts after stop() or kill() reuse them. start() returns true only once both ports accept
 * connections, or at once when the process is already there. registerAccount() calls start()
 * itself, then posts to the API port. Failures leave their reason in error_.
 */
#include "support/EjabberdServer.h"

#include "support/MainThreadTurns.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTcpSocket>
#include <QTest>
#include <signal.h>

namespace testsupport {

namespace {

// The parts of Debian's /etc/ejabberd/ejabberd.yml that a client meets, as shipped: TLS
// options, the c2s listener's limits, the shaper and its rules, stream management.
constexpr char kEjabberdShippedLimits[] = R"(define_macro:
  'TLS_CIPHERS': "HIGH:!aNULL:!eNULL:!3DES:@STRENGTH"
  'TLS_OPTIONS':
    - "no_sslv3"
    - "no_tlsv1"
    - "no_tlsv1_1"
    - "cipher_server_preference"
    - "no_compression"
c2s_ciphers: 'TLS_CIPHERS'
c2s_protocol_options: 'TLS_OPTIONS'
disable_sasl_mechanisms:
  - "digest-md5"
  - "X-OAUTH2"
auth_password_format: scram
acl:
  admin:
    user_regexp: "^unshaped"
  loopback:
    ip:
      - 127.0.0.0/8
access_rules:
  c2s:
    deny: blocked
    allow: all
api_permissions:
  "admin access":
    who:
      access:
        allow:
          - acl: loopback
    what:
      - "*"
      - "!stop"
      - "!start"
shaper:
  normal:
    rate: 3000
    burst_size: 20000
  fast: 200000
shaper_rules:
  max_user_sessions: 10
  max_user_offline_messages:
    5000: admin
    100: all
  c2s_shaper:
    none: admin
    normal: all
)";

// Wraps text in double quotes and escapes the quotes inside, so a"b becomes "a\"b". It serves the
// YAML values and also the -mnesia dir argument, which Erlang reads as a string term and so needs
// the quotes in the argument itself.
QString ejabberdQuoted(const QString &text) {
  return QLatin1Char('"') + QString(text).replace(QLatin1String("\""), QLatin1String("\\\"")) +
         QLatin1Char('"');
}

// A generous end to the wait for the answer: a starved node answers late, never wrongly.
constexpr int apiAnswerLimitMs = 180000;

// One request to the HTTP API, answered 200; false with the answer in *error otherwise.
bool ejabberdApiCall(quint16 port, const QByteArray &command, const QJsonObject &arguments,
                     QString *error) {
  const QByteArray body = QJsonDocument(arguments).toJson(QJsonDocument::Compact);
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!socket.waitForConnected(5000)) {
    *error = QStringLiteral("the ejabberd API does not answer: ") + socket.errorString();
    return false;
  }
  // HTTP/1.0 without keep-alive makes the server close the connection after its answer, and the
  // loop below takes that close as the end. Content-Length counts the bytes of the encoded JSON,
  // not characters, so names outside ASCII are measured correctly.
  socket.write("POST /api/" + command + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" +
               "Content-Type: application/json\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body);
  QByteArray answer;
  QDeadlineTimer deadline(apiAnswerLimitMs);
  // A wait of 100 ms that brings nothing is no failure; the loop goes on until the peer closes or
  // the deadline passes. The read after the loop takes what arrived together with the close. With
  // no answer at all, the status check fails on an empty array.
  while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
    socket.waitForReadyRead(100);
    answer += socket.readAll();
  }
  answer += socket.readAll();
  if (!answer.startsWith("HTTP/1.1 200") && !answer.startsWith("HTTP/1.0 200")) {
    *error = QStringLiteral("ejabberd API %1 failed: %2")
                 .arg(QString::fromLatin1(command), QString::fromUtf8(answer));
    return false;
  }
  return true;
}

} // namespace

// Delegates instead of giving the other constructor a default argument: the member initializer in
// the nested Options cannot be used there before the enclosing class is complete.
EjabberdServer::EjabberdServer() : EjabberdServer(Options{}) {}

EjabberdServer::EjabberdServer(Options options) : options_(options) {}

// Ends the node while dir_ still exists, so that its folder is not removed under a running server.
EjabberdServer::~EjabberdServer() {
  stop();
}

bool EjabberdServer::writeConfiguration() {
  if (!dir_.isValid()) {
    error_ = QStringLiteral("no temporary folder");
    return false;
  }
  if (!makeXmppTestCertificates(dir_.path(), domain(), false, &error_))
    return false;
  port_ = freePort();
  // The two listeners need different ports, and nothing listens on the first yet, so the second is
  // drawn until it differs.
  do {
    apiPort_ = freePort();
  } while (apiPort_ == port_);
  QString config = QStringLiteral("loglevel: info\n"
                                  "hosts:\n  - %1\n"
                                  "certfiles:\n  - %2\n  - %3\n")
                       .arg(ejabberdQuoted(domain()),
                            ejabberdQuoted(dir_.filePath(QStringLiteral("server.pem"))),
                            ejabberdQuoted(dir_.filePath(QStringLiteral("server.key"))));
  config += QLatin1String(kEjabberdShippedLimits);
  // The listener's shaper names the rule in the limits above: user "unshaped1" matches the admin
  // acl and gets none, while "alice" gets normal, with a rate of 3000 and a burst of 20000. The
  // API handler needs no credentials because api_permissions admits the loopback addresses, for
  // commands other than stop and start.
  config += QStringLiteral("listen:\n"
                           "  -\n"
                           "    port: %1\n"
                           "    ip: \"127.0.0.1\"\n"
                           "    module: ejabberd_c2s\n"
                           "    max_stanza_size: 262144\n"
                           "    shaper: c2s_shaper\n"
                           "    access: c2s\n"
                           "    starttls_required: true\n"
                           "    protocol_options: 'TLS_OPTIONS'\n"
                           "  -\n"
                           "    port: %2\n"
                           "    ip: \"127.0.0.1\"\n"
                           "    module: ejabberd_http\n"
                           "    request_handlers:\n"
                           "      /api: mod_http_api\n"
                           "modules:\n"
                           "  mod_admin_extra: {}\n"
                           "  mod_disco: {}\n"
                           "  mod_http_api: {}\n"
                           "  mod_offline:\n"
                           "    access_max_user_messages: max_user_offline_messages\n"
                           "  mod_ping: {}\n"
                           "  mod_roster:\n"
                           "    versioning: true\n")
                .arg(port_)
                .arg(apiPort_);
  // Continues the modules: block, which must therefore stay last in the text above; the two-space
  // indent makes this one more module.
  if (options_.streamManagement)
    config += QStringLiteral("  mod_stream_mgmt:\n"
                             "    resend_on_timeout: if_offline\n");
  if (!QDir(dir_.path()).mkpath(QStringLiteral("spool")) ||
      !writeXmppTestFile(dir_.filePath(QStringLiteral("ejabberd.yml")), config.toUtf8())) {
    error_ = QStringLiteral("cannot write the server configuration");
    return false;
  }
  return true;
}

QByteArray EjabberdServer::log() const {
  return readXmppTestFile(dir_.filePath(QStringLiteral("ejabberd.log")));
}

QList<QSslCertificate> EjabberdServer::caCertificates() const {
  return QSslCertificate::fromPath(dir_.filePath(QStringLiteral("ca.pem")));
}

namespace {
// Both limits are in milliseconds: one minute of processor time used by the node, and ten minutes
// by the clock.
constexpr qint64 startWorkLimitMs = 60000;
constexpr qint64 startClockLimitMs = 600000;
} // namespace

bool EjabberdServer::start() {
  if (process_.state() != QProcess::NotRunning)
    return true;
  // port_ is still 0 only before the first configuration. A restart keeps the ports, so clients
  // can reconnect to the same address, and it finds the same spool folder.
  if (port_ == 0 && !writeConfiguration())
    return false;
  // What the package's ejabberdctl sets before it starts the node, without its switch to the
  // system user and without a node name (no distribution, no epmd).
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("HOME"), dir_.path());
  environment.insert(QStringLiteral("EJABBERD_CONFIG_PATH"),
                     dir_.filePath(QStringLiteral("ejabberd.yml")));
  environment.insert(QStringLiteral("EJABBERD_LOG_PATH"),
                     dir_.filePath(QStringLiteral("ejabberd.log")));
  environment.insert(QStringLiteral("ERL_LIBS"), QStringLiteral("/usr/lib/x86_64-linux-gnu"));
  environment.insert(QStringLiteral("ERL_CRASH_DUMP"),
                     dir_.filePath(QStringLiteral("erl_crash.dump")));
  process_.setProcessEnvironment(environment);
  process_.setWorkingDirectory(dir_.path());
  process_.setProcessChannelMode(QProcess::MergedChannels);
  process_.start(QStringLiteral("erl"),
                 {QStringLiteral("-noinput"), QStringLiteral("-mnesia"), QStringLiteral("dir"),
                  ejabberdQuoted(dir_.filePath(QStringLiteral("spool"))),
                  // Idle schedulers sleep rather than spin: on a busy machine, spinning takes
                  // processors from everything else and counts as the node's own start work.
                  QStringLiteral("+sbwt"), QStringLiteral("none"), QStringLiteral("+sbwtdcpu"),
                  QStringLiteral("none"), QStringLiteral("+sbwtdio"), QStringLiteral("none"),
                  QStringLiteral("-s"), QStringLiteral("ejabberd")});
  if (!process_.waitForStarted(5000)) {
    error_ = QStringLiteral("ejabberd did not start: ") + process_.errorString();
    return false;
  }
  // The node is given a minute of its own processor time to listen: on a busy machine that can
  // take many minutes by the clock, which bounds only a node that never gets to run.
  QDeadlineTimer deadline(startClockLimitMs);
  const auto pid = pid_t(process_.processId());
  // Both ports are checked because registerAccount() uses the API port directly after start(); the
  // client port alone would not show that the API is ready.
  while (!(xmppTestPortAccepts(port_) && xmppTestPortAccepts(apiPort_))) {
    if (testsupport::processWorkMs(pid) > startWorkLimitMs || deadline.hasExpired() ||
        process_.state() != QProcess::Running) {
      // The process output and the log file are gathered before stop(), so the message shows the
      // node's state at the failure and nothing from its shutdown.
      error_ = QStringLiteral("ejabberd is not listening: ") +
               QString::fromLocal8Bit(process_.readAll() + log());
      stop();
      return false;
    }
    // Runs the event loop as it waits, which lets QProcess notice that the node has exited; a
    // plain sleep would leave state() at Running.
    QTest::qWait(50);
  }
  return true;
}

bool EjabberdServer::registerAccount(const QString &user, const QString &password) {
  if (!start())
    return false;
  // The account belongs to the one configured host, domain(). An answer other than 200 gives
  // false, with the server's text in error_.
  return ejabberdApiCall(apiPort_, "register",
                         {{QStringLiteral("user"), user},
                          {QStringLiteral("host"), domain()},
                          {QStringLiteral("password"), password}},
                         &error_);
}

void EjabberdServer::stop() {
  // SIGKILL is sent only when the helper returns false for SIGTERM, so a node that ends on request
  // can close its database first.
  if (!signalXmppTestServer(process_, SIGTERM))
    signalXmppTestServer(process_, SIGKILL);
}

void EjabberdServer::kill() {
  // Gives the node no chance to shut down, as in a crash; its folder stays, and start() can run it
  // again.
  signalXmppTestServer(process_, SIGKILL);
}

} // namespace testsupport
