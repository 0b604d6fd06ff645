/*
 * Carries lines between one socket and its owner. open() replaces the socket and wires its signals
 * to handlers that ignore a socket no longer held; received bytes pass through drain() and
 * handOver(), which cut them into lines and report them in slices. Outgoing lines go to the send
 * queue, which calls back into write(), while sendNow() writes directly. Ends of the connection
 * meet in close() and fail(), except during a leave, when the queue is told instead. The timers
 * for time-out, retry, next slice, probe and keep-alive are stopped together by close().
 */
#include "irc/IRCConnection.h"

#include "irc/IRCLine.h"
#include "irc/IRCLog.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <limits>

namespace {

// Errors of a server that cannot be reached yet; every other error ends the attempt at once.
bool isUnreachable(QAbstractSocket::SocketError error) {
  switch (error) {
  case QAbstractSocket::ConnectionRefusedError:
  case QAbstractSocket::HostNotFoundError:
  case QAbstractSocket::NetworkError:
  case QAbstractSocket::SocketTimeoutError:
  case QAbstractSocket::TemporaryError:
  case QAbstractSocket::ProxyConnectionRefusedError:
  case QAbstractSocket::ProxyNotFoundError:
  case QAbstractSocket::ProxyConnectionTimeoutError:
    return true;
  default:
    return false;
  }
}

} // namespace

IRCConnection::IRCConnection(std::chrono::milliseconds timeout,
                             std::chrono::milliseconds retryInterval, QObject *parent)
    : QObject(parent),
      queue_({[this](const QString &line) { return write(line); },
              [this] {
                // The queue may ask for a flush while the socket is still connecting or in its TLS
                // handshake; that request is dropped.
                if (socket_ && isReady(socket_))
                  socket_->flush();
              },
              [this](const QString &description) { fail(description); }, [this] { close(); }}) {
  timeout_.setSingleShot(true);
  timeout_.setTimerType(Qt::PreciseTimer);
  timeout_.setInterval(timeout);
  QObject::connect(&timeout_, &QTimer::timeout, this, &IRCConnection::onTimeout);
  retry_.setSingleShot(true);
  retry_.setInterval(retryInterval);
  QObject::connect(&retry_, &QTimer::timeout, this, &IRCConnection::onRetry);
  probe_.setSingleShot(true);
  QObject::connect(&probe_, &QTimer::timeout, this, [this] { fail(probeFailure_); });
  keepAlive_.setSingleShot(true);
  QObject::connect(&keepAlive_, &QTimer::timeout, this, &IRCConnection::onQuiet);
  resume_.setSingleShot(true);
  // An interval of 0 fires on a later turn of the event loop, so input and painting get their
  // chance between two slices.
  resume_.setInterval(0);
  QObject::connect(&resume_, &QTimer::timeout, this, [this] {
    if (socket_)
      drain(socket_);
  });
}

IRCConnection::~IRCConnection() {
  if (socket_) {
    // Cut off first, because abort() can emit signals that would otherwise reach an object already
    // being destroyed.
    socket_->disconnect(this);
    socket_->abort();
  }
}

void IRCConnection::setSslConfiguration(const QSslConfiguration &configuration) {
  sslConfiguration_ = configuration;
}

void IRCConnection::open(const QString &host, quint16 port, bool useTLS) {
  // Resets all state of the earlier attempt, so that the timers, the line buffer and the send
  // queue start empty for the new socket.
  close();
  host_ = host;
  port_ = port;
  QTcpSocket *socket = nullptr;
  if (useTLS) {
    auto *tls = new QSslSocket(this);
    if (sslConfiguration_)
      tls->setSslConfiguration(*sslConfiguration_);
    QObject::connect(tls, &QSslSocket::encrypted, this, [this, tls] { onReady(tls); });
    socket = tls;
  } else {
    socket = new QTcpSocket(this);
  }
  // Without a limit Qt would read everything the server sends into memory, even while slices wait
  // for their turn.
  socket->setReadBufferSize(readBufferBytes);
  socket_ = socket;
  queue_.start();
  QObject::connect(socket, &QTcpSocket::connected, this, [this, socket] { onEstablished(socket); });
  // While a slice is waiting for the next turn, what arrives waits with it: one slice a turn.
  QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
    if (!resume_.isActive())
      drain(socket);
  });
  QObject::connect(socket, &QTcpSocket::errorOccurred, this,
                   [this, socket](QAbstractSocket::SocketError error) { onError(socket, error); });
  QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] { onClosed(socket); });
  qCDebug(ircLog) << "connecting to" << host << port << (useTLS ? "with TLS" : "in plain text");
  startConnecting();
  // Started once per open() and not by a retry, so the retries share one time limit, which runs
  // until stopTimeout() or close().
  timeout_.start();
}

void IRCConnection::startConnecting() {
  if (auto *tls = qobject_cast<QSslSocket *>(socket_.data()))
    tls->connectToHostEncrypted(host_, port_);
  else
    socket_->connectToHost(host_, port_);
}

