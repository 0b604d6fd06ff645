#include "irc/IRCSession.h"

#include "irc/IRCNames.h"
#include "platform/Preferences.h"

#include <QCoreApplication>
#include <QSslSocket>
#include <QTcpSocket>

namespace {

// Whether the text can stand as one word of a command: present, on one line, without spaces.
bool isWord(const QString &text) {
  return !text.isEmpty() && IRCNames::safe(text) && !text.contains(u' ');
}

QSet<QString> foldedChannels(const QString &field) {
  QSet<QString> folded;
  for (const QString &channel : IRCNames::channels(field))
    folded.insert(IRCNames::folded(channel));
  return folded;
}

bool sameConnectionSettings(const IRCSession::Account &a, const IRCSession::Account &b) {
  return a.server == b.server && a.port == b.port && a.nickname == b.nickname &&
         a.username == b.username && a.realName == b.realName && a.password == b.password &&
         a.useTLS == b.useTLS;
}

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

IRCSession::IRCSession(Preferences &defaults, CommandSender commandSender,
                       std::chrono::milliseconds connectTimeout, QObject *parent)
    : QObject(parent), defaults_(defaults), commandSender_(std::move(commandSender)) {
  timeout_.setSingleShot(true);
  timeout_.setTimerType(Qt::PreciseTimer);
  timeout_.setInterval(connectTimeout);
  QObject::connect(&timeout_, &QTimer::timeout, this, &IRCSession::onTimeout);
  retry_.setSingleShot(true);
  retry_.setInterval(reachRetryInterval);
  QObject::connect(&retry_, &QTimer::timeout, this, &IRCSession::onRetry);
  saveTimer_.setSingleShot(true);
  saveTimer_.setInterval(0);
  QObject::connect(&saveTimer_, &QTimer::timeout, this, &IRCSession::saveHistory);
  if (QCoreApplication *application = QCoreApplication::instance())
    QObject::connect(application, &QCoreApplication::aboutToQuit, this, &IRCSession::saveHistory);
}

IRCSession::~IRCSession() {
  saveHistory();
  if (connection_) {
    connection_->disconnect(this);
    connection_->abort();
  }
}

void IRCSession::setSslConfiguration(const QSslConfiguration &configuration) {
  sslConfiguration_ = configuration;
}

void IRCSession::setState(const State &state) {
  state_ = state;
  emit stateChanged();
}

void IRCSession::roomsUpdated(bool changed) {
  if (changed)
    emit roomsChanged();
}

void IRCSession::setChats(const QList<Chat> &chats) {
  chats_ = chats;
  emit chatsChanged();
}

void IRCSession::setChatError(const std::optional<QString> &error) {
  chatError_ = error;
  emit chatErrorChanged();
}

void IRCSession::setNewlyOpenedChatID(const std::optional<QString> &id) {
  newlyOpenedChatID_ = id;
  emit newlyOpenedChatIDChanged();
}

void IRCSession::setHistoryError(const std::optional<QString> &error) {
  historyError_ = error;
  emit historyErrorChanged();
}

void IRCSession::setDetails(const std::optional<Account> &account) {
  details_ = account;
  chatIDs_.clear();
  if (!account) {
    accountKey_.clear();
    return;
  }
  const QString text = account->server.toLower() + u':' + QString::number(account->port) + u':' +
                       IRCNames::folded(account->nickname);
  accountKey_ = QString::fromLatin1(text.toUtf8().toBase64());
}

IRCHistoryStore &IRCSession::history() {
  if (!history_ || history_->historyKey() != IRCHistoryStore::historyKey(accountKey_))
    history_.emplace(defaults_, accountKey_);
  return *history_;
}

// Connecting

void IRCSession::connect(const std::optional<Account> &account) {
  if (account == details_ && state_.kind == State::Kind::connecting)
    return;
  if (!account) {
    disconnect(true);
    setDetails(std::nullopt);
    conversations_.clear();
    chatCache_.clear();
    setChats({});
    setState(State::notConfigured());
    return;
  }
  if (details_ && state_.kind == State::Kind::online &&
      sameConnectionSettings(*account, *details_)) {
    resynchroniseChannels(*account);
    return;
  }
  fullConnect(*account);
}

void IRCSession::fullConnect(const Account &account) {
  disconnect(false);
  setDetails(account);
  nickname_ = account.nickname;
  setChatError(std::nullopt);
  conversations_.clear();
  chatCache_.clear();
  setChats({});

  bool valid = account.port >= 1 && account.port <= 65535 && !account.server.isEmpty() &&
               isWord(account.server) && isWord(account.nickname) && isWord(account.username) &&
               IRCNames::safe(account.password) && IRCNames::safe(account.realName);
  if (valid) {
    for (const QString &channel : IRCNames::channels(account.channels))
      valid = valid && IRCNames::validChannel(channel);
  }
  if (!valid) {
    // Nothing was loaded for these details: a later publish must not write the empty
    // conversations over the history stored under the same account key.
    historyWritable_ = false;
    setState(State::failed(QString::fromLatin1(invalidDetailsText)));
    return;
  }

  historyWritable_ = true;
  setHistoryError(std::nullopt);
  IRCHistoryStore &store = history();
  IRCHistoryStore::LoadResult loaded = store.load();
  if (loaded.error) {
    historyWritable_ = false;
    setHistoryError(QString::fromLatin1(IRCHistoryStore::loadFailedText));
  } else {
    conversations_ = std::move(loaded.conversations);
  }
  channels_.restore(store.loadLeft() - foldedChannels(account.channels), store.loadRedirects());

  setState(State::connecting());
  publish();
  // A good history is written back at once, so that it becomes the backup.
  saveHistory();

  if (commandSender_) {
    registerAccount();
    return;
  }
  openConnection();
}

void IRCSession::resynchroniseChannels(const Account &account) {
  const QSet<QString> previous = foldedChannels(details_->channels);
  setDetails(account);
  const QStringList configured = IRCNames::channels(account.channels);
  QSet<QString> current;
  for (const QString &channel : configured)
    current.insert(IRCNames::folded(channel));

  const QList<IRCRoom> rooms = channels_.rooms();
  for (const IRCRoom &room : rooms) {
    const QString folded = IRCNames::folded(room.name);
    bool keep = current.contains(folded);
    for (const QString &origin : channels_.redirects().value(folded))
      keep = keep || current.contains(IRCNames::folded(origin));
    if (!keep)
      part(room.name);
  }

  for (const QString &channel : configured) {
    if (isJoined(channel))
      continue;
    const QString folded = IRCNames::folded(channel);
    if (!previous.contains(folded))
      channels_.unsuppress(folded);
    if (channels_.isSuppressed(folded))
      continue;
    send(QStringLiteral("JOIN ") + channel);
  }
}

void IRCSession::openConnection() {
  QTcpSocket *socket = nullptr;
  if (details_->useTLS) {
    auto *tls = new QSslSocket(this);
    if (sslConfiguration_)
      tls->setSslConfiguration(*sslConfiguration_);
    QObject::connect(tls, &QSslSocket::encrypted, this, [this, tls] { onReady(tls); });
    socket = tls;
  } else {
    socket = new QTcpSocket(this);
  }
  connection_ = socket;
  established_ = false;
  QObject::connect(socket, &QTcpSocket::connected, this, [this, socket] { onEstablished(socket); });
  QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
  QObject::connect(
      socket, &QTcpSocket::errorOccurred, this,
      [this, socket](QAbstractSocket::SocketError error) { onSocketError(socket, error); });
  QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] { onClosed(socket); });
  QObject::connect(socket, &QTcpSocket::bytesWritten, this,
                   [this, socket](qint64 count) { onBytesWritten(socket, count); });
  startConnecting(socket);
  timeoutConnection_ = socket;
  timeout_.start();
}

