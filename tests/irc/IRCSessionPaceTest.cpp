// The session against real servers with the flood limits they ship (ngircd as packaged, and
// InspIRCd with Debian's connect class: ten commands at once, then one a second, and "Excess
// Flood" past 8 KB of unread lines): what the user sends goes at a pace they take, in order,
// and each message reads "sending" until the server confirmed it; the confirmation holds none
// of the user's lines; a server gone silent ends the connection; a message the server refuses
// fails.
#include "IRCSessionTestFixture.h"
#include "platform/Preferences.h"
#include "platform/QuitDrain.h"
#include "support/InspircdServer.h"
#include "support/NgircdServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

namespace {

using State = IRCSession::State;
using testsupport::IrcTestClient;
using testsupport::IrcTestServer;
using testsupport::waitUntil;

struct ServerCase {
  const char *name;
  std::function<std::unique_ptr<IrcTestServer>()> make;
  // The server echoes its client's messages with labels: they read "sent" by their echo, with
  // no PING in the pace.
  bool echoes;
};

void PrintTo(const ServerCase &server, std::ostream *out) {
  *out << server.name;
}

const ServerCase shippedServers[] = {
    {"Ngircd",
     [] {
       testsupport::NgircdServer::Options options;
       options.shippedFloodLimits = true;
       return std::unique_ptr<IrcTestServer>(new testsupport::NgircdServer(options));
     },
     false},
    {"Inspircd", [] { return std::unique_ptr<IrcTestServer>(new testsupport::InspircdServer()); },
     true},
};

// What the peer got from the nickname, in the order it came.
QStringList textsFrom(const IrcTestClient &peer, const QString &from) {
  QStringList texts;
  const QString start = u':' + from + u'!';
  for (const QString &line : peer.lines()) {
    const qsizetype colon = line.indexOf(u" :"_qs);
    if (line.startsWith(start) && line.contains(u" PRIVMSG "_qs) && colon > 0)
      texts.append(line.mid(colon + 2));
  }
  return texts;
}

class PacedSession : public ::testing::TestWithParam<ServerCase> {
protected:
  void SetUp() override {
    server = GetParam().make();
    ASSERT_TRUE(server->start()) << server->error().toStdString();
    session.setSslConfiguration(server->clientTlsConfiguration());
    QObject::connect(&session, &IRCSession::stateChanged, &session, [this] {
      if (wasOnline && session.state() != State::online())
        leftOnline = true;
      wasOnline = wasOnline || session.state() == State::online();
    });
  }
  void TearDown() override {
    if (server)
      server->resume();
  }

  // The session connects over TLS as "writer", in the channels given.
  bool goOnline(const QString &channels = {}) {
    IRCSession::Account account = irctest::account(channels);
    account.server = u"127.0.0.1"_qs;
    account.port = server->tlsPort();
    account.useTLS = true;
    account.nickname = account.username = u"writer"_qs;
    session.connect(account);
    return waitUntil([&] { return session.state() == State::online(); }, 30000);
  }
  // The peer "reader" on the server (plain), the session online, and the session's chat with
  // the peer; empty when one of them failed.
  QString chatWithPeer(IrcTestClient &peer) {
    if (!peer.connectTo(server->port(), u"reader"_qs) || !goOnline())
      return {};
    return session.chatID(session.ensureConversation(u"reader"_qs));
  }
  QList<IRCStoredMessage> sentTo(const QString &name) const {
    QList<IRCStoredMessage> own;
    const std::optional<QString> key = session.conversationKey(name);
    if (key)
      for (const IRCStoredMessage &message : session.conversations().value(*key).messages)
        if (message.outgoing)
          own.append(message);
    return own;
  }

