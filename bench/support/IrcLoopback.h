#pragma once

// What the IRC benchmarks share: the joined channels, a loopback server that welcomes one
// session into them and then writes what it is given, a stored history to start from, a flood
// of private messages from many senders, and a clock of event-loop turns.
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
};

// The longest event-loop turn over one or more runs of runUntil: the time between two beats,
// and at the end the time since the last beat, so that a turn still running when the
// measurement stops counts too.
struct TurnClock {
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 longest = 0;

  TurnClock() { clock.start(); }
  void beat() {
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    last = now;
  }
  double longestMs() const { return double(longest) / 1e6; }
};

// Turns the event loop until `done` holds (or a minute passed), beating once per turn; returns
// the longest time between two beats, the longest the loop went without turning. With `turns`,
// the beats are counted on that clock, from its last beat on.
inline double runUntil(const std::function<bool()> &done, TurnClock *turns = nullptr) {
  TurnClock own;
  TurnClock &clock = turns ? *turns : own;
  QEventLoop loop;
  QTimer beat;
  beat.setInterval(0);
  QElapsedTimer waited;
  waited.start();
  QObject::connect(&beat, &QTimer::timeout, [&] {
    clock.beat();
    if (done() || waited.nsecsElapsed() > 60'000'000'000LL)
      loop.quit();
  });
  beat.start();
  loop.exec();
  clock.beat();
  return clock.longestMs();
}

} // namespace benchirc
