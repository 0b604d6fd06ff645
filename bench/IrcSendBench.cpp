// What sending costs on IRC: Enter to "sent" for one message on loopback (the message written,
// the server's answer to the PING that follows it read, the message reading "sent"); how long
// after reaching the peer each of 20 messages typed one a second reads "sent" on ngircd with
// the flood limits it ships (the confirmations ride the pace beside the typed lines); and the
// longest event-loop turn when 1,000 of the user's messages are confirmed at once in a channel
// of 30,000 stored messages (each found where it was stored, not by a search of the history).
//
// Goals: Enter to "sent" within a frame (16 ms); "sent" within 3 s of reaching the peer while
// the user types one message a second; no turn of the confirmations over 16 ms of the
// main thread's processor time (the clock, on a loaded machine, counts the other work too).
#include "irc/IRCHistoryStore.h"
#include "irc/IRCSession.h"
#include "platform/Preferences.h"
#include "support/InspircdServer.h"
#include "support/IrcLoopback.h"
#include "support/NgircdServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <ctime>

namespace {

using benchirc::channelName;
using benchirc::runUntil;

// This thread's processor time, in milliseconds.
double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Turns the event loop until `done` holds (or a minute passed); the most processor time this
// thread spent between two turns.
double longestTurnCpuMs(const std::function<bool()> &done) {
  QEventLoop loop;
  QTimer beat;
  beat.setInterval(0);
  QElapsedTimer waited;
  waited.start();
  double last = threadCpuMs();
  double longest = 0;
  QObject::connect(&beat, &QTimer::timeout, [&] {
    const double now = threadCpuMs();
    longest = std::max(longest, now - last);
    last = now;
    if (done() || waited.elapsed() > 60000)
      loop.quit();
  });
  beat.start();
  loop.exec();
  return std::max(longest, threadCpuMs() - last);
}

IRCSession::Account loopbackAccount(quint16 port) {
  IRCSession::Account account;
  account.server = QStringLiteral("127.0.0.1");
  account.port = port;
  account.nickname = account.username = account.realName = QStringLiteral("me");
  return account;
}

// The delivery of the newest message the user sent to the channel.
MessageDeliveryState lastDelivery(const IRCSession &session, const QString &channel) {
  const auto found = session.conversations().constFind(channel);
  if (found == session.conversations().cend() || found->messages.isEmpty())
    return MessageDeliveryState::none;
  return found->messages.constLast().delivery;
}

// Lets the event loop turn for a while, the user's pause between two messages: the pace has
// room for the next message and its PING again.
void pause(int ms) {
  QElapsedTimer paused;
  paused.start();
  runUntil([&] { return paused.elapsed() >= ms; });
}

void enterToSent(benchmark::State &state) {
  benchirc::LoopbackServer server;
  // The server answers the session's PINGs, as every server does.
  QByteArray pending;
  QObject::connect(&server.server, &QTcpServer::newConnection, [&] {
    QObject::connect(server.client, &QTcpSocket::readyRead, [&] {
      pending += server.client->readAll();
      qsizetype end;
      while ((end = pending.indexOf("\r\n")) >= 0) {
        const QByteArray line = pending.left(end);
        pending.remove(0, end + 2);
        if (line.startsWith("PING "))
          server.client->write(":irc.example.net PONG irc.example.net " + line.mid(5) + "\r\n");
      }
    });
  });
  QTemporaryDir dir;
  Preferences preferences(dir.filePath(QStringLiteral("prefs.conf")));
  IRCSession session(preferences);
  session.connect(loopbackAccount(server.port()));
  const QString channel = channelName(0);
  runUntil([&] { return session.isIn(channel); });
  if (!session.isIn(channel)) {
    state.SkipWithError("the session did not join");
    return;
  }
  const QString chat = session.chatID(channel);
  int sent = 0;
  for (auto _ : state) {
    pause(2000);
    QElapsedTimer enter;
    enter.start();
    if (!session.sendText(QStringLiteral("message %1").arg(++sent), chat)) {
      state.SkipWithError("the message was not taken");
      break;
    }
    runUntil([&] { return lastDelivery(session, channel) != MessageDeliveryState::sending; });
    state.SetIterationTime(double(enter.nsecsElapsed()) / 1e9);
    if (lastDelivery(session, channel) != MessageDeliveryState::sent) {
      state.SkipWithError("the message did not read \"sent\"");
      break;
    }
  }
}

// Twenty messages typed one a second into a channel on a server with its shipped limits: the
// worst delay between a message reaching the peer and its reading "sent" (the mean as a
// counter). On ngircd as packaged a PING after the lines confirms them; InspIRCd with Debian's
// connect class echoes each message with its label.
void typedOneASecondToSent(benchmark::State &state, testsupport::IrcTestServer &server) {
  if (!server.start()) {
    state.SkipWithError("the server did not start");
    return;
  }
  testsupport::IrcTestClient peer;
  const QString channel = channelName(0);
  if (!peer.connectTo(server.port(), QStringLiteral("reader"))) {
    state.SkipWithError("the peer did not connect");
    return;
  }
  peer.send(QStringLiteral("JOIN ") + channel);
  QTemporaryDir dir;
  Preferences preferences(dir.filePath(QStringLiteral("prefs.conf")));
  IRCSession session(preferences);
  IRCSession::Account account = loopbackAccount(server.port());
  account.channels = channel;
  session.connect(account);
  runUntil([&] { return session.isIn(channel); });
  if (!session.isIn(channel)) {
    state.SkipWithError("the session did not join");
    return;
  }
  // The server has handled the registration's lines before the user types.
  pause(2000);
  constexpr int count = 20;
  const QString chat = session.chatID(channel);
  QElapsedTimer clock;
  clock.start();
  std::vector<qint64> arrived(count, -1), confirmed(count, -1);
  const auto text = [](int i) { return QStringLiteral("typed %1").arg(i); };
  const auto stamp = [&] {
    const QStringList lines = peer.lines();
    const QList<IRCStoredMessage> messages = session.conversations().value(channel).messages;
    for (int i = 0; i < count; ++i) {
      const QString ending = QStringLiteral(" :") + text(i);
      if (arrived[i] < 0 && std::any_of(lines.begin(), lines.end(),
                                        [&](const QString &line) { return line.endsWith(ending); }))
        arrived[i] = clock.elapsed();
      if (confirmed[i] < 0 &&
          std::any_of(messages.begin(), messages.end(), [&](const IRCStoredMessage &m) {
            return m.outgoing && m.text.toString() == text(i) &&
                   m.delivery == MessageDeliveryState::sent;
          }))
        confirmed[i] = clock.elapsed();
    }
  };
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, stamp);
  watch.start(5);
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      if (i > 0)
        pause(1000);
      if (!session.sendText(text(i), chat)) {
        state.SkipWithError("the message was not taken");
        return;
      }
    }
    QElapsedTimer waited;
    waited.start();
    runUntil([&] {
      return waited.elapsed() > 60000 ||
             std::none_of(confirmed.begin(), confirmed.end(), [](qint64 t) { return t < 0; });
    });
    qint64 worst = 0, total = 0;
    for (int i = 0; i < count; ++i) {
      if (arrived[i] < 0 || confirmed[i] < 0) {
        state.SkipWithError("a message did not arrive or read \"sent\"");
        return;
      }
      worst = std::max(worst, confirmed[i] - arrived[i]);
      total += confirmed[i] - arrived[i];
    }
    state.SetIterationTime(double(worst) / 1e3);
    state.counters["mean_ms"] = double(total) / count;
  }
}