  std::unique_ptr<IrcTestServer> server;
  testsupport::TempPreferences preferences;
  IRCSession session{*preferences};
  bool wasOnline = false;
  bool leftOnline = false;
};

// A paste of 200 lines: all reach the peer, once and in order, and the server keeps the
// connection; the messages read "sent" in order, none before the server confirmed it, the first
// within 10 s and the last within 10 s of reaching the peer (the confirmations ride the pace).
// Where the server echoes, the lines go at the pace's own rate: one a second after the burst.
TEST_P(PacedSession, ManyLinesAtOnceAllArriveInOrder) {
  IrcTestClient peer;
  const QString chat = chatWithPeer(peer);
  ASSERT_FALSE(chat.isEmpty());
  constexpr int count = 200;
  QStringList texts;
  for (int i = 0; i < count; ++i)
    texts.append(u"line "_qs + QString::number(i) + u' ' + QString(300, u'x'));
  // Whether the messages read "sent" as a run from the first (the server answers in order),
  // whenever the chats change.
  bool sentInOrder = true;
  QElapsedTimer clock;
  clock.start();
  qint64 firstSent = -1, lastSent = -1, lastArrived = -1;
  QObject::connect(&session, &IRCSession::chatsChanged, &session, [&] {
    const QList<IRCStoredMessage> own = sentTo(u"reader"_qs);
    if (firstSent < 0 && !own.isEmpty() && own.first().delivery == MessageDeliveryState::sent)
      firstSent = clock.elapsed();
    if (lastSent < 0 && own.size() == count && own.last().delivery == MessageDeliveryState::sent)
      lastSent = clock.elapsed();
    const auto firstUnsent = std::find_if(own.begin(), own.end(), [](const IRCStoredMessage &m) {
      return m.delivery != MessageDeliveryState::sent;
    });
    sentInOrder = sentInOrder && std::none_of(firstUnsent, own.end(), [](const auto &m) {
                    return m.delivery == MessageDeliveryState::sent;
                  });
  });
  for (const QString &text : texts)
    ASSERT_TRUE(session.sendText(text, chat));

  ASSERT_TRUE(waitUntil(
      [&] {
        if (lastArrived < 0 && peer.lines().constLast().endsWith(texts.constLast()))
          lastArrived = clock.elapsed();
        const QList<IRCStoredMessage> own = sentTo(u"reader"_qs);
        return leftOnline || std::all_of(own.begin(), own.end(), [](const IRCStoredMessage &m) {
                 return m.delivery != MessageDeliveryState::sending;
               });
      },
      600000))
      << textsFrom(peer, u"writer"_qs).size() << " of " << count << " arrived";
  EXPECT_FALSE(leftOnline) << session.state().failure.toStdString();
  ASSERT_TRUE(peer.waitFor(texts.constLast(), 30000));
  EXPECT_EQ(textsFrom(peer, u"writer"_qs), texts);
  const QList<IRCStoredMessage> own = sentTo(u"reader"_qs);
  EXPECT_EQ(std::count_if(own.begin(), own.end(),
                          [](const auto &m) { return m.delivery == MessageDeliveryState::sent; }),
            count);
  EXPECT_TRUE(sentInOrder);
  EXPECT_LE(firstSent, 10000);
  ASSERT_GE(lastArrived, 0);
  EXPECT_LE(lastSent - lastArrived, 10000)
      << "the last arrived at " << lastArrived << " ms, read sent at " << lastSent;
  if (GetParam().echoes) {
    EXPECT_LE(lastArrived,
              (count - IRCSendPace::burstLines) * IRCSendPace::lineInterval.count() + 10000);
  }
}

// Twenty messages typed one a second, as fast as the pace lets lines go: each reads "sent"
// within about 3 s of reaching the peer, and all reach it in order. The confirmations ride the
// pace: the burst pays for the first, then one command in four is one, so a line reaches the
// server at most a second later for every three typed before it; where the server echoes, no
// confirmation takes the pace and every line reaches it as typed. When a line was typed,
// arrived and read "sent" is taken on the test's clock as the event loop sees it.
TEST_P(PacedSession, MessagesTypedOneASecondArriveAsTypedAndReadSentSoon) {
  IrcTestClient peer;
  const QString chat = chatWithPeer(peer);
  ASSERT_FALSE(chat.isEmpty());
  const QList<QSslSocket *> sockets = session.findChildren<QSslSocket *>();
  ASSERT_EQ(sockets.size(), 1);
  QSslSocket &socket = *sockets.constFirst();
  constexpr int count = 20;
  const auto text = [](int i) { return u"typed "_qs + QString::number(i); };
  // The server has handled the registration's lines (ngircd takes three a second) before the
  // user starts.
  QElapsedTimer settling;
  settling.start();
  ASSERT_TRUE(waitUntil([&] { return settling.elapsed() >= 2000; }, 5000));
  QElapsedTimer clock;
  clock.start();
  std::vector<qint64> typedAt(count, -1), arrived(count, -1), confirmed(count, -1);
  const auto stamp = [&] {
    const QStringList got = textsFrom(peer, u"writer"_qs);
    for (int i = 0; i < count; ++i)
      if (arrived[i] < 0 && got.contains(text(i)))
        arrived[i] = clock.elapsed();
    for (const IRCStoredMessage &m : sentTo(u"reader"_qs)) {
      const int i = m.text.toString().mid(6).toInt();
      if (i >= 0 && i < count && confirmed[i] < 0 && m.delivery == MessageDeliveryState::sent)
        confirmed[i] = clock.elapsed();
    }
  };
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, stamp);
  watch.start(5);
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      // The user's second between two messages.
      QElapsedTimer typing;
      typing.start();
      ASSERT_TRUE(waitUntil([&] { return typing.elapsed() >= 1000; }, 5000));
    }
    // What was written before has gone to the server.
    ASSERT_TRUE(waitUntil([&] { return socket.bytesToWrite() == 0; }, 30000));
    typedAt[i] = clock.elapsed();
    ASSERT_TRUE(session.sendText(text(i), chat));
  }
  ASSERT_TRUE(waitUntil(
      [&] {
        return std::none_of(confirmed.begin(), confirmed.end(), [](qint64 t) { return t < 0; });
      },
      60000));
  ASSERT_TRUE(waitUntil([&] {
    return std::none_of(arrived.begin(), arrived.end(), [](qint64 t) { return t < 0; });
  }));
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(text(i).toStdString());
    const qint64 late = GetParam().echoes ? 0 : 1000 * (i / (IRCConnection::confirmationShare - 1));
    EXPECT_LE(arrived[i] - typedAt[i], late + 500)
        << "typed at " << typedAt[i] << " ms, arrived at " << arrived[i];
    // Three lines of the pace, and the turns of a busy machine's event loop.
    EXPECT_LE(confirmed[i] - arrived[i], 3500)
        << "arrived at " << arrived[i] << " ms, read sent at " << confirmed[i];
  }
  EXPECT_FALSE(leftOnline);
  QStringList texts;
  for (int i = 0; i < count; ++i)
    texts.append(text(i));
  EXPECT_EQ(textsFrom(peer, u"writer"_qs), texts);
}

