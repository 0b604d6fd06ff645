// A message reads "sent" once the server has it, on a TLS link to a real server (ngircd on
// loopback) through a link of the test that can hold what the app sends: the server's answer to
// what followed the message says so, not the bytes the system took. What the connection loses
// first, or the quit's wait does not see confirmed, reads "failed"; nothing reads "sent" that
// the peer lacks.
#include "IRCSessionTestFixture.h"
#include "IRCTestRelay.h"
#include "platform/Preferences.h"
#include "platform/QuitDrain.h"
#include "support/NgircdServer.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <algorithm>

namespace {

using irctest::IRCTestRelay;
using State = IRCSession::State;
using testsupport::IrcTestClient;
using testsupport::waitUntil;

// A message the app sends, of about `bytes` bytes.
QString messageText(const QString &head, int index, int bytes) {
  const QString start = head + QString::number(index) + u' ';
  return start + QString(std::max<qsizetype>(0, bytes - start.size()), u'x');
}

IRCSession::Account tlsAccount(quint16 port, const QString &nickname) {
  IRCSession::Account a;
  a.server = u"127.0.0.1"_qs;
  a.port = port;
  a.nickname = a.username = nickname;
  a.realName = u"Quorvex test"_qs;
  a.useTLS = true;
  return a;
}

QList<IRCStoredMessage> outgoing(const IRCConversation &conversation) {
  QList<IRCStoredMessage> own;
  for (const IRCStoredMessage &message : conversation.messages)
    if (message.outgoing)
      own.append(message);
  return own;
}

bool allRead(const QList<IRCStoredMessage> &messages, MessageDeliveryState state) {
  return std::all_of(messages.begin(), messages.end(),
                     [state](const IRCStoredMessage &m) { return m.delivery == state; });
}

// How often the peer got the text from the nickname.
qsizetype timesReceived(const IrcTestClient &peer, const QString &from, const QString &text) {
  const QString ending = u" :"_qs + text;
  const QStringList lines = peer.lines();
  return std::count_if(lines.begin(), lines.end(), [&](const QString &line) {
    return line.startsWith(u':' + from + u'!') && line.endsWith(ending);
  });
}

class ConfirmedSend : public testsupport::NgircdSuite {
protected:
  // The session connects through the link as `nickname`; the peer is on the server already.
  bool connectThrough(const IRCTestRelay &relay, const QString &nickname) {
    session.setSslConfiguration(server->clientTlsConfiguration());
    session.connect(tlsAccount(relay.port(), nickname));
    return waitUntil([&] { return session.state() == State::online(); }, 15000);
  }
  QList<IRCStoredMessage> sentTo(const QString &name) const {
    const std::optional<QString> key = session.conversationKey(name);
    return key ? outgoing(session.conversations().value(*key)) : QList<IRCStoredMessage>();
  }

