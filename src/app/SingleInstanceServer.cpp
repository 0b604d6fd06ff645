/*
 * Makes one process the owner of a local socket and turns what later launches send it into lists
 * of paths. claim() takes the lock, then listens; accept() gathers each peer's bytes until it
 * disconnects, which marks the end of the message, and decode() checks them before pathsReceived
 * goes out.
 */
#include "app/SingleInstanceServer.h"

#include "app/DocumentPaths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The peer's user, from the kernel; a peer of another user (or one we cannot tell) is refused.
bool singleInstanceSameUser(const QLocalSocket &socket) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials,
                 &size) != 0)
    return false;
  return credentials.uid == getuid();
}

} // namespace

QString SingleInstanceServer::defaultFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

SingleInstanceServer::SingleInstanceServer(const QString &folder, QObject *parent)
    : QObject(parent), folder_(folder), lock_(folder + QLatin1Char('/') + QLatin1String(lockName)) {
  // Zero turns off expiry by age, so an instance running for hours keeps its lock.
  lock_.setStaleLockTime(0);
}

SingleInstanceServer::~SingleInstanceServer() = default;

QString SingleInstanceServer::socketPath() const {
  return folder_ + QLatin1Char('/') + QLatin1String(socketName);
}

bool SingleInstanceServer::claim() {
  if (server_)
    return true;
  // The lock tells a live instance from a socket left behind by one that crashed.
  if (!lock_.tryLock(0)) {
    error_ = QStringLiteral("Another instance is running.");
    return false;
  }
  // Only under the lock: earlier, this could remove a live instance's socket. A leftover file
  // would make listen() fail.
  QLocalServer::removeServer(socketPath());
  auto server = std::make_unique<QLocalServer>();
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(socketPath())) {
    error_ = server->errorString();
    lock_.unlock();
    return false;
  }
  connect(server.get(), &QLocalServer::newConnection, this, &SingleInstanceServer::accept);
  server_ = std::move(server);
  return true;
}

void SingleInstanceServer::accept() {
  while (QLocalSocket *socket = server_->nextPendingConnection()) {
    socket->setParent(this);
    if (!singleInstanceSameUser(*socket)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // Shared by the handlers below, so its life is tied to the socket, not to whichever handler
    // runs last.
    auto *buffer = new QByteArray;
    connect(socket, &QObject::destroyed, this, [buffer] { delete buffer; });
    connect(socket, &QLocalSocket::readyRead, this, [socket, buffer] {
      buffer->append(socket->readAll());
      // Too long: dropped whole, nothing of it is used.
      if (buffer->size() > maximumMessageBytes) {
        // abort() leads to the disconnected handler, where an empty buffer fails to parse and
        // emits nothing.
        buffer->clear();
        socket->abort();
      }
    });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
      // Picks up bytes not yet read at the close; hence the second size check.
      if (socket->isOpen())
        buffer->append(socket->readAll());
      if (buffer->size() <= maximumMessageBytes)
        if (const std::optional<QStringList> paths = decode(*buffer))
          emit pathsReceived(*paths);
      socket->deleteLater();
    });
    // Counted from the connection, not the last read; the socket as context cancels it once
    // destroyed.
    QTimer::singleShot(readTimeoutMs, socket, [socket, buffer] {
      buffer->clear();
      socket->abort();
    });
  }
}

std::optional<QStringList> SingleInstanceServer::decode(const QByteArray &message) {
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(message, &parseError);
  if (parseError.error != QJsonParseError::NoError || !document.isArray())
    return std::nullopt;
  const QJsonArray array = document.array();
  // Counts all elements, though non-strings are then skipped: ["/a", 3] passes on just /a.
  if (array.size() > maximumPaths)
    return std::nullopt;
  QStringList paths;
  for (const QJsonValue &value : array)
    if (value.isString())
      paths.append(value.toString());
  return DocumentPaths::acceptable(paths);
}
