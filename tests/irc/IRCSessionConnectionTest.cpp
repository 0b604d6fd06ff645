/*
 * Checks how a session connects, registers, changes its account, times out and closes. The first
 * tests hand server lines straight to handleLine() and compare the lines collected in sent, so
 * they need no server. The SessionSocket tests go over a loopback socket, mostly to a scripted
 * server, and depend on the event loop turning; that is why they wait for a line or a state before
 * going on. In both groups the session opens with CAP, NICK and USER and is online once numeric
 * 001 has arrived, so the tests about channels and messages get past 001 first.
 */
#include "IRCSessionTestFixture.h"
#include "support/ScriptedIrcServer.h"

#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <algorithm>

namespace {

using irctest::account;
using SessionConnect = irctest::SinkSession;
using State = IRCSession::State;

const QString invalidDetails = QString::fromLatin1(IRCSession::invalidDetailsText);

// One way to spoil an account that would otherwise connect. Since change touches a single field, a
// failing case points at the check for that field.
struct InvalidCase {
  const char *name;
  std::function<void(IRCSession::Account &)> change;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const InvalidCase &c, std::ostream *os) {
  *os << c.name;
}

// Joins the fixture that collects sent lines with gtest's parameter interface, which TEST_P needs
// to reach GetParam().
class SessionInvalidDetails : public irctest::SinkSession,
                              public ::testing::WithParamInterface<InvalidCase> {};

// The session is online with a joined channel first, so the empty chats and rooms at the end show
// that refused details also clear what was there before. The refused account is still what
// details() returns.
TEST_P(SessionInvalidDetails, FailWithoutConnecting) {
  goOnline(account(u"#tea"_qs));
  join(u"#tea"_qs);
  // Offline, so that a changed channel list is not just read again.
  session->disconnect(true);
  IRCSession::Account details = account(u"#tea"_qs);
  GetParam().change(details);
  session->connect(details);
  EXPECT_EQ(session->state(), State::failed(invalidDetails));
  EXPECT_EQ(session->chatError(), std::nullopt);
  EXPECT_TRUE(session->chats().isEmpty());
  EXPECT_TRUE(session->rooms().isEmpty());
  EXPECT_TRUE(sent.isEmpty());
  EXPECT_EQ(session->details(), details);
}

// Ports 0 and 65536 lie just outside the usable range of 1 to 65535. A line feed or return in a
// field would end the IRC line early: "pass\nQUIT" would put QUIT on a line of its own. In the
// channel case "#ok" is fine by itself, but one bad name refuses the whole list.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionInvalidDetails,
    ::testing::Values(
        InvalidCase{"NicknameWithSpace", [](auto &a) { a.nickname = u"my nick"_qs; }},
        InvalidCase{"UsernameWithSpace", [](auto &a) { a.username = u"my user"_qs; }},
        InvalidCase{"EmptyUsername", [](auto &a) { a.username.clear(); }},
        InvalidCase{"EmptyServer", [](auto &a) { a.server.clear(); }},
        InvalidCase{"PortZero", [](auto &a) { a.port = 0; }},
        InvalidCase{"Port65536", [](auto &a) { a.port = 65536; }},
        InvalidCase{"PasswordWithLineFeed", [](auto &a) { a.password = u"pass\nQUIT"_qs; }},
        InvalidCase{"RealNameWithReturn", [](auto &a) { a.realName = u"Me\r"_qs; }},
        InvalidCase{"InvalidChannel", [](auto &a) { a.channels = u"#ok, #no:colon"_qs; }}),
    irctest::CaseName());

// Dropping the account goes through offline before notConfigured, and listeners see both steps.
// The second call signals twice as well, although the state is notConfigured before and after, so
// a listener must not take a signal as proof of a change.
TEST_F(SessionConnect, WithoutAnAccountTheSessionIsNotConfigured) {
  goOnline();
  session->handleLine(u":ann!a@h PRIVMSG me :hi"_qs);
  QList<State> states;
  // The state is read inside the slot, so the list holds what a listener would find at the moment
  // of the signal, not the final state.
  QObject::connect(session.get(), &IRCSession::stateChanged,
                   [&] { states.append(session->state()); });
  session->connect(std::nullopt);
  EXPECT_EQ(states, (QList<State>{State::offline(), State::notConfigured()}));
  EXPECT_TRUE(session->chats().isEmpty());
  EXPECT_EQ(session->accountKey(), QString());

  states.clear();
  session->connect(std::nullopt);
  EXPECT_EQ(states, (QList<State>{State::notConfigured(), State::notConfigured()}));
}

