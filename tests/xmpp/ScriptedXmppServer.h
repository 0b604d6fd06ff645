#pragma once

#include "support/ProsodyServer.h"

#include <QByteArray>
#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>

// A stand-in XMPP server whose every answer the test writes: it accepts one connection on
// 127.0.0.1, direct TLS with the certificate of a (never started) ProsodyServer for
// "quorvex.test" or plain text, and keeps what the client sent. For what a real server will not do
// on cue: skip a proof, send broken XML, ask for a session.
class ScriptedXmppServer : public QTcpServer {
public:
  enum class Transport { DirectTls, Plain };
  explicit ScriptedXmppServer(Transport transport = Transport::DirectTls);
  bool ready() const { return ready_; }
  QList<QSslCertificate> caCertificates() const { return certificates_.caCertificates(); }

  QByteArray received() const { return received_; }
  // Waits until the client has sent the text (since the last clear()).
  bool waitForReceived(const QByteArray &text, int timeoutMs = 5000) const;
  void clearReceived() { received_.clear(); }
  void send(const QByteArray &bytes);
  // Ends the connection as a server does that goes away: what it wrote still arrives first.
  void closeConnection();
  // The server's stream header followed by <stream:features> with the given content.
  void sendHeaderAndFeatures(const QByteArray &features);

protected:
  void incomingConnection(qintptr descriptor) override;

private:
  testsupport::ProsodyServer certificates_;
  Transport transport_;
  bool ready_ = false;
  QPointer<QSslSocket> client_;
  QByteArray received_;
};
