#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

namespace testsupport {

// A loopback stand-in for an IRC server, for the traffic a real server will not produce
// (message tags, odd chunking, oversized lines, closing without ERROR, numerics the test
// server never sends). It accepts one client at a time and sends exactly what the test says.
class ScriptedIrcServer {
public:
  ScriptedIrcServer();
  bool listening() const { return server_.isListening(); }
  quint16 port() const { return server_.serverPort(); }

  // Waits for a client to connect; true once one is there.
  bool waitForClient(int timeoutMs = 5000);
  bool hasClient() const { return !client_.isNull(); }
  int clientsAccepted() const { return accepted_; }
  // Writes the bytes as they are (no line end added) and flushes them.
  void send(const QByteArray &bytes);
  // Closes the client's connection without any IRC farewell.
  void closeClient();

  // Lines the client sent, without CR LF, in order.
  QStringList received() const { return received_; }
  bool waitForLine(const QString &line, int timeoutMs = 5000);

private:
  QTcpServer server_;
  QPointer<QTcpSocket> client_;
  QByteArray pending_;
  QStringList received_;
  int accepted_ = 0;
};

} // namespace testsupport
