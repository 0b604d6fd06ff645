#pragma once

#include <QProcess>
#include <QSslConfiguration>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// What the IRC tests need of a real server on loopback, whichever it is: a plain and a TLS
// listener on free ports, the TLS one with a certificate of a test CA made with openssl in the
// server's own folder.
class IrcTestServer {
public:
  IrcTestServer();
  virtual ~IrcTestServer() = default;
  IrcTestServer(const IrcTestServer &) = delete;
  IrcTestServer &operator=(const IrcTestServer &) = delete;

  // Writes the configuration, starts the server and waits until both ports accept; false with
  // the reason in error() otherwise.
  virtual bool start() = 0;
  virtual void stop() = 0;
  // Freezes the server process and lets it go on: its connections stay open but nothing is
  // answered meanwhile, as with a peer whose socket died unnoticed.
  void pause();
  void resume();
  QString error() const { return error_; }
  quint16 port() const { return port_; }
  quint16 tlsPort() const { return tlsPort_; }
  // The client configuration that trusts the test CA (and nothing else is changed).
  QSslConfiguration clientTlsConfiguration() const;

protected:
  // The server's process id, for pause() and resume().
  virtual qint64 processId() const = 0;
  // Before each start: the test CA and the server's certificate and key (ca.pem, server.pem,
  // server.key) in the server's folder, and the ports, chosen once (started again, the server
  // listens where it did); false with the reason in error() otherwise.
  bool prepare();
  // Starts the program in the server's folder and waits until both ports accept; false with
  // the reason in error() (and the process ended) otherwise.
  bool launch(QProcess &process, const QString &program, const QStringList &arguments);
  // Ends the server's process: asked first, killed when it does not end.
  static void endProcess(QProcess &process);
  // A file of the server's folder, readable by the server when it drops to another user.
  bool writeFile(const QString &name, const QByteArray &content);

  QTemporaryDir dir_;
  quint16 port_ = 0;
  quint16 tlsPort_ = 0;
  QString error_;

private:
  bool makeCertificates();
};

} // namespace testsupport
