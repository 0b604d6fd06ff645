/*
 * Listens on a free loopback port and, as the event loop runs, cuts what the client sends into
 * lines that the wait methods poll for. A new connection takes over client_ and clears the partial
 * line, while received_ keeps the lines of earlier clients.
 */
#include "support/ScriptedIrcServer.h"

#include "support/TestSupport.h"

namespace testsupport {

ScriptedIrcServer::ScriptedIrcServer() {
  server_.listen(QHostAddress::LocalHost, 0);
  QObject::connect(&server_, &QTcpServer::newConnection, [this] {
    while (QTcpSocket *socket = server_.nextPendingConnection()) {
      ++accepted_;
      client_ = socket;
      pending_.clear();
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        pending_ += socket->readAll();
        qsizetype end;
        // A read can end inside a line: "NICK a\r\nUS" adds "NICK a" and leaves "US" for the next
        // read.
        while ((end = pending_.indexOf("\r\n")) >= 0) {
          received_.append(QString::fromUtf8(pending_.left(end)));
          pending_.remove(0, end + 2);
        }
      });
    }
  });
}

bool ScriptedIrcServer::waitForClient(int timeoutMs) {
  return waitUntil([this] { return !client_.isNull(); }, timeoutMs);
}

void ScriptedIrcServer::send(const QByteArray &bytes) {
  if (!client_)
    return;
  client_->write(bytes);
  client_->flush();
}

void ScriptedIrcServer::closeClient() {
  if (!client_)
    return;
  client_->flush();
  client_->disconnectFromHost();
  client_ = nullptr;
}

bool ScriptedIrcServer::waitForLine(const QString &line, int timeoutMs) {
  // A line that came before the call counts too.
  return waitUntil([&] { return received_.contains(line); }, timeoutMs);
}

} // namespace testsupport