// The server stops answering (its process is frozen; the connection stays open): after the
// quiet time the session probes it, and when the probe's wait ends the connection fails with
// "Disconnected" and the message it had not confirmed fails.
TEST_P(PacedSession, ASilentServerEndsTheConnection) {
  using namespace std::chrono_literals;
  constexpr auto quiet = 1500ms;
  constexpr auto wait = 2000ms;
  session.setKeepAlive(quiet, wait);
  ASSERT_TRUE(goOnline());
  const QString chat = session.chatID(session.ensureConversation(u"nobody"_qs));
  server->pause();
  QElapsedTimer silent;
  silent.start();
  ASSERT_TRUE(session.sendText(u"are you there"_qs, chat));
  // The bound: the quiet time and the probe's wait, with room for a busy machine.
  ASSERT_TRUE(waitUntil([&] { return session.state().kind == State::Kind::failed; },
                        int((quiet + wait).count()) + 10000));
  EXPECT_GE(silent.elapsed(), (quiet + wait).count() - 100);
  EXPECT_EQ(session.state(), State::failed(QString::fromLatin1(IRCSession::disconnectedText)));
  ASSERT_TRUE(waitUntil([&] {
    const QList<IRCStoredMessage> own = sentTo(u"nobody"_qs);
    return own.size() == 1 && own.first().delivery == MessageDeliveryState::failed;
  }));
  EXPECT_EQ(session.chatError(),
            u"IRC message was not sent: Disconnected. Copy the message to retry."_qs);
}

