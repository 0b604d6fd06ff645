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

// Completions are called from the event loop, never from inside the call that wrote the line.
void completeLater(QObject *context, IRCConnection::Completion completion,
                   const std::optional<QString> &error) {
  if (completion)
    QTimer::singleShot(0, context,
                       [completion = std::move(completion), error] { completion(error); });
}

} // namespace

IRCConnection::IRCConnection(std::chrono::milliseconds timeout,
                             std::chrono::milliseconds retryInterval, QObject *parent)
    : QObject(parent) {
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
  paced_.setSingleShot(true);
  paced_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&paced_, &QTimer::timeout, this, &IRCConnection::writeDue);
  // The lines of this turn are written first: the turn's end closes their batch.
  batchEnd_.setSingleShot(true);
  batchEnd_.setInterval(0);
  QObject::connect(&batchEnd_, &QTimer::timeout, this, [this] { closeBatch(); });
  leaveEnd_.setSingleShot(true);
  leaveEnd_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&leaveEnd_, &QTimer::timeout, this, &IRCConnection::endLeavePace);
  resume_.setSingleShot(true);
  resume_.setInterval(0);
  QObject::connect(&resume_, &QTimer::timeout, this, [this] {
    if (socket_)
      drain(socket_);
  });
}

IRCConnection::~IRCConnection() {
  if (socket_) {
    socket_->disconnect(this);
    socket_->abort();
  }
}

void IRCConnection::setSslConfiguration(const QSslConfiguration &configuration) {
  sslConfiguration_ = configuration;
}

void IRCConnection::open(const QString &host, quint16 port, bool useTLS) {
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
  socket->setReadBufferSize(readBufferBytes);
  socket_ = socket;
  pace_ = IRCSendPace();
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
  timeout_.start();
}

void IRCConnection::startConnecting() {
  if (auto *tls = qobject_cast<QSslSocket *>(socket_.data()))
    tls->connectToHostEncrypted(host_, port_);
  else
    socket_->connectToHost(host_, port_);
}

void IRCConnection::close() {
  ++generation_;
  timeout_.stop();
  retry_.stop();
  resume_.stop();
  probe_.stop();
  keepAlive_.stop();
  paced_.stop();
  batchEnd_.stop();
  leaveEnd_.stop();
  ending_.reset();
  if (QTcpSocket *socket = socket_) {
    socket_ = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
  }
  established_ = false;
  buffer_.clear();
  echoing_ = false;
  // A leave under way ends with the connection: what it lost fails before it is told.
  const std::function<void()> ended = std::exchange(leaving_, {});
  for (Completion &completion : takeWaiting()) {
    if (ended)
      completion(QString::fromLatin1(disconnectedText));
    else
      completeLater(this, std::move(completion), QString::fromLatin1(disconnectedText));
  }
  if (ended)
    ended();
}

std::vector<IRCConnection::Completion> IRCConnection::takeWaiting() {
  std::vector<Completion> all = confirmations_.takeAll();
  std::vector<Completion> echoes = echoes_.takeAll();
  std::move(echoes.begin(), echoes.end(), std::back_inserter(all));
  std::vector<Completion> unwritten = takeUnwritten();
  std::move(unwritten.begin(), unwritten.end(), std::back_inserter(all));
  return all;
}

std::vector<IRCConnection::Completion> IRCConnection::takeUnwritten() {
  std::vector<Completion> all;
  for (std::deque<Queued> *queue : {&typed_, &queue_})
    for (Queued &queued : *queue)
      if (queued.completion)
        all.push_back(std::move(queued.completion));
  typed_.clear();
  queue_.clear();
  return all;
}

void IRCConnection::abandon(const QString &reason) {
  std::vector<Completion> lost = confirmations_.takeAll();
  std::vector<Completion> echoes = echoes_.takeAll();
  std::move(echoes.begin(), echoes.end(), std::back_inserter(lost));
  std::vector<Completion> unwritten = takeUnwritten();
  const std::function<void()> ended = std::exchange(leaving_, {});
  close();
  for (Completion &completion : lost)
    completion(reason);
  for (Completion &completion : unwritten)
    completion(QString::fromLatin1(quitBeforeSentText));
  if (ended)
    ended();
}

