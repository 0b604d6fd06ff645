#include "app/SingleInstanceClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QTimer>

SingleInstanceClient::SingleInstanceClient(const QString &socketPath, QObject *parent)
    : QObject(parent), socketPath_(socketPath), retry_(new QTimer(this)) {
  retry_->setSingleShot(true);
  retry_->setInterval(retryIntervalMs);
  connect(retry_, &QTimer::timeout, this, &SingleInstanceClient::attempt);
}

void SingleInstanceClient::forward(const QStringList &paths) {
  message_ = QJsonDocument(QJsonArray::fromStringList(paths)).toJson(QJsonDocument::Compact);
  attempt();
}

void SingleInstanceClient::attempt() {
  if (socket_)
    socket_->deleteLater();
  socket_ = new QLocalSocket(this);
  QLocalSocket *socket = socket_;
  connect(socket, &QLocalSocket::connected, this, [this, socket] {
    connected_ = true;
    socket->write(message_);
    // Closing tells the instance the message is complete; it waits for the bytes to go.
    socket->disconnectFromServer();
  });
  connect(socket, &QLocalSocket::disconnected, this, [this] { finish(true); });
  connect(socket, &QLocalSocket::errorOccurred, this, [this, socket] {
    // Once connected the message is on its way; only a refused connection is tried again.
    if (connected_ || socket->state() == QLocalSocket::ConnectedState)
      return;
    if (--attemptsLeft_ > 0)
      retry_->start();
    else
      finish(false);
  });
  socket->connectToServer(socketPath_);
}

void SingleInstanceClient::finish(bool delivered) {
  if (finished_)
    return;
  finished_ = true;
  emit finished(delivered);
}