// A repeated connect with equal details must not restart registration: sent holds three lines, not
// six.
TEST_F(SessionConnect, TheSameAccountWhileConnectingChangesNothing) {
  session->connect(account(u"#tea"_qs));
  session->connect(account(u"#tea"_qs));
  EXPECT_EQ(sent, (QStringList{u"CAP LS 302"_qs, u"NICK me"_qs, u"USER me 0 * :Me Myself"_qs}));
  // Other channels while connecting: a full connect.
  session->connect(account(u"#coffee"_qs));
  // sent was not cleared, so six is the first registration's three lines plus three from the new
  // attempt.
  EXPECT_EQ(sent.size(), 6);
}

// While online, a change confined to the channel list is settled with JOIN and PART on the live
// connection. Registering again would show up in sent as CAP, NICK and USER.
TEST_F(SessionConnect, OnlineOnlyTheChannelsAreReadAgain) {
  goOnline(account(u"#a, #b, #gone"_qs));
  join(u"#a"_qs, u"me"_qs);
  join(u"#gone"_qs, u"me"_qs);
  session->deleteChat(chatID(u"#b"_qs)); // no chat yet: nothing
  join(u"#b"_qs, u"me"_qs);
  // Now the chat exists, so deleting it leaves #b and keeps it from being joined again, even
  // though the account still lists it. The PART this causes is cleared from sent below.
  session->deleteChat(chatID(u"#b"_qs));
  sent.clear();

  // Unchanged: configured channels not joined get a JOIN, nothing is parted.
  session->handleLine(u":me!u@h PART #gone"_qs);
  // #a is still joined and #b was deleted by the user, which leaves #gone as the one channel to
  // join. Listing #b unchanged does not undo its deletion.
  session->connect(account(u"#a, #b, #gone"_qs));
  EXPECT_EQ(sent, QStringList{u"JOIN #gone"_qs});
  EXPECT_EQ(session->state(), State::online());

  // #gone removed, #new added, #b deleted before and configured again.
  join(u"#gone"_qs, u"me"_qs);
  sent.clear();
  session->connect(account(u"#a, #new"_qs));
  // The server has not confirmed #new yet, so it still counts as not joined and is asked for
  // again. #b was missing from the previous list, so naming it now counts as configuring it anew,
  // and the spelling #B matches the deleted #b.
  session->connect(account(u"#a, #new, #B"_qs));
  EXPECT_EQ(sent,
            (QStringList{u"PART #gone :Leaving channel"_qs, u"JOIN #new"_qs, u"JOIN #new,#B"_qs}));
  EXPECT_EQ(session->details()->channels, u"#a, #new, #B"_qs);
  EXPECT_EQ(session->state(), State::online());
}

// The port is part of the account key, so changing it needs a new connection and also switches to
// another stored history. Going back to the first account must bring ann's talk back.
TEST_F(SessionConnect, AChangedConnectionFieldOrAnOfflineSessionConnectsAnew) {
  goOnline();
  session->handleLine(u":ann!a@h PRIVMSG me :hi"_qs);
  IRCSession::Account other = account();
  other.port = 6697;
  session->connect(other);
  EXPECT_EQ(session->state(), State::connecting());
  EXPECT_TRUE(session->conversations().isEmpty()); // another account key: nothing stored
  EXPECT_EQ(sent, (QStringList{u"CAP LS 302"_qs, u"NICK me"_qs, u"USER me 0 * :Me Myself"_qs}));

  // After the disconnect even a full set of details leads to a fresh registration, three lines,
  // and not to a mere update of channels.
  session->disconnect(true);
  EXPECT_EQ(session->state(), State::offline());
  sent.clear();
  session->connect(account());
  EXPECT_EQ(sent.size(), 3);
  EXPECT_EQ(session->conversations().size(), 1); // reloaded from the first key
}