// A server that answers keeps the connection, however long it has nothing to say: the probe
// is answered.
TEST_P(PacedSession, AQuietServerThatAnswersKeepsTheConnection) {
  using namespace std::chrono_literals;
  session.setKeepAlive(300ms, 5000ms);
  ASSERT_TRUE(goOnline());
  QElapsedTimer quiet;
  quiet.start();
  ASSERT_TRUE(waitUntil([&] { return leftOnline || quiet.elapsed() > 2000; }, 10000));
  EXPECT_FALSE(leftOnline) << session.state().failure.toStdString();
}

// The server refuses messages line by line: in a turn of lines to a refusing target each reads
// what became of it, "sent" for those the peer has and "failed" for the refused ones, never
// "sent" on the way. Colours in a channel with +c and a nickname in +g (callerid) are InspIRCd's
// modes; a moderated channel, a ban and a nickname nobody has are refused by every server.
TEST_P(PacedSession, EveryLineReadsWhatBecameOfIt) {
  struct Line {
    QString target;
    QString text;
    bool delivered;
  };
  struct Refusal {
    const char *name;
    bool inspircdOnly;
    std::vector<Line> lines; // written in one turn
  };
  const QString colour = u"\x03"
                         "04"_qs;
  const auto plain = [](int i) { return u"plain "_qs + QString::number(i); };
  const auto coloured = [&](int i) { return colour + u"coloured "_qs + QString::number(i); };
  const Refusal refusals[] = {
      {"PlainThenColoured",
       true,
       {{u"#bright"_qs, plain(0), true}, {u"#bright"_qs, coloured(1), false}}},
      {"ColouredThenPlain",
       true,
       {{u"#bright"_qs, coloured(2), false}, {u"#bright"_qs, plain(3), true}}},
      {"FourMixed",
       true,
       {{u"#bright"_qs, plain(4), true},
        {u"#bright"_qs, coloured(5), false},
        {u"#bright"_qs, plain(6), true},
        {u"#bright"_qs, coloured(7), false}}},
      {"CallerId",
       true,
       {{u"reader"_qs, plain(8), false},
        {u"#open"_qs, plain(9), true},
        {u"reader"_qs, plain(10), false}}},
      {"Moderated",
       false,
       {{u"#quiet"_qs, plain(11), false},
        {u"#open"_qs, plain(12), true},
        {u"#quiet"_qs, plain(13), false}}},
      {"Banned", false, {{u"#banned"_qs, plain(14), false}, {u"#banned"_qs, plain(15), false}}},
      {"MissingNick", false, {{u"nobody"_qs, plain(16), false}, {u"#open"_qs, plain(17), true}}},
  };
  const bool inspircd = QString::fromLatin1(GetParam().name) == u"Inspircd"_qs;
  IrcTestClient peer;
  ASSERT_TRUE(peer.connectTo(server->port(), u"reader"_qs));
  for (const QString &line : {u"JOIN #open"_qs, u"JOIN #quiet"_qs, u"MODE #quiet +m"_qs,
                              u"JOIN #banned"_qs, u"JOIN #bright"_qs})
    peer.send(line);
  if (inspircd)
    peer.send(u"MODE #bright +c"_qs);
  ASSERT_TRUE(peer.waitFor(u" 366 reader #bright "_qs));
  ASSERT_TRUE(goOnline(u"#open, #quiet, #banned, #bright"_qs));
  ASSERT_TRUE(
      waitUntil([&] { return session.isIn(u"#bright"_qs) && session.isIn(u"#banned"_qs); }));
  peer.send(u"MODE #banned +b writer!*@*"_qs);
  if (inspircd)
    peer.send(u"MODE reader +g"_qs);
  peer.send(u"PING :modes-set"_qs);
  ASSERT_TRUE(peer.waitFor(u"modes-set"_qs));
  // A message ever read "sent" that the server refused.
  QStringList refusedReadSent;
  std::vector<Line> written;
  QObject::connect(&session, &IRCSession::chatsChanged, &session, [&] {
    for (const Line &line : written)
      for (const IRCStoredMessage &m : sentTo(line.target))
        if (!line.delivered && m.text.toString() == line.text &&
            m.delivery == MessageDeliveryState::sent && !refusedReadSent.contains(line.text))
          refusedReadSent.append(line.text);
  });
  for (const Refusal &refusal : refusals) {
    if (refusal.inspircdOnly && !inspircd)
      continue;
    SCOPED_TRACE(refusal.name);
    for (const Line &line : refusal.lines) {
      written.push_back(line);
      ASSERT_TRUE(
          session.sendText(line.text, session.chatID(session.ensureConversation(line.target))));
    }
    const auto outcome = [&](const Line &line) {
      for (const IRCStoredMessage &m : sentTo(line.target))
        if (m.text.toString() == line.text)
          return m.delivery;
      return MessageDeliveryState::none;
    };
    ASSERT_TRUE(waitUntil(
        [&] {
          return std::none_of(refusal.lines.begin(), refusal.lines.end(), [&](const Line &line) {
            return outcome(line) == MessageDeliveryState::sending;
          });
        },
        30000));
    for (const Line &line : refusal.lines)
      EXPECT_EQ(outcome(line),
                line.delivered ? MessageDeliveryState::sent : MessageDeliveryState::failed)
          << line.text.toStdString();
    ASSERT_TRUE(session.chatError());
    EXPECT_TRUE(session.chatError()->startsWith(u"IRC message was not sent: "_qs))
        << session.chatError()->toStdString();
    EXPECT_FALSE(session.chatError()->contains(u"Disconnected"_qs));
  }
  // The peer has every delivered line once and none of the refused ones.
  peer.send(u"PING :all-handled"_qs);
  ASSERT_TRUE(peer.waitFor(u"all-handled"_qs));
  const QStringList got = textsFrom(peer, u"writer"_qs);
  for (const Line &line : written)
    EXPECT_EQ(got.count(line.text), line.delivered ? 1 : 0) << line.text.toStdString();
  EXPECT_TRUE(refusedReadSent.isEmpty()) << refusedReadSent.join(u", "_qs).toStdString();
  EXPECT_FALSE(leftOnline);
}