void IRCConnection::leave(std::function<void()> ended, std::chrono::milliseconds within) {
  if (!socket_ || (!hasQueued() && !waitsForServer())) {
    ended();
    return;
  }
  leaving_ = std::move(ended);
  // The lines waiting go on at the pace (a server that counts its clients' commands drops one
  // that floods it) while the quit's wait leaves time for the answer to their confirmation.
  leaveEnd_.start(within - within / confirmationShare);
  writeDue();
}

void IRCConnection::endLeavePace() {
  if (!leaving_)
    return;
  paced_.stop();
  for (Completion &completion : takeUnwritten())
    completion(QString::fromLatin1(quitBeforeSentText));
  closeBatch(true);
  if (!waitsForServer() && !hasQueued())
    endLeave(std::nullopt);
}

void IRCConnection::endLeave(const std::optional<QString> &lost) {
  if (!leaving_)
    return;
  leaveEnd_.stop();
  if (lost) {
    abandon(*lost);
    return;
  }
  // Everything was confirmed: the connection stays until the application has ended.
  std::exchange(leaving_, {})();
}

bool IRCConnection::mayShareBatch(const Queued &next, IRCSendPace::Clock::time_point now) const {
  // A line typed on its own (not a paste's) goes rather than wait for a
  // PING the pace has no room for beside it: the user's schedule first. The batch's answer
  // settles its lines to the target together.
  return !leaving_ && next.alone && pace_.wait(now, 1).count() > 0;
}

bool IRCConnection::hasQueued() const {
  return !typed_.empty() || !queue_.empty();
}

IRCConnection::Queued *IRCConnection::nextQueued() {
  if (!typed_.empty())
    return &typed_.front();
  return queue_.empty() ? nullptr : &queue_.front();
}

void IRCConnection::writeNext() {
  std::deque<Queued> &from = typed_.empty() ? queue_ : typed_;
  Queued next = std::move(from.front());
  from.pop_front();
  if (echoing_ && next.completion) {
    // The label goes in the line's tags, which the server counts apart from the line's length.
    const std::optional<QString> label = echoes_.add(std::move(next.completion), next.target);
    if (const std::optional<QString> error =
            write(label ? QLatin1String("@label=") + *label + u' ' + next.line : next.line))
      if (std::optional<IRCSendConfirmations::Outcome> lost =
              echoes_.refuse(next.target, *error, label))
        completeLater(this, std::move(lost->first), lost->second);
    return;
  }
  if (const std::optional<QString> error = write(next.line))
    completeLater(this, std::move(next.completion), *error);
  else if (next.completion && confirmations_.add(std::move(next.completion), next.target))
    batchOpened_ = IRCSendPace::Clock::now();
}

void IRCConnection::writeDue() {
  if (!socket_)
    return;
  const IRCSendPace::Clock::time_point now = IRCSendPace::Clock::now();
  while (const Queued *next = nextQueued()) {
    // The open batch is closed first when it holds a line to the same target (a refusal would
    // name neither of the two), and while lines flow once it holds its share of the pace.
    const bool separate = confirmations_.holds(next->target) && !mayShareBatch(*next, now);
    const bool confirmFirst = separate || confirmations_.batchSize() >= confirmationShare - 1;
    if (!pace_.take(now))
      break;
    if (confirmFirst)
      writeConfirmation();
    else
      writeNext();
    if (!socket_)
      return;
  }
  if (hasQueued()) {
    paced_.start(std::max(pace_.wait(now), std::chrono::milliseconds(1)));
    return;
  }
  // The lines of this turn are written first: the turn's end closes their batch. A leave's
  // lines are confirmed at once: no line of the user's comes after them.
  if (leaving_)
    closeBatch(true);
  else if (confirmations_.batchOpen() && !batchEnd_.isActive())
    batchEnd_.start();
}