// Over a real socket, against a loopback server that says only what the test tells it.
struct SessionSocket : ::testing::Test {
  testsupport::TempPreferences preferences;
  testsupport::ScriptedIrcServer server;
  IRCSession session{*preferences, {}, std::chrono::milliseconds(1500)};

  // Points the usual account at this fixture's server. Tests that need another port overwrite it
  // afterwards.
  IRCSession::Account local(const QString &channels = {}) {
    IRCSession::Account a = account(channels);
    a.server = u"127.0.0.1"_qs;
    a.port = server.port();
    return a;
  }
};

TEST_F(SessionSocket, RegistersHandlesTaggedLinesAndGoesOfflineWhenTheServerCloses) {
  session.connect(local(u"#tea"_qs));
  ASSERT_TRUE(server.waitForClient());
  ASSERT_TRUE(server.waitForLine(u"USER me 0 * :Me Myself"_qs));
  EXPECT_EQ(server.received(),
            (QStringList{u"CAP LS 302"_qs, u"NICK me"_qs, u"USER me 0 * :Me Myself"_qs}));

  // The time tag stands before the prefix, so the line counts as 001 only if tags are split off
  // first. The JOIN that follows is the proof.
  server.send("@time=2024-01-01T00:00:00.000Z :irc.local 001 me :Welcome\r\n");
  ASSERT_TRUE(server.waitForLine(u"JOIN #tea"_qs));
  EXPECT_EQ(session.state(), State::online());
  server.send("PING :abc\r\n:me!u@h JOIN #tea\r\n");
  ASSERT_TRUE(server.waitForLine(u"PONG :abc"_qs));

  // A character split between two deliveries arrives whole.
  const QByteArray tea = QStringLiteral(":ann!a@h PRIVMSG #tea :th\u00e9\r\n").toUtf8();
  // The last three bytes are the second byte of the é, CR and LF. In UTF-8 the é is C3 A9, so this
  // part ends with C3 and the next begins with A9; decoding each delivery by itself would spoil
  // the character.
  server.send(tea.left(tea.size() - 3));
  // Gives the first part time to arrive alone. Sent back to back, the two could reach the session
  // as one read.
  QTest::qWait(50);
  server.send(tea.right(3));

  // The last words arrive together with the close, without ERROR.
  server.send(":ann!a@h PRIVMSG #tea :last words\r\n");
  server.closeClient();
  // Offline is awaited before the messages are looked at, so both must have been recorded by then.
  // A close after 001 is a normal end: no error is shown, and the joined channels are forgotten.
  ASSERT_TRUE(testsupport::waitUntil([&] { return session.state() == State::offline(); }));
  const auto teaChat = session.conversations().value(u"#tea"_qs);
  ASSERT_EQ(teaChat.messages.size(), 2);
  EXPECT_EQ(teaChat.messages[0].text, QStringLiteral("th\u00e9"));
  EXPECT_EQ(teaChat.messages[1].text, u"last words"_qs);
  EXPECT_EQ(session.chatError(), std::nullopt);
  EXPECT_TRUE(session.joined().isEmpty());
}