  testsupport::TempPreferences preferences;
  IRCSession session{*preferences};
};

// Each message reads "sent" once the server answered what followed it. The server's own answer
// to a message comes first: one to a nickname nobody has is refused, and fails with the refusal
// (never "sent"), while the messages around it read "sent". The peer gets each of its messages
// once.
TEST_F(ConfirmedSend, AMessageReadsSentOnceTheServerHasIt) {
  IRCTestRelay relay(server->tlsPort());
  IrcTestClient peer;
  ASSERT_TRUE(peer.connectTo(server->port(), u"reader1"_qs));
  ASSERT_TRUE(connectThrough(relay, u"writer1"_qs));
  const QString toPeer = session.chatID(session.ensureConversation(u"reader1"_qs));
  const QString toNobody = session.chatID(session.ensureConversation(u"nobody1"_qs));

  // Whether the message to nobody ever read "sent".
  bool refusedReadSent = false;
  QObject::connect(&session, &IRCSession::chatsChanged, &session, [&] {
    for (const IRCStoredMessage &m : sentTo(u"nobody1"_qs))
      refusedReadSent = refusedReadSent || m.delivery == MessageDeliveryState::sent;
  });
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(session.sendText(messageText(u"ordinary "_qs, i, 60), toPeer));
  ASSERT_TRUE(session.sendText(u"is anyone there"_qs, toNobody));
  ASSERT_TRUE(session.sendText(messageText(u"ordinary "_qs, 3, 60), toPeer));

  // Two lines to one target are written a PING apart: the pace's burst holds two and a half.
  ASSERT_TRUE(waitUntil(
      [&] {
        return allRead(sentTo(u"reader1"_qs), MessageDeliveryState::sent) &&
               allRead(sentTo(u"nobody1"_qs), MessageDeliveryState::failed);
      },
      15000))
      << session.chatError().value_or(QString()).toStdString();
  EXPECT_FALSE(refusedReadSent) << "a message the server refused read \"sent\"";
  // The refusal's sentence, as the server wrote it.
  ASSERT_TRUE(session.chatError());
  EXPECT_TRUE(session.chatError()->startsWith(u"IRC message was not sent: "_qs));
  const auto notices = session.conversations().constFind(u"$server"_qs);
  ASSERT_NE(notices, session.conversations().cend());
  EXPECT_TRUE(std::any_of(notices->messages.begin(), notices->messages.end(),
                          [&](const IRCStoredMessage &m) {
                            const QString text = m.text.toString();
                            return text.startsWith(u"nobody1 · "_qs) &&
                                   session.chatError()->contains(text.mid(10));
                          }))
      << session.chatError()->toStdString();
  ASSERT_TRUE(peer.waitFor(messageText(u"ordinary "_qs, 3, 60)));
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(timesReceived(peer, u"writer1"_qs, messageText(u"ordinary "_qs, i, 60)), 1);
}

struct StallCase {
  const char *name;
  int messages;
};

void PrintTo(const StallCase &stall, std::ostream *out) {
  *out << stall.name;
}

class ConfirmedSendStalled : public ConfirmedSend,
                             public ::testing::WithParamInterface<StallCase> {};

// While the server reads nothing of what the app sends (the link holds it), nothing reads
// "sent", however much the system and TLS took; once the link goes on, each message reads
// "sent" and the peer gets it once.
TEST_P(ConfirmedSendStalled, NothingReadsSentWhileTheServerReadsNothing) {
  const int count = GetParam().messages;
  const QString writer = u"writer"_qs + QString::number(count);
  const QString reader = u"reader"_qs + QString::number(count);
  IRCTestRelay relay(server->tlsPort());
  IrcTestClient peer;
  ASSERT_TRUE(peer.connectTo(server->port(), reader));
  ASSERT_TRUE(connectThrough(relay, writer));
  const QString chat = session.chatID(session.ensureConversation(reader));

  relay.stall();
  for (int i = 0; i < count; ++i)
    ASSERT_TRUE(session.sendText(messageText(u"held "_qs, i, 400), chat));
  // The server's line comes through after the messages were handed over.
  peer.send(u"PRIVMSG "_qs + writer + u" :after yours"_qs);
  ASSERT_TRUE(waitUntil([&] {
    const std::optional<QString> key = session.conversationKey(reader);
    return key && !session.conversations().value(*key).messages.constLast().outgoing;
  }));
  const QList<IRCStoredMessage> held = sentTo(reader);
  ASSERT_EQ(held.size(), count);
  EXPECT_TRUE(allRead(held, MessageDeliveryState::sending))
      << std::count_if(
             held.begin(), held.end(),
             [](const IRCStoredMessage &m) { return m.delivery == MessageDeliveryState::sent; })
      << " of " << count << " read \"sent\" while the server had none";

  relay.resume();
  ASSERT_TRUE(
      waitUntil([&] { return allRead(sentTo(reader), MessageDeliveryState::sent); }, 400000));
  ASSERT_TRUE(peer.waitFor(messageText(u"held "_qs, count - 1, 400), 400000));
  for (int i = 0; i < count; ++i)
    EXPECT_EQ(timesReceived(peer, writer, messageText(u"held "_qs, i, 400)), 1) << "message " << i;
}

INSTANTIATE_TEST_SUITE_P(, ConfirmedSendStalled,
                         ::testing::Values(StallCase{"OneMessage", 1},
                                           StallCase{"ManyMessages", 200}),
                         irctest::CaseName());

// A connection that ends while the server has not confirmed the messages (the link resets it)
// leaves them "failed", with the sentence that asks to send them again.
TEST_F(ConfirmedSend, WhatALostConnectionHadNotConfirmedFails) {
  IRCTestRelay relay(server->tlsPort());
  ASSERT_TRUE(connectThrough(relay, u"writer3"_qs));
  const QString chat = session.chatID(session.ensureConversation(u"reader3"_qs));
  relay.stall();
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(session.sendText(messageText(u"lost "_qs, i, 100), chat));
  // The messages have left the session before the link drops.
  ASSERT_TRUE(testsupport::letTheLoopTurn(5));
  relay.resetApp();
  ASSERT_TRUE(waitUntil([&] { return session.state() != State::online(); }));
  ASSERT_TRUE(waitUntil([&] {
    return allRead(sentTo(u"reader3"_qs), MessageDeliveryState::failed);
  })) << "a message the server never confirmed does not read \"failed\"";
  ASSERT_TRUE(session.chatError());
  EXPECT_TRUE(session.chatError()->startsWith(u"IRC message was not sent: "_qs))
      << session.chatError()->toStdString();
}

// The quit: the app, in a process of its own, sends the messages and quits in one turn, and
// ends as its main() does; the link between it and the server goes on delivering the server's
// bytes after the app ended.
constexpr auto quitVariable = "QUORVEX_IRC_CONFIRMED_QUIT";

struct QuitLink {
  const char *name;
  int messages;
  // The link takes nothing more from the app from the messages on, until the app has ended
  // and the server's bytes sent after it reset its connection.
  bool stalls;
};

void PrintTo(const QuitLink &link, std::ostream *out) {
  *out << link.name;
}

// Ordinary: a couple of messages, which the server answers at once (ngircd handles a few lines
// of a client at each pass, and many could take it longer than the quit's second). Stalled:
// more than the system's buffers take on a held link, so that most of it is still in the app's
// own TLS buffer when it ends.
const QuitLink quitLinks[] = {{"Ordinary", 2, false}, {"StalledLink", 3000, true}};
constexpr int quitMessageBytes = 400;

// The child's part; the variable holds the preferences' path, the CA file, the link's port,
// the count of messages and the stall file (empty when the link does not stall), split by "|".
TEST(ConfirmedSendAtQuit, DISABLED_ChildSendsAndQuitsInOneTurn) {
  const QStringList given = qEnvironmentVariable(quitVariable).split(u'|');
  ASSERT_EQ(given.size(), 5);
  auto *preferences = new Preferences(given[0]);
  auto *session = new IRCSession(*preferences);
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.addCaCertificates(QSslCertificate::fromPath(given[1]));
  session->setSslConfiguration(tls);
  session->connect(tlsAccount(quint16(given[2].toUInt()), u"quitter"_qs));
  if (!waitUntil([&] { return session->state() == State::online(); }, 30000))
    std::_Exit(2);
  // The user writes once the pace has paid for the registration's lines (the capability
  // negotiation's among them), as a person does: the messages then go within the quit's wait.
  QElapsedTimer settling;
  settling.start();
  if (!waitUntil([&] { return settling.elapsed() >= 2000; }, 5000))
    std::_Exit(3);
  const QString chat = session->chatID(session->ensureConversation(u"stayer"_qs));
  bool handedOver = true;
  QTimer::singleShot(0, [&] {
    if (!given[4].isEmpty()) {
      QFile made(given[4]);
      handedOver = made.open(QIODevice::WriteOnly);
    }
    for (int i = 0; i < given[3].toInt(); ++i)
      handedOver =
          session->sendText(messageText(u"quit "_qs, i, quitMessageBytes), chat) && handedOver;
    QCoreApplication::quit();
  });
  QuitDrain::runApplication();
  std::_Exit(handedOver ? 0 : 4);
}

class ConfirmedSendQuit : public testsupport::NgircdSuite,
                          public ::testing::WithParamInterface<QuitLink> {};

TEST_P(ConfirmedSendQuit, NothingReadsSentAfterTheRestartThatThePeerLacks) {
  const QuitLink &link = GetParam();
  QTemporaryDir dir;
  const QString path = dir.filePath(u"prefs.conf"_qs);
  const QString stallFile = link.stalls ? dir.filePath(u"stalled"_qs) : QString();
  QFile authorities(dir.filePath(u"ca.pem"_qs));
  ASSERT_TRUE(authorities.open(QIODevice::WriteOnly));
  for (const QSslCertificate &certificate : server->clientTlsConfiguration().caCertificates())
    authorities.write(certificate.toPem());
  authorities.close();
  IRCTestRelay relay(server->tlsPort(), stallFile);
  IrcTestClient peer;
  ASSERT_TRUE(peer.connectTo(server->port(), u"stayer"_qs));

  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(quitVariable),
                     QStringList{path, authorities.fileName(), QString::number(relay.port()),
                                 QString::number(link.messages), stallFile}
                         .join(u'|'));
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {u"--gtest_also_run_disabled_tests"_qs,
               u"--gtest_filter=ConfirmedSendAtQuit.DISABLED_ChildSendsAndQuitsInOneTurn"_qs});
  ASSERT_TRUE(waitUntil([&] { return child.state() == QProcess::NotRunning; }, 120000));
  ASSERT_TRUE(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
      << child.exitCode() << child.readAll().toStdString();

  // The app has ended. The server speaks to it: on the held link its system answers with a
  // reset, which throws away what it still held.
  peer.send(u"PRIVMSG quitter :are you still there?"_qs);
  if (link.stalls) {
    ASSERT_TRUE(waitUntil([&] { return relay.appWasReset(); }, 15000));
  }
  relay.resume();
  ASSERT_TRUE(waitUntil([&] { return relay.appGone(); }, 15000));
  relay.endTowardsServer();
  ASSERT_TRUE(waitUntil([&] { return relay.serverEnded(); }, 30000));
  // The server has handled all it read of the app's connection before it closed it; then the
  // peer's own ping.
  peer.send(u"PING :after-the-quit"_qs);
  ASSERT_TRUE(peer.waitFor(u"after-the-quit"_qs, 15000));

  Preferences restarted(path);
  IRCSession again(restarted, [](const QString &, IRCSession::CommandCompletion) {});
  again.connect(tlsAccount(relay.port(), u"quitter"_qs));
  const QList<IRCStoredMessage> kept = outgoing(
      again.conversations().value(again.conversationKey(u"stayer"_qs).value_or(QString())));
  ASSERT_EQ(kept.size(), link.messages);
  int sent = 0;
  for (int i = 0; i < link.messages; ++i) {
    const QString text = messageText(u"quit "_qs, i, quitMessageBytes);
    ASSERT_EQ(kept[i].text.toString(), text);
    const qsizetype received = timesReceived(peer, u"quitter"_qs, text);
    const bool keptAsSent = kept[i].delivery == MessageDeliveryState::sent;
    EXPECT_TRUE(keptAsSent || kept[i].delivery == MessageDeliveryState::failed) << "message " << i;
    EXPECT_LE(received, 1) << "message " << i;
    if (keptAsSent) {
      EXPECT_EQ(received, 1) << "message " << i << " reads \"sent\"; the peer lacks it";
    }
    sent += keptAsSent;
  }
  if (!link.stalls) {
    EXPECT_EQ(sent, link.messages);
  }
}

INSTANTIATE_TEST_SUITE_P(, ConfirmedSendQuit, ::testing::ValuesIn(quitLinks), irctest::CaseName());

} // namespace