void IRCSession::startConnecting(QTcpSocket *socket) {
  const QString host = details_->server;
  const auto port = quint16(details_->port);
  if (auto *tls = qobject_cast<QSslSocket *>(socket))
    tls->connectToHostEncrypted(host, port);
  else
    socket->connectToHost(host, port);
}

void IRCSession::onEstablished(QTcpSocket *socket) {
  if (socket != connection_)
    return;
  established_ = true;
  retry_.stop();
  if (!qobject_cast<QSslSocket *>(socket))
    onReady(socket);
}

void IRCSession::onReady(QTcpSocket *socket) {
  if (socket != connection_)
    return;
  registerAccount();
}

void IRCSession::onReadable(QTcpSocket *socket) {
  if (socket != connection_)
    return;
  drain(socket);
}

// Hands every byte the socket holds to consume(), in chunks of at most 64 KiB; false when
// handling them ended this connection.
bool IRCSession::drain(QTcpSocket *socket) {
  while (socket == connection_ && socket->bytesAvailable() > 0)
    consume(socket->read(IRCLineBuffer::maximumPendingBytes));
  return socket == connection_;
}

void IRCSession::onSocketError(QTcpSocket *socket, QAbstractSocket::SocketError error) {
  if (socket != connection_)
    return;
  if (error == QAbstractSocket::RemoteHostClosedError && isReady(socket)) {
    onClosed(socket);
    return;
  }
  if (!established_ && isUnreachable(error)) {
    // The server cannot be reached (yet): keep trying until the connect time-out decides.
    setChatError(socket->errorString());
    retry_.start();
    return;
  }
  const QString description = socket->errorString();
  if (drain(socket))
    fail(description);
}