// A server that echoes without labels: its echo says "sent" and its refusal "failed", each for
// the oldest message to its target still waiting, whatever the number of messages to one target;
// the echo is no message of the peer's.
TEST_F(SessionSocket, EchoesAndRefusalsSettleTheLinesInTheOrderWritten) {
  session.connect(local(u"#tea"_qs));
  ASSERT_TRUE(server.waitForClient());
  ASSERT_TRUE(server.waitForLine(u"USER me 0 * :Me Myself"_qs));
  // multi-prefix is on offer too, but the request expected next names echo-message alone. CAP END
  // may go out only after the ACK, or the server could finish registration before the capability
  // is settled.
  server.send(":irc.local CAP * LS :echo-message multi-prefix\r\n");
  ASSERT_TRUE(server.waitForLine(u"CAP REQ :echo-message"_qs));
  server.send(":irc.local CAP me ACK :echo-message\r\n");
  ASSERT_TRUE(server.waitForLine(u"CAP END"_qs));
  server.send(":irc.local 001 me :Welcome\r\n:me!u@h JOIN #tea\r\n");
  ASSERT_TRUE(testsupport::waitUntil([&] { return session.isIn(u"#tea"_qs); }));
  const QString chat = session.chatID(u"#tea"_qs);
  for (const QString &text : {u"one"_qs, u"two"_qs, u"three"_qs})
    ASSERT_TRUE(session.sendText(text, chat));
  // No PING stands between lines to one target: all three come without an answer.
  ASSERT_TRUE(server.waitForLine(u"PRIVMSG #tea :three"_qs, 20000));
  EXPECT_FALSE(server.received().join(u'\n').contains(u"PING"_qs));
  // Neither an echo without a label nor a 404 says which message it means, so order decides. The
  // first echo settles "one", although it spells the channel #TEA; the 404 settles "two", the
  // oldest still waiting; the last echo settles "three".
  server.send(":me!u@h PRIVMSG #TEA :one\r\n"
              ":irc.local 404 me #tea :Cannot send to channel\r\n"
              ":me!u@h PRIVMSG #tea :three\r\n");
  // Reads a new snapshot at each call, so waitUntil can poll it. Its length counts too: an echo
  // recorded as a message from the channel would make the list longer than expected.
  const auto deliveries = [&] {
    QList<MessageDeliveryState> states;
    for (const IRCStoredMessage &m : session.conversations().value(u"#tea"_qs).messages)
      states.append(m.delivery);
    return states;
  };
  const QList<MessageDeliveryState> expected{
      MessageDeliveryState::sent, MessageDeliveryState::failed, MessageDeliveryState::sent};
  ASSERT_TRUE(testsupport::waitUntil([&] { return deliveries() == expected; }))
      << deliveries().size();
  EXPECT_EQ(session.chatError(),
            u"IRC message was not sent: Cannot send to channel. Copy the message to retry."_qs);

  // The server withdraws its echo: a PING confirms the message still waiting, and the next.
  ASSERT_TRUE(session.sendText(u"four"_qs, chat));
  ASSERT_TRUE(server.waitForLine(u"PRIVMSG #tea :four"_qs, 20000));
  // "four" was written while an echo was still expected, and none will come now. The session has
  // to notice that and send a PING after the fact; the matching PONG shows that the server has
  // read past the message.
  server.send(":irc.local CAP me DEL :echo-message\r\n");
  ASSERT_TRUE(server.waitForLine(u"PING :quorvex-sent-1"_qs, 20000));
  server.send(":irc.local PONG irc.local :quorvex-sent-1\r\n");
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return deliveries().size() == 4 && deliveries()[3] == MessageDeliveryState::sent; },
      20000));
  // With the echo gone from the start, this message gets a PING of its own. The number in the
  // token goes up, so a PONG can be matched to its PING.
  ASSERT_TRUE(session.sendText(u"five"_qs, chat));
  ASSERT_TRUE(server.waitForLine(u"PING :quorvex-sent-2"_qs, 20000));
  server.send(":irc.local PONG irc.local :quorvex-sent-2\r\n");
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return deliveries().size() == 5 && deliveries()[4] == MessageDeliveryState::sent; },
      20000));
}

