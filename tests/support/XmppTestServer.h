#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QString>

namespace testsupport {

// A real XMPP server the tests start on 127.0.0.1 (prosody or ejabberd), serving the domain
// "quorvex.test" with STARTTLS and a certificate signed by a test CA of its own.
class XmppTestServer {
public:
  virtual ~XmppTestServer() = default;

  // Starts the server and waits until it accepts; false with the reason in error() otherwise.
  virtual bool start() = 0;
  // Adds an account on the domain.
  virtual bool registerAccount(const QString &user, const QString &password) = 0;
  // Ends the server at once (SIGKILL), as a crash would: no stream is closed.
  virtual void kill() = 0;
  virtual QString error() const = 0;
  // What the server logged so far.
  virtual QByteArray log() const = 0;
  virtual quint16 port() const = 0;
  // The test CA that signed the server certificate.
  virtual QList<QSslCertificate> caCertificates() const = 0;
  QString domain() const { return QStringLiteral("quorvex.test"); }
};

// Writes a test CA (ca.pem, ca.key) and a server certificate it signed for the name
// (server.pem, server.key) into the folder with openssl, valid two days from now or, when
// expired, until yesterday; false with the reason in *error otherwise.
bool makeXmppTestCertificates(const QString &folder, const QString &certifiedName, bool expired,
                              QString *error);

// Runs a command-line tool to its end; false with its output in *error otherwise.
bool runXmppTestTool(const QString &program, const QStringList &arguments,
                     const QString &workingDirectory, QString *error);

// Sends the signal to the server by its process id and waits for its end; true once it ended.
bool signalXmppTestServer(QProcess &process, int signal);

// A file of the server's folder written whole, or read whole (empty when it cannot be read).
bool writeXmppTestFile(const QString &path, const QByteArray &content);
QByteArray readXmppTestFile(const QString &path);

// Whether something accepts TCP connections on the loopback port.
bool xmppTestPortAccepts(quint16 port);

} // namespace testsupport
