#include "irc/IRCSession.h"

#include "irc/IRCLog.h"
#include "irc/IRCNames.h"
#include "platform/Preferences.h"
#include "platform/QuitDrain.h"

#include <QCoreApplication>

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

} // namespace

IRCSession::IRCSession(Preferences &defaults, CommandSender commandSender,
                       std::chrono::milliseconds connectTimeout, QObject *parent)
    : QObject(parent), connection_(connectTimeout, reachRetryInterval, this), defaults_(defaults),
      commandSender_(std::move(commandSender)), savePace_([this] { return writeHistory(); }) {
  QObject::connect(&connection_, &IRCConnection::ready, this, &IRCSession::registerAccount);
  QObject::connect(&connection_, &IRCConnection::lineReceived, this, &IRCSession::handleLine);
  QObject::connect(&connection_, &IRCConnection::unreachable, this,
                   [this](const QString &description) { setChatError(description); });
  QObject::connect(&connection_, &IRCConnection::failed, this, &IRCSession::fail);
  QObject::connect(&connection_, &IRCConnection::closed, this, [this] { disconnect(true); });
  encodeSlices_.setSingleShot(true);
  encodeSlices_.setInterval(0);
  QObject::connect(&encodeSlices_, &QTimer::timeout, this, &IRCSession::encodeSlice);
  // A paced save lets the slices finish first: it would otherwise encode their backlog at once.
  savePace_.setBusy([this] { return historyWritable_ && history_ && history_->encodingBehind(); });
  // What the last turn changed reaches the disk before the application ends. Messages still
  // waiting go on at the pace while the quit waits, together with every other account's
  // (QuitDrain), then their PING; what it did not confirm by the end of that wait reads
  // "failed". The history is saved again then.
  const auto saveAtQuit = [this] {
    saveHistory();
    defaults_.waitForWrites();
  };
  if (QCoreApplication *application = QCoreApplication::instance())
    QObject::connect(application, &QCoreApplication::aboutToQuit, this, [this, saveAtQuit] {
      connection_.leave(QuitDrain::shared().begin(), QuitDrain::bound);
      saveAtQuit();
    });
  QObject::connect(&QuitDrain::shared(), &QuitDrain::finished, this, [this, saveAtQuit] {
    connection_.abandon(QString::fromLatin1(disconnectedText));
    saveAtQuit();
  });
  // The history's file is written after the save returned.
  QObject::connect(&defaults_, &Preferences::dataWriteFailed, this, [this](const QString &key) {
    if (history_ && history_->covers(key))
      setChatError(QLatin1String(IRCHistoryStore::saveFailedPrefix) +
                   PreservedHistory::writeError(key));
  });
}

IRCSession::~IRCSession() {
  saveHistory();
}

void IRCSession::setSslConfiguration(const QSslConfiguration &configuration) {
  connection_.setSslConfiguration(configuration);
}

void IRCSession::setState(const State &state) {
  state_ = state;
  emit stateChanged();
}

void IRCSession::roomsUpdated(bool changed) {
  if (changed)
    emit roomsChanged();
}

void IRCSession::clearChats() {
  chats_.clear();
  refreshDue_ = false;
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
    clearChats();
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
  clearChats();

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
  qCDebug(ircLog) << "history loaded:" << (loaded.error ? "unreadable" : "read")
                  << loaded.conversations.size() << "conversations";
  if (loaded.error) {
    historyWritable_ = false;
    setHistoryError(QString::fromLatin1(IRCHistoryStore::loadFailedText));
  } else {
    conversations_ = std::move(loaded.conversations);
    store.encodeLater(conversations_);
    encodeSlices_.start();
  }
  channels_.restore(store.loadLeft() - foldedChannels(account.channels), store.loadRedirects());

  setState(State::connecting());
  publishAll();
  // A good history is written back, so that it becomes the backup, once it has been shown.
  savePace_.loaded();

  if (commandSender_) {
    registerAccount();
    return;
  }
  connection_.open(account.server, quint16(account.port), account.useTLS);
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

  QStringList joining;
  for (const QString &channel : configured) {
    if (isJoined(channel))
      continue;
    const QString folded = IRCNames::folded(channel);
    if (!previous.contains(folded))
      channels_.unsuppress(channel);
    if (!channels_.isSuppressed(channel))
      joining.append(channel);
  }
  join(joining);
}

void IRCSession::join(const QStringList &channels) {
  // As few lines as the line's length allows: a line a channel would take a second each at the
  // pace, and hold the user's messages that long.
  static const QString command = QStringLiteral("JOIN ");
  QString line;
  for (const QString &channel : channels) {
    if (!line.isEmpty() && (line + u',' + channel).toUtf8().size() + 2 > maximumLineBytes) {
      send(line);
      line.clear();
    }
    line += line.isEmpty() ? command + channel : u',' + channel;
  }
  if (!line.isEmpty())
    send(line);
}

void IRCSession::fail(const QString &sentence) {
  qCDebug(ircLog) << "session failed:" << sentence;
  disconnect(false);
  setState(State::failed(sentence));
  setChatError(sentence);
  publishAll();
}

void IRCSession::disconnect(bool setOffline) {
  connection_.close();
  channels_.reset();
  emit roomsChanged();
  memberPrefixes_ = IRCMemberPrefixes();
  statusPrefixes_ = QString::fromLatin1(defaultStatusPrefixes);
  offered_.clear();
  labelledBatches_.clear();
  if (setOffline) {
    setState(details_ ? State::offline() : State::notConfigured());
    publishAll();
  }
  // Whatever was published for this account reaches the disk before anything else happens.
  saveHistory();
}

// Lines

void IRCSession::consume(const QByteArray &bytes) {
  connection_.consume(bytes);
}

void IRCSession::send(const QString &command, CommandCompletion completion, const QString &target) {
  if (!IRCNames::safe(command)) {
    if (completion)
      QTimer::singleShot(0, this, [completion, error = QString::fromLatin1(invalidCommandText)] {
        completion(error);
      });
    return;
  }
  if (commandSender_) {
    commandSender_(command, [completion](const std::optional<QString> &error) {
      if (completion)
        completion(error);
    });
    return;
  }
  connection_.send(command, std::move(completion), target);
}

void IRCSession::sendNow(const QString &command) {
  if (commandSender_ || !IRCNames::safe(command)) {
    send(command);
    return;
  }
  connection_.sendNow(command);
}

void IRCSession::registerAccount() {
  if (!details_)
    return;
  // A server that negotiates capabilities holds the registration until the negotiation ends; one
  // that does not ignores the request or refuses it as unknown.
  send(QStringLiteral("CAP LS 302"));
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
  publishChannel(channel);
}

void IRCSession::checkConnectionAfterWake() {
  if (state_.kind == State::Kind::online)
    connection_.probe(wakeProbeWait_);
}