// A message to the user's own nickname where the server echoes: the server delivers it back
// beside its echo (InspIRCd: the delivery first, then the echo, which alone carries the label),
// and the chat shows it sent and received, once each.
TEST_F(SessionSocket, AMessageToOneselfReadsSentAndArrivesOnce) {
  // written is the line the session must send under those capabilities; copies is what the server
  // returns for it, the delivery first and the echo second.
  const struct {
    const char *name;
    QByteArray capabilities;
    QString written;
    QByteArray copies;
  } cases[] = {
      {"Labelled", "echo-message labeled-response batch", u"@label=qv1 PRIVMSG me :memo"_qs,
       ":me!u@h PRIVMSG me :memo\r\n@label=qv1 :me!u@h PRIVMSG me :memo\r\n"},
      {"Unlabelled", "echo-message", u"PRIVMSG me :memo"_qs,
       ":me!u@h PRIVMSG me :memo\r\n:me!u@h PRIVMSG me :memo\r\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::ScriptedIrcServer script;
    // A new session for each case starts its label count again, which is what makes qv1 the
    // expected label, and keeps the first case's lines away from the second.
    IRCSession self{*preferences, {}, std::chrono::milliseconds(1500)};
    IRCSession::Account details = local();
    details.port = script.port();
    self.connect(details);
    ASSERT_TRUE(script.waitForClient());
    ASSERT_TRUE(script.waitForLine(u"USER me 0 * :Me Myself"_qs));
    script.send(":irc.local CAP * LS :" + c.capabilities + "\r\n");
    // The ACK is sent without waiting for the request. CAP END, awaited next, shows that the
    // negotiation is over.
    script.send(":irc.local CAP me ACK :" + c.capabilities + "\r\n");
    ASSERT_TRUE(script.waitForLine(u"CAP END"_qs));
    script.send(":irc.local 001 me :Welcome\r\n");
    ASSERT_TRUE(testsupport::waitUntil([&] { return self.state() == State::online(); }));
    ASSERT_TRUE(self.sendText(u"memo"_qs, self.chatID(self.ensureConversation(u"me"_qs))));
    ASSERT_TRUE(script.waitForLine(c.written, 20000));
    // The PING travels behind both copies, and lines are handled in order, so its PONG proves that
    // both were taken in. Without it the rows could be read before a surplus copy had shown up.
    script.send(c.copies + ":irc.local PING :after\r\n");
    ASSERT_TRUE(script.waitForLine(u"PONG :after"_qs));
    const auto shown = [&] {
      QStringList rows;
      // If no conversation exists for "me", the empty key gives an empty list, and the test fails
      // on the comparison instead of reading an empty optional.
      for (const IRCStoredMessage &m :
           self.conversations().value(self.conversationKey(u"me"_qs).value_or(QString())).messages)
        rows.append((m.outgoing ? u"out "_qs : u"in "_qs) + m.text.toString() +
                    (m.delivery == MessageDeliveryState::sent ? u" sent"_qs : QString()));
      return rows;
    };
    EXPECT_EQ(shown(), (QStringList{u"out memo sent"_qs, u"in memo"_qs}));
  }
}

// A flood of private messages from as many senders is read in slices: the event loop turns
// between them, the chats are published once per turn, and every message is kept and listed.
TEST_F(SessionSocket, AFloodIsTakenInOverSeveralTurnsAndKeptWhole) {
  // The flood comes to 102,780 bytes: 27 fixed bytes a line, plus the number written twice. That
  // is more than one read of 64 KiB and less than two.
  constexpr int senders = 3000;
  session.connect(local());
  ASSERT_TRUE(server.waitForClient());
  server.send(":irc.local 001 me :Welcome\r\n");
  ASSERT_TRUE(testsupport::waitUntil([&] { return session.state() == State::online(); }));
  QByteArray flood;
  for (int i = 0; i < senders; ++i)
    flood +=
        ":x" + QByteArray::number(i) + "!u@h PRIVMSG me :hello " + QByteArray::number(i) + "\r\n";

  QSignalSpy published(&session, &IRCSession::chatsChanged);
  // What each turn of the event loop finds taken in.
  QList<qsizetype> seen;
  // A timer with interval zero fires about once per turn of the event loop, so seen samples how
  // far the session has got whenever it gives control back.
  QTimer turn;
  turn.setInterval(0);
  QObject::connect(&turn, &QTimer::timeout, [&] { seen.append(session.conversations().size()); });
  turn.start();
  server.send(flood);
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return session.conversations().size() == senders; }, 20000));
  turn.stop();

  // Several turns saw part of the flood (a 64 KiB read alone would make two at most).
  QSet<qsizetype> partial;
  for (qsizetype count : std::as_const(seen))
    if (count > 0 && count < senders)
      partial.insert(count);
  // Distinct counts are compared, so turns in which nothing was taken in do not help. Below, 3000
  // / 10 allows fewer than 300 signals for 3000 messages.
  EXPECT_GE(partial.size(), 3);
  EXPECT_LT(published.count(), senders / 10);
  for (int i : {0, senders / 2, senders - 1}) {
    const auto conversation = session.conversations().value(u"x"_qs + QString::number(i));
    ASSERT_EQ(conversation.messages.size(), 1) << i;
    EXPECT_EQ(conversation.messages[0].text, u"hello "_qs + QString::number(i));
  }
  const QList<Chat> chats = session.chats();
  EXPECT_EQ(chats.size(), senders);
  // Newest first, and by ascending id where times are equal. Messages handled this fast can share
  // a timestamp, and without the second rule their order would be open.
  EXPECT_TRUE(std::is_sorted(chats.cbegin(), chats.cend(), [](const Chat &a, const Chat &b) {
    return a.lastActivityTimestamp != b.lastActivityTimestamp
               ? a.lastActivityTimestamp > b.lastActivityTimestamp
               : a.id < b.id;
  }));
}