void typedOneASecondToSentOnNgircd(benchmark::State &state) {
  testsupport::NgircdServer::Options options;
  options.shippedFloodLimits = true;
  testsupport::NgircdServer server(options);
  typedOneASecondToSent(state, server);
}

void typedOneASecondToSentByEcho(benchmark::State &state) {
  testsupport::InspircdServer server;
  typedOneASecondToSent(state, server);
}

// One channel of `stored` messages, as an earlier run left it.
void storeChannel(Preferences &preferences, const IRCSession::Account &account, int stored) {
  IRCConversations history;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  IRCConversation conversation{channelName(0), {}, {}, 0, false, false, false, false, now};
  for (int m = 0; m < stored; ++m)
    conversation.messages.append({QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                                  QStringLiteral("user%1").arg(m % 50),
                                  QStringLiteral("an earlier message, number %1").arg(m),
                                  now.addSecs(m - stored), m % 9 == 0, MessageDeliveryState::none});
  history.insert(channelName(0), conversation);
  const QString accountKey = QString::fromLatin1(
      (account.server + u':' + QString::number(account.port) + QStringLiteral(":me"))
          .toUtf8()
          .toBase64());
  IRCHistoryStore(preferences, accountKey).save(history);
}

void confirmationsInLongChannel(benchmark::State &state) {
  constexpr int stored = 30000;
  constexpr int confirmed = 1000;
  double longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("prefs.conf")));
    IRCSession::Account account = loopbackAccount(6697);
    account.server = QStringLiteral("irc.example.net");
    storeChannel(preferences, account, stored);
    // The server's answers are held, and given all at once, as one PONG confirms them.
    std::vector<IRCSession::CommandCompletion> held;
    IRCSession session(preferences, [&](const QString &, IRCSession::CommandCompletion done) {
      if (done)
        held.push_back(std::move(done));
    });
    session.connect(account);
    session.handleLine(QStringLiteral(":irc.example.net 001 me :Welcome"));
    session.handleLine(QStringLiteral(":me!u@h JOIN ") + channelName(0));
    const QString chat = session.chatID(channelName(0));
    for (int i = 0; i < confirmed; ++i)
      session.sendText(QStringLiteral("mine %1").arg(i), chat);
    qint64 writes = 0;
    QObject::connect(&preferences, &Preferences::changed, [&] { ++writes; });
    runUntil([&] { return writes > 0; });
    writes = 0;
    // The registration's lines are held too.
    if (held.size() < size_t(confirmed)) {
      state.SkipWithError("the messages were not all sent");
      break;
    }
    state.ResumeTiming();

    QElapsedTimer whole;
    whole.start();
    QTimer::singleShot(0, [&] {
      for (IRCSession::CommandCompletion &done : held)
        done(std::nullopt);
    });
    const double turn = longestTurnCpuMs([&] { return writes > 0; });
    state.SetIterationTime(double(whole.nsecsElapsed()) / 1e9);
    longest = std::max(longest, turn);
    if (lastDelivery(session, channelName(0)) != MessageDeliveryState::sent)
      state.SkipWithError("the messages do not read \"sent\"");
  }
  state.counters["longest_turn_cpu_ms"] = longest;
}

} // namespace

BENCHMARK(enterToSent)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(typedOneASecondToSentOnNgircd)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(typedOneASecondToSentByEcho)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(confirmationsInLongChannel)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