// Messages to the user's own nickname, one after the other's outcome: each reads "sent" and
// arrives once, whether the server confirms it by its echo (and delivers it beside that) or by
// the answer to a PING.
TEST_P(PacedSession, MessagesToOneselfReadSentAndArriveOnce) {
  ASSERT_TRUE(goOnline());
  const QString chat = session.chatID(session.ensureConversation(u"writer"_qs));
  const auto shown = [&] {
    QStringList rows;
    const std::optional<QString> key = session.conversationKey(u"writer"_qs);
    for (const IRCStoredMessage &m :
         session.conversations().value(key.value_or(QString())).messages)
      rows.append((m.outgoing ? u"out "_qs : u"in "_qs) + m.text.toString() +
                  (m.delivery == MessageDeliveryState::sent ? u" sent"_qs : QString()));
    return rows;
  };
  QStringList expected;
  for (const QString &text : {u"memo 1"_qs, u"memo 2"_qs}) {
    ASSERT_TRUE(session.sendText(text, chat));
    expected << u"out "_qs + text + u" sent"_qs << u"in "_qs + text;
    ASSERT_TRUE(waitUntil([&] { return shown().size() >= expected.size(); }, 10000))
        << shown().join(u", "_qs).toStdString();
    // A stray copy of one message shows by the next one's turn.
    ASSERT_TRUE(waitUntil([&] { return shown() == expected; }, 10000))
        << shown().join(u", "_qs).toStdString();
  }
  EXPECT_FALSE(leftOnline);
}