// Lines still waiting to be taken in when the server closes are all reported before the
// session goes offline.
TEST_F(SessionSocket, AFloodFollowedByTheServerClosingIsKeptWhole) {
  constexpr int lines = 3000;
  session.connect(local(u"#tea"_qs));
  ASSERT_TRUE(server.waitForClient());
  server.send(":irc.local 001 me :Welcome\r\n:me!u@h JOIN #tea\r\n");
  ASSERT_TRUE(testsupport::waitUntil([&] { return session.joined().contains(u"#tea"_qs); }));
  QByteArray flood;
  for (int i = 0; i < lines; ++i)
    flood += ":ann!a@h PRIVMSG #tea :line " + QByteArray::number(i) + "\r\n";
  server.send(flood);
  server.closeClient();
  ASSERT_TRUE(testsupport::waitUntil([&] { return session.state() == State::offline(); }));
  const auto tea = session.conversations().value(u"#tea"_qs);
  ASSERT_EQ(tea.messages.size(), lines);
  EXPECT_EQ(tea.messages.constLast().text, u"line "_qs + QString::number(lines - 1));
  EXPECT_EQ(session.chatError(), std::nullopt);
}

// The server accepts the connection and then stays silent, so an open socket does not count as
// success; the limit runs until 001.
TEST_F(SessionSocket, AServerThatNeverWelcomesTimesOut) {
  session.connect(local());
  ASSERT_TRUE(server.waitForClient());
  ASSERT_TRUE(testsupport::waitUntil([&] { return session.state().kind == State::Kind::failed; }));
  EXPECT_EQ(session.state(), State::failed(QString::fromLatin1(IRCSession::timedOutText)));
  EXPECT_EQ(session.chatError(), QString::fromLatin1(IRCSession::timedOutText));
}

TEST_F(SessionSocket, TheWelcomeCancelsTheTimeOut) {
  session.connect(local());
  ASSERT_TRUE(server.waitForLine(u"USER me 0 * :Me Myself"_qs));
  server.send(":irc.local 001 me :Welcome\r\n");
  ASSERT_TRUE(testsupport::waitUntil([&] { return session.state() == State::online(); }));
  // Outlasts the 1500 ms limit, so a timer left running after the welcome would have failed the
  // session by now.
  QTest::qWait(2000);
  EXPECT_EQ(session.state(), State::online());
}

TEST_F(SessionSocket, LinesUpTo65536BytesPassAndLongerOnesFailTheConnection) {
  session.connect(local());
  ASSERT_TRUE(server.waitForLine(u"USER me 0 * :Me Myself"_qs));
  QByteArray exact = ":irc.local NOTICE me :";
  // The opening text is 22 bytes, so 65,514 are added to make exactly 65,536. CR and LF come on
  // top and do not count towards the limit.
  exact += QByteArray(65536 - exact.size(), 'x');
  server.send(":irc.local 001 me :Welcome\r\n" + exact);
  // Leaves the full-length line unfinished for a while. At exactly the limit the session must go
  // on waiting for the line end instead of failing.
  QTest::qWait(100);
  server.send("\r\n");
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return session.conversations().value(u"$server"_qs).messages.size() == 1; }));
  EXPECT_EQ(session.state(), State::online());

  // 22 + 65,536 bytes and no line end: the session must give up as soon as the limit is passed, or
  // a line that never ends would fill memory.
  server.send(":irc.local NOTICE me :" + QByteArray(65536, 'y'));
  ASSERT_TRUE(testsupport::waitUntil([&] { return session.state().kind == State::Kind::failed; }));
  EXPECT_EQ(session.state(), State::failed(QString::fromLatin1(IRCSession::oversizedLineText)));
}