void IRCSession::onClosed(QTcpSocket *socket) {
  if (socket != connection_ || !established_)
    return;
  // A hang-up during the TLS handshake fails the attempt; only a ready connection is closed.
  if (!isReady(socket)) {
    fail(socket->errorString());
    return;
  }
  // Everything the server sent before closing is handled first.
  if (drain(socket))
    disconnect(true);
}

// Whether lines can flow: a plain connection once it reached the server, a TLS connection once
// its handshake is done.
bool IRCSession::isReady(QTcpSocket *socket) const {
  if (const auto *tls = qobject_cast<QSslSocket *>(socket))
    return tls->isEncrypted();
  return established_;
}

void IRCSession::onRetry() {
  if (!connection_ || established_ || state_.kind != State::Kind::connecting)
    return;
  connection_->abort();
  startConnecting(connection_);
}

void IRCSession::onTimeout() {
  if (timeoutConnection_ != connection_)
    return;
  if (state_.kind == State::Kind::connecting)
    fail(QString::fromLatin1(timedOutText));
}

void IRCSession::fail(const QString &sentence) {
  disconnect(false);
  setState(State::failed(sentence));
  setChatError(sentence);
  publish();
}

void IRCSession::disconnect(bool setOffline) {
  timeout_.stop();
  timeoutConnection_ = nullptr;
  retry_.stop();
  if (QTcpSocket *socket = connection_) {
    connection_ = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
  }
  established_ = false;
  dropPendingWrites(QString::fromLatin1(disconnectedText));
  receiveBuffer_.clear();
  channels_.reset();
  emit roomsChanged();
  memberPrefixes_ = IRCMemberPrefixes();
  if (setOffline) {
    setState(details_ ? State::offline() : State::notConfigured());
    publish();
  }
  // Whatever was published for this account reaches the disk before anything else happens.
  saveHistory();
}

// Lines

void IRCSession::consume(const QByteArray &bytes) {
  receiveBuffer_.append(bytes);
  while (std::optional<QString> line = receiveBuffer_.takeLine())
    handleLine(*line);
  if (receiveBuffer_.oversized())
    fail(QString::fromLatin1(oversizedLineText));
}

void IRCSession::send(const QString &command, CommandCompletion completion) {
  const auto later = [this](CommandCompletion done, std::optional<QString> error) {
    if (done)
      QTimer::singleShot(0, this, [done, error] { done(error); });
  };
  if (!IRCNames::safe(command)) {
    later(std::move(completion), QString::fromLatin1(invalidCommandText));
    return;
  }
  if (commandSender_) {
    commandSender_(command, [completion](const std::optional<QString> &error) {
      if (completion)
        completion(error);
    });
    return;
  }
  if (!connection_) {
    later(std::move(completion), QString::fromLatin1(disconnectedText));
    return;
  }
  const QByteArray bytes = (command + QLatin1String("\r\n")).toUtf8();
  if (connection_->write(bytes) != bytes.size()) {
    later(std::move(completion), connection_->errorString());
    return;
  }
  bytesQueued_ += bytes.size();
  if (completion)
    pendingWrites_.push_back({bytesQueued_, std::move(completion)});
}

void IRCSession::onBytesWritten(QTcpSocket *socket, qint64 count) {
  if (socket != connection_)
    return;
  bytesWritten_ += count;
  while (!pendingWrites_.empty() && pendingWrites_.front().end <= bytesWritten_) {
    const CommandCompletion completion = std::move(pendingWrites_.front().completion);
    pendingWrites_.pop_front();
    completion(std::nullopt);
  }
}

void IRCSession::dropPendingWrites(const QString &reason) {
  std::deque<PendingWrite> pending;
  pending.swap(pendingWrites_);
  bytesQueued_ = 0;
  bytesWritten_ = 0;
  for (PendingWrite &write : pending)
    QTimer::singleShot(0, this,
                       [completion = std::move(write.completion), reason] { completion(reason); });
}

void IRCSession::registerAccount() {
  if (!details_)
    return;
  if (!details_->password.isEmpty())
    send(QStringLiteral("PASS :") + details_->password);
  send(QStringLiteral("NICK ") + details_->nickname);
  send(QStringLiteral("USER ") + details_->username + QStringLiteral(" 0 * :") +
       details_->realName);
}

void IRCSession::part(const QString &channel) {
  if (channels_.isIn(channel))
    send(QStringLiteral("PART ") + channel + QStringLiteral(" :Leaving channel"));
  roomsUpdated(channels_.leave(channel));
  publish();
}