// An account with a hundred channels on ngircd as packaged (which handles three commands of a
// client a second): every channel is joined within 10 s of the connection, and a message typed
// after the first join goes before the joins still waiting and reaches the channel within 2 s.
TEST(PacedJoins, AHundredChannelsAreJoinedSoonAndHoldNoMessageBack) {
  testsupport::NgircdServer::Options options;
  options.shippedFloodLimits = true;
  options.maxJoins = 100;
  testsupport::NgircdServer server(options);
  ASSERT_TRUE(server.start()) << server.error().toStdString();
  IrcTestClient peer;
  ASSERT_TRUE(peer.connectTo(server.port(), u"reader"_qs));
  peer.send(u"JOIN #c0"_qs);
  ASSERT_TRUE(peer.waitFor(u" 366 reader #c0 "_qs));
  QStringList channels;
  for (int i = 0; i < 100; ++i)
    channels.append(u"#c"_qs + QString::number(i));
  testsupport::TempPreferences preferences;
  IRCSession session(*preferences);
  IRCSession::Account account = irctest::account(channels.join(u", "_qs));
  account.server = u"127.0.0.1"_qs;
  account.port = server.port();
  account.nickname = account.username = u"joiner"_qs;
  QElapsedTimer connecting;
  connecting.start();
  session.connect(account);
  ASSERT_TRUE(waitUntil([&] { return session.isIn(u"#c0"_qs); }, 10000));
  QElapsedTimer typed;
  typed.start();
  ASSERT_TRUE(
      session.sendText(u"here at last"_qs, session.chatID(session.ensureConversation(u"#c0"_qs))));
  ASSERT_TRUE(peer.waitFor(u"PRIVMSG #c0 :here at last"_qs, 10000));
  EXPECT_LE(typed.elapsed(), 2000);
  ASSERT_TRUE(waitUntil(
      [&] {
        return std::all_of(channels.begin(), channels.end(),
                           [&](const QString &channel) { return session.isIn(channel); });
      },
      30000));
  EXPECT_LE(connecting.elapsed(), 10000);
  EXPECT_EQ(session.state(), State::online());
}

// The quit: the app, in a process of its own, writes 200 messages to a channel in one turn and
// quits, ending as its main() does.
constexpr auto pacedQuitVariable = "QUORVEX_IRC_PACED_QUIT";
constexpr int pacedQuitMessages = 200;

QString quitText(int i) {
  return u"leaving "_qs + QString::number(i);
}

// The child's part; the variable holds the preferences' path, the CA file and the server's TLS
// port, split by "|".
TEST(PacedQuit, DISABLED_ChildPastesAndQuits) {
  const QStringList given = qEnvironmentVariable(pacedQuitVariable).split(u'|');
  ASSERT_EQ(given.size(), 3);
  auto *preferences = new Preferences(given[0]);
  auto *session = new IRCSession(*preferences);
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.addCaCertificates(QSslCertificate::fromPath(given[1]));
  session->setSslConfiguration(tls);
  IRCSession::Account account = irctest::account(u"#room"_qs);
  account.server = u"127.0.0.1"_qs;
  account.port = int(given[2].toUInt());
  account.useTLS = true;
  account.nickname = account.username = u"quitter"_qs;
  session->connect(account);
  if (!waitUntil([&] { return session->isIn(u"#room"_qs); }, 30000))
    std::_Exit(2);
  // The user pastes once the pace has paid for most of the registration's lines (the capability
  // negotiation's among them), as a person does: some of the paste then goes within the quit's
  // wait.
  QElapsedTimer settling;
  settling.start();
  if (!waitUntil([&] { return settling.elapsed() >= 2000; }, 5000))
    std::_Exit(3);
  const QString chat = session->chatID(session->ensureConversation(u"#room"_qs));
  bool handedOver = true;
  QTimer::singleShot(0, [&] {
    for (int i = 0; i < pacedQuitMessages; ++i)
      handedOver = session->sendText(quitText(i), chat) && handedOver;
    QCoreApplication::quit();
  });
  QuitDrain::runApplication();
  std::_Exit(handedOver ? 0 : 4);
}