void IRCConnection::closeBatch(bool now) {
  batchEnd_.stop();
  if (!socket_ || !confirmations_.batchOpen())
    return;
  if (!now) {
    // The lines still waiting are confirmed as they go.
    if (hasQueued())
      return;
    using std::chrono::milliseconds;
    const IRCSendPace::Clock::time_point at = IRCSendPace::Clock::now();
    // Owed once the batch holds its share of the pace or has waited its time: it takes the
    // pace's next place. Before, it goes only while the user's next lines keep their burst.
    const IRCSendPace::Clock::duration age = at - batchOpened_;
    const bool owed =
        confirmations_.batchSize() >= confirmationShare - 1 || age >= confirmationWait;
    const int reserve = owed ? 0 : freeConfirmationReserve;
    if (!pace_.take(at, reserve)) {
      milliseconds wait = pace_.wait(at, reserve);
      if (!owed)
        wait = std::min(wait, std::chrono::ceil<milliseconds>(confirmationWait - age));
      paced_.start(std::max(wait, milliseconds(1)));
      return;
    }
  }
  writeConfirmation();
  // What the system takes now leaves even if the event loop never turns again.
  if (now && socket_ && isReady(socket_))
    socket_->flush();
}

void IRCConnection::writeConfirmation() {
  if (const std::optional<QString> ping = confirmations_.closeBatch())
    if (const std::optional<QString> error = write(*ping))
      fail(*error);
}

std::optional<QString> IRCConnection::write(const QString &line) {
  const QByteArray bytes = (line + QLatin1String("\r\n")).toUtf8();
  if (socket_->write(bytes) != bytes.size())
    return socket_->errorString();
  return std::nullopt;
}

bool IRCConnection::takeConfirmation(const QString &line) {
  if (!confirmations_.pending() || !line.contains(QLatin1String(IRCSendConfirmations::tokenPrefix)))
    return false;
  const std::optional<IRCLine> parsed = IRCLine::parse(line);
  if (!parsed || parsed->command != QLatin1String("PONG") || parsed->params.isEmpty())
    return false;
  settled(confirmations_.confirm(parsed->params.constLast()));
  return true;
}

void IRCConnection::settled(std::vector<IRCSendConfirmations::Outcome> outcomes) {
  for (IRCSendConfirmations::Outcome &outcome : outcomes)
    outcome.first(outcome.second);
  if (!waitsForServer() && !hasQueued())
    endLeave(std::nullopt);
}

void IRCConnection::confirmByEcho(bool labelled) {
  // Set at registration, before any line waits for the server.
  echoing_ = true;
  echoes_.reset(labelled);
}

void IRCConnection::confirmByPing() {
  if (!echoing_)
    return;
  echoing_ = false;
  // The lines still waiting for their echo are confirmed by the answer to one PING, which the
  // server gives once it has handled them.
  for (Completion &completion : echoes_.takeAll())
    confirmations_.add(std::move(completion));
  if (socket_)
    writeConfirmation();
}

void IRCConnection::echoed(const QString &target, const std::optional<QString> &label) {
  if (std::optional<IRCSendConfirmations::Outcome> outcome = echoes_.echoed(target, label))
    settled({std::move(*outcome)});
}

void IRCConnection::answered(const QString &label) {
  if (std::optional<IRCSendConfirmations::Outcome> outcome = echoes_.answered(label))
    settled({std::move(*outcome)});
}

bool IRCConnection::mayTellOutcome(const QString &line) const {
  return IRCLine::isNumericReply(line) || (echoing_ && IRCEchoConfirmations::mayAnswer(line));
}

void IRCConnection::stopTimeout() {
  timeout_.stop();
}

void IRCConnection::probe(std::chrono::milliseconds wait) {
  if (!socket_ || !established_)
    return;
  probeFailure_ = QString::fromLatin1(lostWhileAsleepText);
  probe_.start(wait);
  sendNow(QLatin1String("PING :") + QLatin1String(probeToken));
}

