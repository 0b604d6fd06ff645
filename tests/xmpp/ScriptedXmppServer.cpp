#include "ScriptedXmppServer.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QSslKey>

ScriptedXmppServer::ScriptedXmppServer(Transport transport) : transport_(transport) {
  ready_ = certificates_.prepare() && listen(QHostAddress::LocalHost);
}

void ScriptedXmppServer::incomingConnection(qintptr descriptor) {
  auto *socket = new QSslSocket(this);
  if (!socket->setSocketDescriptor(descriptor)) {
    delete socket;
    return;
  }
  QFile key(certificates_.keyPath());
  key.open(QIODevice::ReadOnly);
  socket->setPrivateKey(QSslKey(&key, QSsl::Ec));
  socket->setLocalCertificate(QSslCertificate::fromPath(certificates_.certificatePath()).value(0));
  connect(socket, &QSslSocket::readyRead, this, [this, socket] { received_ += socket->readAll(); });
  client_ = socket;
  if (transport_ == Transport::DirectTls)
    socket->startServerEncryption();
}

bool ScriptedXmppServer::waitForReceived(const QByteArray &text, int timeoutMs) const {
  return testsupport::waitUntil([&] { return received_.contains(text); }, timeoutMs);
}

void ScriptedXmppServer::send(const QByteArray &bytes) {
  if (client_)
    client_->write(bytes);
}

void ScriptedXmppServer::closeConnection() {
  if (client_)
    client_->disconnectFromHost();
}

void ScriptedXmppServer::sendHeaderAndFeatures(const QByteArray &features) {
  send("<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
       "xmlns:stream='http://etherx.jabber.org/streams' id='s1' from='quorvex.test' "
       "version='1.0'><stream:features>" +
       features + "</stream:features>");
}
