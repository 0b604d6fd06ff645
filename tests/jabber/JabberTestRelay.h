#pragma once

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// A TCP relay on 127.0.0.1 between the app and a server, on the test's thread, for the latest
// connection the app made. Each way can be held and let go again: the app's bytes (the relay
// reads no more of them, as a server that stops reading: the app's writes fill the system's
// buffers and stall) and the server's (kept from the app, as a slow way back). drop() ends both
// connections at once, as a network that fails.
class JabberTestRelay : public QObject {
public:
  static constexpr qint64 kBufferBytes = 64 * 1024;

  explicit JabberTestRelay(quint16 target) : target_(target) {
    listener_.listen(QHostAddress::LocalHost);
    QObject::connect(&listener_, &QTcpServer::newConnection, this, &JabberTestRelay::accept);
  }
  ~JabberTestRelay() override { drop(); }

  quint16 port() const { return listener_.serverPort(); }
  void holdAppBytes(bool hold) {
    appHeld_ = hold;
    pump();
  }
  void holdServerBytes(bool hold) {
    serverHeld_ = hold;
    pump();
  }
  void drop() {
    for (QTcpSocket *socket : {app_.data(), server_.data()})
      if (socket) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
      }
  }

private:
  void accept() {
    QTcpSocket *incoming = listener_.nextPendingConnection();
    if (!incoming)
      return;
    drop();
    app_ = incoming;
    server_ = new QTcpSocket(this);
    for (QTcpSocket *socket : {app_.data(), server_.data()}) {
      socket->setReadBufferSize(kBufferBytes);
      QObject::connect(socket, &QTcpSocket::readyRead, this, &JabberTestRelay::pump);
      QObject::connect(socket, &QTcpSocket::disconnected, this, &JabberTestRelay::ended);
    }
    QObject::connect(server_, &QTcpSocket::connected, this, &JabberTestRelay::pump);
    server_->connectToHost(QHostAddress::LocalHost, target_);
  }
  // One side ended its connection: the other gets what it was still owed, then the end.
  void ended() {
    pump();
    for (QTcpSocket *socket : {app_.data(), server_.data()})
      if (socket)
        socket->disconnectFromHost();
  }
  void pump() {
    if (!app_ || !server_ || server_->state() != QAbstractSocket::ConnectedState)
      return;
    if (!appHeld_)
      server_->write(app_->readAll());
    if (!serverHeld_)
      app_->write(server_->readAll());
  }

  const quint16 target_;
  QTcpServer listener_;
  QPointer<QTcpSocket> app_;
  QPointer<QTcpSocket> server_;
  bool appHeld_ = false;
  bool serverHeld_ = false;
};
