/*
 * Puts a local socket server in front of the session bus and points DBUS_SESSION_BUS_ADDRESS at
 * it. take() parks clients in held_ until release(); from then on relay() gives each client a
 * socket of its own to the saved address and copies bytes both ways. The destructor writes the
 * saved address back.
 */
#include "support/HeldSessionBus.h"

#include <QFile>
#include <QLocalSocket>

namespace testsupport {

namespace {

constexpr auto heldBusPathKey = "unix:path=";

// The socket path of a "unix:path=…[,key=value…]" address; empty for any other kind.
QString heldBusSocketPath(const QByteArray &address) {
  if (!address.startsWith(heldBusPathKey))
    return {};
  const QByteArray rest = address.mid(qsizetype(qstrlen(heldBusPathKey)));
  return QFile::decodeName(rest.left(rest.indexOf(',')));
}

} // namespace

HeldSessionBus::HeldSessionBus()
    : savedAddress_(qgetenv("DBUS_SESSION_BUS_ADDRESS")),
      busPath_(heldBusSocketPath(savedAddress_)) {
  connect(&server_, &QLocalServer::newConnection, this, &HeldSessionBus::take);
  const QString path = dir_.filePath(QStringLiteral("bus"));
  if (server_.listen(path))
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(path));
}

HeldSessionBus::~HeldSessionBus() {
  qputenv("DBUS_SESSION_BUS_ADDRESS", savedAddress_);
}

void HeldSessionBus::release() {
  released_ = true;
  for (QLocalSocket *client : std::exchange(held_, {}))
    relay(client);
}

void HeldSessionBus::take() {
  // One newConnection signal can stand for several waiting clients, so the queue is emptied.
  while (QLocalSocket *client = server_.nextPendingConnection()) {
    client->setParent(this);
    if (released_)
      relay(client);
    else
      held_.append(client); // what it sends waits in its buffer, unread
  }
}

void HeldSessionBus::relay(QLocalSocket *client) {
  auto *bus = new QLocalSocket(client);
  // Bytes sent before the bus connection stands remain in the client's buffer: the readyRead
  // handler leaves them there, and they go out here first, in order.
  connect(bus, &QLocalSocket::connected, client, [client, bus] { bus->write(client->readAll()); });
  connect(client, &QLocalSocket::readyRead, bus, [client, bus] {
    if (bus->state() == QLocalSocket::ConnectedState)
      bus->write(client->readAll());
  });
  connect(bus, &QLocalSocket::readyRead, client, [client, bus] { client->write(bus->readAll()); });
  connect(bus, &QLocalSocket::disconnected, client, &QLocalSocket::disconnectFromServer);
  connect(client, &QLocalSocket::disconnected, bus, &QLocalSocket::disconnectFromServer);
  bus->connectToServer(busPath_);
}

} // namespace testsupport
