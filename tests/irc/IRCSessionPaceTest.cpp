// The session against real servers with the flood limits they ship (ngircd as packaged, and
// InspIRCd with Debian's connect class: ten commands at once, then one a second, and "Excess
// Flood" past 8 KB of unread lines): what the user sends goes at a pace they take, in order,
// and each message reads "sending" until the server confirmed it; the confirmation holds none
// of the user's lines; a server gone silent ends the connection; a message the server refuses
// fails.
#include "IRCSessionTestFixture.h"
#include "platform/Preferences.h"
#include "support/InspircdServer.h"
#include "support/NgircdServer.h"

#include <QElapsedTimer>
#include <QSslSocket>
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
     }},
    {"Inspircd", [] { return std::unique_ptr<IrcTestServer>(new testsupport::InspircdServer()); }},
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
// connection; the messages read "sent" in order, none before the server confirmed it, and all
// in the end.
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
  QObject::connect(&session, &IRCSession::chatsChanged, &session, [&] {
    const QList<IRCStoredMessage> own = sentTo(u"reader"_qs);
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
}

// Twenty messages typed one a second: each goes to the server as it is typed (the confirmations
// hold none of them back: a PING never takes a typed line's place in the pace), all reach the
// peer in order, and all read "sent" once the user stops. Whether a line went at once is read
// from the connection's socket, which holds what was written until the event loop turns; the
// peer's clock would count a starved server's time as the pace's.
TEST_P(PacedSession, MessagesTypedOneASecondArriveAsTyped) {
  IrcTestClient peer;
  const QString chat = chatWithPeer(peer);
  ASSERT_FALSE(chat.isEmpty());
  const QList<QSslSocket *> sockets = session.findChildren<QSslSocket *>();
  ASSERT_EQ(sockets.size(), 1);
  QSslSocket &socket = *sockets.constFirst();
  constexpr int count = 20;
  const auto text = [](int i) { return u"typed "_qs + QString::number(i); };
  QStringList late;
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      // The user's second between two messages.
      QElapsedTimer typing;
      typing.start();
      ASSERT_TRUE(waitUntil([&] { return typing.elapsed() >= 1000; }, 5000));
    }
    // What was written before has gone to the server.
    ASSERT_TRUE(waitUntil([&] { return socket.bytesToWrite() == 0; }, 30000));
    ASSERT_TRUE(session.sendText(text(i), chat));
    if (socket.bytesToWrite() == 0)
      late.append(text(i));
  }
  EXPECT_TRUE(late.isEmpty()) << "held back when typed: " << late.join(u", "_qs).toStdString();
  ASSERT_TRUE(waitUntil(
      [&] {
        const QList<IRCStoredMessage> own = sentTo(u"reader"_qs);
        return std::all_of(own.begin(), own.end(), [](const IRCStoredMessage &m) {
          return m.delivery == MessageDeliveryState::sent;
        });
      },
      60000));
  EXPECT_FALSE(leftOnline);
  ASSERT_TRUE(peer.waitFor(text(count - 1)));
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

// The server refuses a message (404: a moderated channel the user has no voice in; 401: a
// nickname nobody has): it fails with the refusal's sentence, never "sent", and the message to
// the peer sent in the same turn after it reads "sent".
TEST_P(PacedSession, ARefusedMessageFailsWithTheRefusal) {
  struct Refusal {
    const char *name;
    QString target; // where the refused message goes
  };
  const Refusal refusals[] = {{"CannotSendToChannel", u"#quiet"_qs}, {"NoSuchNick", u"nobody"_qs}};
  IrcTestClient peer;
  ASSERT_TRUE(peer.connectTo(server->port(), u"reader"_qs));
  peer.send(u"JOIN #quiet"_qs);
  ASSERT_TRUE(peer.waitFor(u" 366 "_qs));
  peer.send(u"MODE #quiet +m"_qs);
  ASSERT_TRUE(peer.waitFor(u" MODE #quiet "_qs));
  ASSERT_TRUE(goOnline(u"#quiet"_qs));
  ASSERT_TRUE(waitUntil([&] { return session.isIn(u"#quiet"_qs); }));
  const QString toPeer = session.chatID(session.ensureConversation(u"reader"_qs));
  for (const Refusal &refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    const QString chat = session.chatID(session.ensureConversation(refusal.target));
    bool everSent = false;
    const QMetaObject::Connection watch =
        QObject::connect(&session, &IRCSession::chatsChanged, &session, [&] {
          for (const IRCStoredMessage &m : sentTo(refusal.target))
            everSent = everSent || m.delivery == MessageDeliveryState::sent;
        });
    const QString text = u"refused by "_qs + QString::fromLatin1(refusal.name);
    ASSERT_TRUE(session.sendText(text, chat));
    ASSERT_TRUE(session.sendText(u"and this one arrives "_qs + text, toPeer));
    ASSERT_TRUE(waitUntil([&] {
      const QList<IRCStoredMessage> own = sentTo(u"reader"_qs);
      return !own.isEmpty() && own.constLast().delivery == MessageDeliveryState::sent;
    }));
    QObject::disconnect(watch);
    const QList<IRCStoredMessage> refused = sentTo(refusal.target);
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused.first().delivery, MessageDeliveryState::failed);
    EXPECT_FALSE(everSent);
    ASSERT_TRUE(session.chatError());
    EXPECT_TRUE(session.chatError()->startsWith(u"IRC message was not sent: "_qs));
    EXPECT_FALSE(session.chatError()->contains(u"Disconnected"_qs))
        << session.chatError()->toStdString();
    EXPECT_TRUE(peer.waitFor(u"and this one arrives "_qs + text));
  }
  EXPECT_FALSE(leftOnline);
}

INSTANTIATE_TEST_SUITE_P(, PacedSession, ::testing::ValuesIn(shippedServers), irctest::CaseName());

} // namespace