// A quit while 200 messages wait for the pace: the lines go at the pace for as long as the
// quit's wait lasts, so the server keeps the client until it closes; after the restart every
// message the peer has reads "sent", and every other "failed".
TEST_P(PacedSession, AQuitSendsAtThePaceAndTellsWhatWentTruly) {
  QTemporaryDir dir;
  const QString path = dir.filePath(u"prefs.conf"_qs);
  QFile authorities(dir.filePath(u"ca.pem"_qs));
  ASSERT_TRUE(authorities.open(QIODevice::WriteOnly));
  for (const QSslCertificate &certificate : server->clientTlsConfiguration().caCertificates())
    authorities.write(certificate.toPem());
  authorities.close();
  IrcTestClient peer;
  ASSERT_TRUE(peer.connectTo(server->port(), u"reader"_qs));
  peer.send(u"JOIN #room"_qs);
  ASSERT_TRUE(peer.waitFor(u" 366 reader #room "_qs));

  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(
      QString::fromLatin1(pacedQuitVariable),
      QStringList{path, authorities.fileName(), QString::number(server->tlsPort())}.join(u'|'));
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {u"--gtest_also_run_disabled_tests"_qs,
               u"--gtest_filter=PacedQuit.DISABLED_ChildPastesAndQuits"_qs});
  ASSERT_TRUE(waitUntil([&] { return child.state() == QProcess::NotRunning; }, 120000));
  ASSERT_TRUE(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
      << child.exitCode() << child.readAll().toStdString();
  // The server has handled all it read of the app's connection before it closed it.
  ASSERT_TRUE(waitUntil(
      [&] {
        const QStringList lines = peer.lines();
        return std::any_of(lines.begin(), lines.end(), [](const QString &line) {
          return line.startsWith(u":quitter!"_qs) && line.contains(u" QUIT "_qs);
        });
      },
      30000));
  for (const QString &line : peer.lines()) {
    if (line.startsWith(u":quitter!"_qs) && line.contains(u" QUIT "_qs)) {
      EXPECT_FALSE(line.contains(u"Flood"_qs, Qt::CaseInsensitive)) << line.toStdString();
    }
  }

  Preferences restarted(path);
  IRCSession again(restarted, [](const QString &, IRCSession::CommandCompletion) {});
  IRCSession::Account account = irctest::account(u"#room"_qs);
  account.server = u"127.0.0.1"_qs;
  account.port = server->tlsPort();
  account.useTLS = true;
  account.nickname = account.username = u"quitter"_qs;
  again.connect(account);
  QList<IRCStoredMessage> kept;
  for (const IRCStoredMessage &message :
       again.conversations().value(again.conversationKey(u"#room"_qs).value_or(QString())).messages)
    if (message.outgoing)
      kept.append(message);
  ASSERT_EQ(kept.size(), pacedQuitMessages);
  const QStringList got = textsFrom(peer, u"quitter"_qs);
  int sent = 0;
  for (int i = 0; i < pacedQuitMessages; ++i) {
    ASSERT_EQ(kept[i].text.toString(), quitText(i));
    const bool delivered = got.contains(quitText(i));
    EXPECT_EQ(kept[i].delivery,
              delivered ? MessageDeliveryState::sent : MessageDeliveryState::failed)
        << "message " << i;
    sent += delivered;
  }
  EXPECT_GT(sent, 0);
  EXPECT_EQ(got.size(), sent);
}

INSTANTIATE_TEST_SUITE_P(, PacedSession, ::testing::ValuesIn(shippedServers), irctest::CaseName());

} // namespace