void IRCConnection::close() {
  // Tells a handOver() further up the stack that the connection it was reading for is over, even
  // if a new one has been opened since.
  ++generation_;
  timeout_.stop();
  retry_.stop();
  resume_.stop();
  probe_.stop();
  keepAlive_.stop();
  ending_.reset();
  if (QTcpSocket *socket = socket_) {
    // The member is emptied before the abort, so the connection already counts as closed.
    // deleteLater() is needed because close() may run inside one of this socket's own signals,
    // where deleting it at once would pull it from under its caller.
    socket_ = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
  }
  established_ = false;
  buffer_.clear();
  queue_.stop();
}

void IRCConnection::abandon(const QString &reason) {
  queue_.abandon(reason);
}

void IRCConnection::leave(std::function<void()> ended, std::chrono::milliseconds within) {
  queue_.leave(std::move(ended), within);
}

// Needs a socket to be held. Success means that the socket took all the bytes into its buffer, not
// that the server has them; that is for the queue's confirmation to find out. The size compared is
// that of the UTF-8 bytes with CR LF, not the number of characters.
std::optional<QString> IRCConnection::write(const QString &line) {
  const QByteArray bytes = (line + QLatin1String("\r\n")).toUtf8();
  if (socket_->write(bytes) != bytes.size())
    return socket_->errorString();
  return std::nullopt;
}

void IRCConnection::confirmByEcho(bool labelled) {
  queue_.confirmByEcho(labelled);
}

void IRCConnection::confirmByPing() {
  queue_.confirmByPing();
}

bool IRCConnection::echoed(const QString &target, const std::optional<QString> &label) {
  return queue_.echoed(target, label);
}

void IRCConnection::answered(const QString &label) {
  queue_.answered(label);
}

void IRCConnection::stopTimeout() {
  timeout_.stop();
}

void IRCConnection::probe(std::chrono::milliseconds wait) {
  if (!socket_ || !established_)
    return;
  probeFailure_ = QString::fromLatin1(lostWhileAsleepText);
  // Starts over a probe already running, with the new wait and the failure text set above. The
  // answer need not be the matching PONG: handOver() stops the timer on whatever line comes first.
  probe_.start(wait);
  sendNow(QLatin1String("PING :") + QLatin1String(probeToken));
}

void IRCConnection::setKeepAlive(std::chrono::milliseconds quiet, std::chrono::milliseconds wait) {
  keepAliveQuiet_ = quiet;
  keepAliveWait_ = wait;
  // Only a running check is restarted with the new time; otherwise onEstablished() starts it with
  // the stored value.
  if (keepAlive_.isActive())
    keepAlive_.start(keepAliveQuiet_);
}

void IRCConnection::onQuiet() {
  if (!socket_ || queue_.leaving())
    return;
  // Lines came meanwhile: the silence is measured from the last of them.
  const std::chrono::milliseconds heard(lastHeard_.elapsed());
  if (heard < keepAliveQuiet_) {
    keepAlive_.start(keepAliveQuiet_ - heard);
    return;
  }
  // Set again before the checks below, so the watch continues when this round sends no PING
  // because a probe is already out or the TLS handshake is not done.
  keepAlive_.start(keepAliveQuiet_);
  if (probe_.isActive() || !isReady(socket_))
    return;
  qCDebug(ircLog) << "the server has been silent; probing it";
  probeFailure_ = QString::fromLatin1(disconnectedText);
  probe_.start(keepAliveWait_);
  sendNow(QLatin1String("PING :") + QLatin1String(keepAliveToken));
}

void IRCConnection::send(const QString &line, Completion completion, const QString &target) {
  queue_.send(line, std::move(completion), target);
}

void IRCConnection::sendNow(const QString &line) {
  if (!socket_)
    return;
  if (const std::optional<QString> error = write(line))
    qCDebug(ircLog) << "a line was not written:" << *error;
}

bool IRCConnection::refuse(const QString &target, const QString &reason,
                           const std::optional<QString> &label) {
  return queue_.refuse(target, reason, label);
}

void IRCConnection::consume(const QByteArray &bytes) {
  buffer_.append(bytes);
  // With no deadline and the largest count, the call does not pause, so the bytes are worked
  // through before this returns.
  int lines = std::numeric_limits<int>::max();
  handOver(QDeadlineTimer(QDeadlineTimer::Forever), lines);
}

// Takes the count by reference, so that several calls within one slice share a single budget. An
// incomplete line stays in the buffer for the bytes to come, unless it has grown over the limit,
// which fails the connection.
IRCConnection::HandOver IRCConnection::handOver(const QDeadlineTimer &deadline, int &lines) {
  const quint64 generation = generation_;
  for (; lines > 0 && !deadline.hasExpired(); --lines) {
    const std::optional<QString> line = buffer_.takeLine();
    if (!line) {
      if (!buffer_.oversized())
        return HandOver::done;
      fail(QString::fromLatin1(oversizedLineText));
      return HandOver::ended;
    }
    // Each line, whatever it says, proves the server alive: it ends a pending probe and restarts
    // the measure of silence.
    probe_.stop();
    lastHeard_.start();
    // While leaving, only what becomes of the written lines is still told: the confirmation,
    // and the server's numeric replies, which carry its refusals.
    if (!queue_.takeConfirmation(*line) && (!queue_.leaving() || queue_.mayTellOutcome(*line)))
      emit lineReceived(*line);
    // A receiver may have closed or reopened the connection while handling the line. The buffer
    // was then cleared or belongs to the new connection, so the loop must not go on.
    if (generation != generation_)
      return HandOver::ended; // the line ended this connection: what followed it belonged to it
  }
  return HandOver::paused;
}

