#pragma once

#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/XmppTestServer.h"

namespace testsupport {

// A real XMPP server for tests: prosody on 127.0.0.1, on free ports (one plain port that offers
// STARTTLS, one direct-TLS port), from a configuration written here, serving the domain
// "quorvex.test" with a certificate signed by a test CA made with openssl. Stopped (or killed)
// by the process id it was started with.
class ProsodyServer : public XmppTestServer {
public:
  struct Options {
    bool tls = true;                  // false: no STARTTLS offered, no direct-TLS port
    bool certificateForDomain = true; // false: the certificate names another domain
    bool expiredCertificate = false;  // true: the certificate's validity ended yesterday
    int scramIterations = 0;          // the SCRAM iteration count of accounts; 0: prosody's own
    bool streamManagement = true;     // false: no stream management offered
    int stanzaSizeLimit =
        0; // the most bytes a signed-in client's stanza may take; 0: prosody's own
  };

  ProsodyServer();
  explicit ProsodyServer(Options options);
  ~ProsodyServer() override;
  ProsodyServer(const ProsodyServer &) = delete;
  ProsodyServer &operator=(const ProsodyServer &) = delete;

  // Writes the certificates and the configuration without starting the server (start() and
  // registerAccount() do it when it was not done); false with the reason in error().
  bool prepare();
  // Writes the certificates and the configuration when needed, starts the server and waits until
  // its ports accept; false with the reason in error() otherwise.
  bool start() override;
  // Adds an account on the domain; the server may be running.
  bool registerAccount(const QString &user, const QString &password) override;
  // Gives an account a roster of these contacts (address and name, subscription "both") as the
  // server stores it; the server may be running (it reads a roster as the account signs in).
  bool writeRoster(const QString &user, const QList<QPair<QString, QString>> &contacts);
  void stop();
  // Ends the server at once (SIGKILL), as a crash would: no stream is closed.
  void kill() override;
  QString error() const override { return error_; }
  // What the server logged so far (from "info" on).
  QByteArray log() const override;

  quint16 port() const override { return port_; }
  quint16 directTlsPort() const { return directTlsPort_; }
  // The test CA that signed the server certificate, and its PEM file.
  QList<QSslCertificate> caCertificates() const override;
  QString caPath() const { return dir_.filePath(QStringLiteral("ca.pem")); }
  // The server's certificate and key (PEM), for a scripted server that stands in for it.
  QString certificatePath() const { return dir_.filePath(QStringLiteral("server.pem")); }
  QString keyPath() const { return dir_.filePath(QStringLiteral("server.key")); }

private:
  bool makeCertificates();
  bool writeConfiguration();
  Options options_;
  QTemporaryDir dir_;
  QProcess process_;
  quint16 port_ = 0;
  quint16 directTlsPort_ = 0;
  QString error_;
};

// A suite whose tests share one prosody with TLS, started before the first test and stopped
// after the last, with the accounts "alice" and "bob" (passwords kAlicePassword and
// kBobPassword).
class ProsodySuite : public ::testing::Test {
protected:
  static constexpr char kAlicePassword[] = "alice-secret";
  static constexpr char kBobPassword[] = "bob-secret";

  static void SetUpTestSuite() {
    server = new ProsodyServer();
    if (!server->registerAccount(QStringLiteral("alice"), QLatin1String(kAlicePassword)) ||
        !server->registerAccount(QStringLiteral("bob"), QLatin1String(kBobPassword)) ||
        !server->start())
      FAIL() << server->error().toStdString();
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  static inline ProsodyServer *server = nullptr;
};

} // namespace testsupport