// Until the TLS handshake is done the connection is not ready: a server that hangs up during
// it has failed the attempt, it has not closed a working connection.
TEST_F(SessionSocket, AServerThatHangsUpDuringTheTlsHandshakeFailsTheAttempt) {
  IRCSession::Account details = local();
  details.useTLS = true;
  session.connect(details);
  ASSERT_TRUE(server.waitForClient());
  server.closeClient();
  // Waits for any state but connecting, so that a wrong turn to offline fails on the next check
  // instead of running out of time.
  ASSERT_TRUE(testsupport::waitUntil([&] { return session.state() != State::connecting(); }));
  EXPECT_EQ(session.state().kind, State::Kind::failed);
  EXPECT_FALSE(session.state().failure.isEmpty());
  EXPECT_EQ(session.chatError(), session.state().failure);
}

TEST_F(SessionSocket, AnUnreachableServerIsTriedAgainUntilItAnswers) {
  const quint16 port = testsupport::freePort();
  // Has a limit of its own, 20 s instead of 1500 ms, to leave room for refused attempts before the
  // port is opened.
  IRCSession patient{*preferences, {}, std::chrono::seconds(20)};
  IRCSession::Account details = local();
  details.port = port;
  patient.connect(details);
  // The first refusal is shown as an error while the session goes on trying, so chatError() alone
  // does not mean that the attempt is over.
  ASSERT_TRUE(testsupport::waitUntil([&] { return patient.chatError().has_value(); }));
  EXPECT_EQ(patient.state(), State::connecting());
  EXPECT_FALSE(patient.chatError()->isEmpty());

  QTcpServer late;
  ASSERT_TRUE(late.listen(QHostAddress::LocalHost, port));
  // A pending connection can only come from a later attempt, as nothing listened before. The state
  // stays connecting because this server never sends 001.
  EXPECT_TRUE(testsupport::waitUntil([&] { return late.hasPendingConnections(); }, 10000));
  EXPECT_EQ(patient.state(), State::connecting());
}

// Repeated refusals end with the time-out text, not with the socket's own error, once the 1500 ms
// are used up.
TEST_F(SessionSocket, AnUnreachableServerEndsInTheTimeOut) {
  IRCSession::Account details = local();
  details.port = testsupport::freePort();
  session.connect(details);
  ASSERT_TRUE(testsupport::waitUntil([&] { return session.state().kind == State::Kind::failed; }));
  EXPECT_EQ(session.state(), State::failed(QString::fromLatin1(IRCSession::timedOutText)));
}

TEST_F(SessionSocket, LinesOfAReplacedConnectionAreIgnored) {
  testsupport::ScriptedIrcServer second;
  session.connect(local(u"#tea"_qs));
  ASSERT_TRUE(server.waitForLine(u"USER me 0 * :Me Myself"_qs));
  IRCSession::Account moved = local(u"#tea"_qs);
  moved.port = second.port();
  session.connect(moved);
  ASSERT_TRUE(second.waitForLine(u"USER me 0 * :Me Myself"_qs));
  server.send(":irc.local 001 me :Welcome from the old server\r\n");
  // Nothing is supposed to happen here, so there is no event to wait for; the pause gives a
  // wrongly accepted welcome time to show.
  QTest::qWait(200);
  EXPECT_EQ(session.state(), State::connecting());
  second.send(":irc.local 001 me :Welcome\r\n");
  ASSERT_TRUE(second.waitForLine(u"JOIN #tea"_qs));
  EXPECT_EQ(session.state(), State::online());
}

} // namespace