// Alternates between handing over buffered lines and reading more from the socket, until both are
// used up or the slice is over. If 700 short lines are waiting, at most 512 are reported now and
// the other 188 follow in a later turn, or more of them if the 8 ms pass first.
void IRCConnection::drain(QTcpSocket *socket) {
  const QDeadlineTimer deadline(readSlice);
  int lines = readSliceLines;
  while (socket == socket_) {
    switch (handOver(deadline, lines)) {
    case HandOver::ended:
      return;
    case HandOver::paused:
      resume_.start();
      return;
    case HandOver::done:
      break;
    }
    if (socket->bytesAvailable() > 0) {
      // Reached only when the buffer holds no complete line, so at most one read is added to an
      // unfinished line.
      buffer_.append(socket->read(IRCLineBuffer::maximumPendingBytes));
      continue;
    }
    // A copy, because close() resets ending_ while the text is still needed. Getting here means
    // that the received lines have all been reported, so the end may now take effect.
    if (const std::optional<Ending> ending = ending_) {
      if (queue_.leaving()) {
        queue_.endLeave(ending->closedByServer ? QString::fromLatin1(disconnectedText)
                                               : ending->failure);
      } else if (ending->closedByServer) {
        qCDebug(ircLog) << "the server closed the connection";
        // Closed before the signal, so that a receiver may call open() from its handler without
        // the new connection being closed afterwards.
        close();
        emit closed();
      } else {
        fail(ending->failure);
      }
    }
    return;
  }
}

void IRCConnection::endAfterDrain(QTcpSocket *socket, Ending ending) {
  // One hang-up can arrive both as an error and as a disconnect; the second must not change how
  // the first is reported.
  if (!ending_)
    ending_ = std::move(ending);
  // A slice waiting for the next turn ends the connection once it has taken the rest.
  if (!resume_.isActive())
    drain(socket);
}

void IRCConnection::onEstablished(QTcpSocket *socket) {
  if (socket != socket_)
    return;
  established_ = true;
  qCDebug(ircLog) << "connected to" << host_ << port_;
  // A retry still pending would otherwise abort the connection just made.
  retry_.stop();
  // A line waits for no acknowledgement of the one before it.
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  lastHeard_.start();
  keepAlive_.start(keepAliveQuiet_);
  // A TLS socket has only reached the server here; its ready() follows from onReady() once the
  // handshake is done.
  if (!qobject_cast<QSslSocket *>(socket))
    emit ready();
}

void IRCConnection::onReady(QTcpSocket *socket) {
  if (socket == socket_)
    emit ready();
}

void IRCConnection::onError(QTcpSocket *socket, QAbstractSocket::SocketError error) {
  if (socket != socket_)
    return;
  qCDebug(ircLog) << "connection error:" << socket->errorString();
  // The server closing a ready connection is an ordinary end, reported by closed() rather than
  // failed().
  if (error == QAbstractSocket::RemoteHostClosedError && isReady(socket)) {
    onClosed(socket);
    return;
  }
  // Only an attempt that has not reached the server is retried. The same error on an established
  // connection ends it.
  if (!established_ && isUnreachable(error)) {
    // Keep trying until the time-out decides.
    retry_.start();
    emit unreachable(socket->errorString());
    return;
  }
  endAfterDrain(socket, Ending{false, socket->errorString()});
}

void IRCConnection::onClosed(QTcpSocket *socket) {
  if (socket != socket_ || !established_)
    return;
  // A hang-up during the TLS handshake fails the attempt; only a ready connection is closed.
  if (!isReady(socket)) {
    fail(socket->errorString());
    return;
  }
  // Everything the server sent before closing is reported first.
  endAfterDrain(socket, Ending{true, {}});
}

// A plain connection once it reached the server, a TLS connection once its handshake is done.
bool IRCConnection::isReady(QTcpSocket *socket) const {
  if (const auto *tls = qobject_cast<QSslSocket *>(socket))
    return tls->isEncrypted();
  return established_;
}

void IRCConnection::onTimeout() {
  if (socket_)
    fail(QString::fromLatin1(timedOutText));
}

void IRCConnection::onRetry() {
  if (!socket_ || established_)
    return;
  // Returns the same socket to its unconnected state, so that it can connect again with its signal
  // connections kept.
  socket_->abort();
  startConnecting();
}

void IRCConnection::fail(const QString &description) {
  qCDebug(ircLog) << "connection failed:" << description;
  // During a leave the owner hears nothing of the failure; the queue settles the waiting lines
  // with this description.
  if (queue_.leaving()) {
    queue_.endLeave(description);
    return;
  }
  close();
  emit failed(description);
}