void IRCConnection::setKeepAlive(std::chrono::milliseconds quiet, std::chrono::milliseconds wait) {
  keepAliveQuiet_ = quiet;
  keepAliveWait_ = wait;
  if (keepAlive_.isActive())
    keepAlive_.start(keepAliveQuiet_);
}

void IRCConnection::onQuiet() {
  if (!socket_ || leaving_)
    return;
  // Lines came meanwhile: the silence is measured from the last of them.
  const std::chrono::milliseconds heard(lastHeard_.elapsed());
  if (heard < keepAliveQuiet_) {
    keepAlive_.start(keepAliveQuiet_ - heard);
    return;
  }
  keepAlive_.start(keepAliveQuiet_);
  if (probe_.isActive() || !isReady(socket_))
    return;
  qCDebug(ircLog) << "the server has been silent; probing it";
  probeFailure_ = QString::fromLatin1(disconnectedText);
  probe_.start(keepAliveWait_);
  sendNow(QLatin1String("PING :") + QLatin1String(keepAliveToken));
}

void IRCConnection::send(const QString &line, Completion completion, const QString &target) {
  if (!socket_) {
    completeLater(this, std::move(completion), QString::fromLatin1(disconnectedText));
    return;
  }
  // Also while a PING waits for its room: the user's line goes first, when it may; and the
  // user's lines go before the app's own commands still waiting.
  const bool typed = bool(completion);
  // No one types two messages this close together: a paste hands its lines over at once.
  const bool alone = !lastTyped_.isValid() || lastTyped_.elapsed() >= pasteGap.count();
  (typed ? typed_ : queue_).push_back({line, std::move(completion), target, typed && alone});
  if (typed)
    lastTyped_.start();
  writeDue();
}

void IRCConnection::sendNow(const QString &line) {
  if (!socket_)
    return;
  if (const std::optional<QString> error = write(line))
    qCDebug(ircLog) << "a line was not written:" << *error;
}

bool IRCConnection::refuse(const QString &target, const QString &reason,
                           const std::optional<QString> &label) {
  std::vector<IRCSendConfirmations::Outcome> outcomes;
  if (echoing_) {
    if (std::optional<IRCSendConfirmations::Outcome> outcome =
            echoes_.refuse(target, reason, label))
      outcomes.push_back(std::move(*outcome));
  } else {
    outcomes = confirmations_.refuse(target, reason);
  }
  if (outcomes.empty())
    return false;
  settled(std::move(outcomes));
  return true;
}

void IRCConnection::consume(const QByteArray &bytes) {
  buffer_.append(bytes);
  int lines = std::numeric_limits<int>::max();
  handOver(QDeadlineTimer(QDeadlineTimer::Forever), lines);
}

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
    probe_.stop();
    lastHeard_.start();
    // While leaving, only what becomes of the written lines is still told: the confirmation,
    // and the server's numeric replies, which carry its refusals.
    if (!takeConfirmation(*line) && (!leaving_ || mayTellOutcome(*line)))
      emit lineReceived(*line);
    if (generation != generation_)
      return HandOver::ended; // the line ended this connection: what followed it belonged to it
  }
  return HandOver::paused;
}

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
      buffer_.append(socket->read(IRCLineBuffer::maximumPendingBytes));
      continue;
    }
    if (const std::optional<Ending> ending = ending_) {
      if (leaving_) {
        endLeave(ending->closedByServer ? QString::fromLatin1(disconnectedText) : ending->failure);
      } else if (ending->closedByServer) {
        qCDebug(ircLog) << "the server closed the connection";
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
  retry_.stop();
  // A line waits for no acknowledgement of the one before it.
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  lastHeard_.start();
  keepAlive_.start(keepAliveQuiet_);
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
  if (error == QAbstractSocket::RemoteHostClosedError && isReady(socket)) {
    onClosed(socket);
    return;
  }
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
  socket_->abort();
  startConnecting();
}

void IRCConnection::fail(const QString &description) {
  qCDebug(ircLog) << "connection failed:" << description;
  if (leaving_) {
    endLeave(description);
    return;
  }
  close();
  emit failed(description);
}
