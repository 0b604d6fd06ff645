#pragma once

// What the IRC benchmarks share: the joined channels, a loopback server that welcomes one
// session into them and then writes what it is given, a stored history to start from, a flood
// of private messages from many senders, and a clock of event-loop turns.
#include "LoopTurns.h"
#include "irc/IRCCredentialStore.h"
#include "irc/IRCHistoryStore.h"
#include "irc/IRCSession.h"
#include "platform/Preferences.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <functional>

namespace benchirc {

inline constexpr int channelCount = 10;

inline QString channelName(int i) {
  return QStringLiteral("#channel%1").arg(i);
}

// Private messages to "me", each from a sender of its own.
inline QByteArray floodLines(int senders) {
  QByteArray out;
  for (int i = 0; i < senders; ++i)
    out += ":stranger" + QByteArray::number(i) + "!u@host.example PRIVMSG me :hello, number " +
           QByteArray::number(i) + "\r\n";
  return out;
}

// Stores a history of `storedPerConversation` messages in each of the channels for the account, as
// an earlier run of the session would have left it.
inline void storeHistory(Preferences &preferences, const IRCSession::Account &account,
                         int storedPerConversation) {
  IRCConversations history;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (int c = 0; c < channelCount; ++c) {
    IRCConversation conversation{channelName(c), {}, {}, 0, false, false, false, false, now};
    conversation.messages.reserve(storedPerConversation);
    for (int m = 0; m < storedPerConversation; ++m)
      conversation.messages.append(
          {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
           QStringLiteral("user%1").arg(m % 50),
           QStringLiteral("an earlier message of ordinary length, number %1").arg(m),
           now.addSecs(m - storedPerConversation), m % 9 == 0, MessageDeliveryState::none});
    history.insert(channelName(c), conversation);
  }
  const QString accountKey = QString::fromLatin1(
      (account.server + u':' + QString::number(account.port) + QStringLiteral(":me"))
          .toUtf8()
          .toBase64());
  IRCHistoryStore(preferences, accountKey).save(history);
}

// A loopback IRC server for one session: it welcomes the session into the ten channels, with
// what `atConnect` holds right behind the welcome (a backlog the server had waiting), and then
// writes whatever it is given.
struct LoopbackServer {
  QTcpServer server;
  QPointer<QTcpSocket> client;
  QByteArray atConnect;

  LoopbackServer() {
    server.listen(QHostAddress::LocalHost);
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      client = server.nextPendingConnection();
      QByteArray welcome = ":irc.example.net 001 me :Welcome\r\n";
      for (int c = 0; c < channelCount; ++c)
        welcome += ":me!u@h JOIN " + channelName(c).toUtf8() + "\r\n";
      client->write(welcome + atConnect);
    });
  }
  quint16 port() const { return server.serverPort(); }
  // An account of a new id that connects to this server as "me".
  IRCCredentialStore::Account account() const {
    IRCCredentialStore::Account account;
    account.id = QUuid::createUuid();
    account.details.server = QStringLiteral("127.0.0.1");
    account.details.port = port();
    account.details.nickname = account.details.username = account.details.realName =
        QStringLiteral("me");
    return account;
  }
};

// The loop clock lives with the other benchmarks' helpers.
using benchloop::runUntil;
using benchloop::TurnClock;

} // namespace benchirc
