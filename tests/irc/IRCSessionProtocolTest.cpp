/*
 * Feeds an IRC session scripted server input and checks the lines it writes back, its state, its
 * rooms and the messages it keeps. A test connects or goes online through the fixture, then passes
 * either a decoded line to handleLine or raw bytes to consume, which also has to split, decode and
 * limit them. Written lines gather in the fixture's sent list, which is cleared where setup lines
 * would get in the way. A parameterized suite repeats the length check with the stream cut at
 * different places.
 */
#include "IRCSessionTestFixture.h"

#include <QSignalSpy>

namespace {

using irctest::account;
using SessionProtocol = irctest::SinkSession;

TEST_F(SessionProtocol, RegistrationSendsPassOnlyWithAPassword) {
  session->connect(account());
  EXPECT_EQ(sent, (QStringList{u"CAP LS 302"_qs, u"NICK me"_qs, u"USER me 0 * :Me Myself"_qs}));
  EXPECT_EQ(session->state(), IRCSession::State::connecting());

  // The same session connects again, so the list is emptied to hold the second registration alone.
  sent.clear();
  session->connect(account({}, u"s3cret pass"_qs));
  EXPECT_EQ(sent, (QStringList{u"CAP LS 302"_qs, u"PASS :s3cret pass"_qs, u"NICK me"_qs,
                               u"USER me 0 * :Me Myself"_qs}));
}

// The capabilities asked for are those the server offers of echo-message, labeled-response and
// batch (labels only beside the echo and the batches); the negotiation ends once the list is
// whole and nothing is wanted, or once the server answered the request.
TEST_F(SessionProtocol, CapabilityNegotiationAsksForWhatTheServerOffers) {
  // The request has a fixed order whatever order the server lists: batch, labeled-response,
  // echo-message still gives "echo-message labeled-response batch". The asterisk after LS means
  // more lines follow, so that case expects one request, after the last line.
  const struct {
    const char *name;
    QStringList replies;
    QStringList sent;
  } cases[] = {
      {"NothingOfUse", {":s CAP * LS :multi-prefix"}, {"CAP END"}},
      {"EchoAlone", {":s CAP * LS :echo-message sasl=PLAIN"}, {"CAP REQ :echo-message"}},
      {"ListOnSeveralLines",
       {":s CAP * LS * :batch account-tag", ":s CAP * LS :labeled-response echo-message "},
       {"CAP REQ :echo-message labeled-response batch"}},
      {"LabelsWithoutBatches",
       {":s CAP * LS :labeled-response echo-message"},
       {"CAP REQ :echo-message"}},
      {"Granted",
       {":s CAP * LS :echo-message", ":s CAP me ACK :echo-message"},
       {"CAP REQ :echo-message", "CAP END"}},
      {"Refused",
       {":s CAP * LS :echo-message", ":s CAP me NAK :echo-message"},
       {"CAP REQ :echo-message", "CAP END"}},
      {"AfterRegistrationNothing", {":s 001 me :Welcome", ":s CAP * LS :echo-message"}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh session, or the negotiation of the case before would carry over.
    session = makeSession();
    session->connect(account());
    sent.clear();
    for (const QString &reply : c.replies)
      session->handleLine(reply);
    // Welcome (001) may make the session join channels; those lines say nothing about the
    // negotiation.
    sent.removeIf([](const QString &line) { return line.startsWith(u"JOIN"_qs); });
    EXPECT_EQ(sent, c.sent);
  }
}

TEST_F(SessionProtocol, LinesOfOneChunkAreHandledInOrder) {
  session->connect(account());
  sent.clear();
  session->consume("PING :first\r\nPING :second\r\n");
  EXPECT_EQ(sent, (QStringList{u"PONG :first"_qs, u"PONG :second"_qs}));
}

TEST_F(SessionProtocol, ALineSplitAcrossChunksIsDecodedWhole) {
  goOnline(account(u"#tea"_qs));
  join(u"#tea"_qs);
  const QByteArray line =
      QStringLiteral(":ann!a@h PRIVMSG #tea :caf\u00e9 \U0001F375\r\n").toUtf8();
  // Cut inside the four bytes of the emoji and inside the CR LF.
  const qsizetype emoji = line.indexOf("\xF0");
  session->consume(line.left(emoji + 2));
  // Takes everything from the emoji's third byte up to and including the CR, leaving just the LF
  // for the last chunk.
  session->consume(line.mid(emoji + 2, line.size() - emoji - 3));
  EXPECT_TRUE(messageTexts(u"#tea"_qs).isEmpty());
  session->consume(line.right(1));
  EXPECT_EQ(messageTexts(u"#tea"_qs), QStringList{QStringLiteral("caf\u00e9 \U0001F375")});
}

TEST_F(SessionProtocol, OnlyCarriageReturnLineFeedEndsALine) {
  goOnline(account(u"#tea"_qs));
  join(u"#tea"_qs);
  // The leading empty line yields no message, a lone LF or CR stays in the text, and the invalid
  // byte C3 becomes U+FFFD while the 28 after it survives as "(".
  session->consume("\r\n:ann!a@h PRIVMSG #tea :one\ntwo\rthree\r\n"
                   ":ann!a@h PRIVMSG #tea :bad \xC3\x28 byte\r\n");
  EXPECT_EQ(messageTexts(u"#tea"_qs),
            (QStringList{u"one\ntwo\rthree"_qs, QStringLiteral("bad \uFFFD( byte")}));
}

TEST_F(SessionProtocol, AnUnterminatedLineMayHoldExactly65536Bytes) {
  goOnline(account(u"#tea"_qs));
  join(u"#tea"_qs);
  QByteArray line = ":ann!a@h PRIVMSG #tea :";
  // The prefix is 23 bytes, so 65513 x's fill the line to exactly 65536 without its CR LF.
  line += QByteArray(65536 - line.size(), 'x');
  session->consume(line);
  EXPECT_EQ(session->state(), IRCSession::State::online());
  session->consume("\r\n");
  ASSERT_EQ(messageTexts(u"#tea"_qs).size(), 1);
  EXPECT_EQ(messageTexts(u"#tea"_qs).first().size(), 65536 - 23);

  // One byte too many fails the session without waiting for a line end, yet the complete PING
  // ahead of it in the chunk is still answered.
  session->consume("PING :x\r\n" + QByteArray(65537, 'y'));
  EXPECT_EQ(sent.last(), u"PONG :x"_qs);
  EXPECT_EQ(session->state(),
            IRCSession::State::failed(u"The IRC server sent an oversized line."_qs));
  EXPECT_EQ(session->chatError(), u"The IRC server sent an oversized line."_qs);
  EXPECT_TRUE(session->rooms().isEmpty());
}

// However TCP cuts a line, the same line is accepted or fails the connection: the limit is on
// the line, not on what happens to be waiting for its end.
struct SplitCase {
  const char *name;
  qsizetype textBytes;   // the line's bytes before CR LF
  // Offsets count from the start of the whole stream, including the PING before the long line.
  QList<qsizetype> cuts; // where the bytes are cut into chunks
  bool accepted;
};

void PrintTo(const SplitCase &c, std::ostream *os) {
  *os << c.name;
}

// The fixture is already a test class, so only the parameter interface is added to it.
class SessionLineLimit : public irctest::SinkSession,
                         public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SessionLineLimit, DoesNotDependOnHowTheLineArrives) {
  const SplitCase &c = GetParam();
  goOnline(account(u"#tea"_qs));
  join(u"#tea"_qs);
  QByteArray line = ":ann!a@h PRIVMSG #tea :";
  line += QByteArray(c.textBytes - line.size(), 'x');
  // The PING in front shows that earlier lines are handled in every case; the one behind is
  // answered only if the long line was accepted.
  const QByteArray bytes = "PING :x\r\n" + line + "\r\nPING :after\r\n";
  qsizetype from = 0;
  // A failed connection receives nothing more.
  for (const qsizetype cut : c.cuts + QList<qsizetype>{bytes.size()}) {
    if (session->state().kind == IRCSession::State::Kind::online)
      session->consume(bytes.mid(from, cut - from));
    // Moves on even when the chunk was withheld. The stream's size is appended as the last cut, so
    // an empty list delivers everything in one chunk.
    from = cut;
  }
  EXPECT_EQ(sent.first(), u"PONG :x"_qs);
  if (c.accepted) {
    EXPECT_EQ(session->state(), IRCSession::State::online());
    EXPECT_EQ(messageTexts(u"#tea"_qs).size(), 1);
    EXPECT_EQ(sent.last(), u"PONG :after"_qs);
  } else {
    EXPECT_EQ(session->state(),
              IRCSession::State::failed(u"The IRC server sent an oversized line."_qs));
    EXPECT_TRUE(messageTexts(u"#tea"_qs).isEmpty());
    EXPECT_EQ(sent.size(), 1);
  }
}

constexpr qsizetype limit = 65536;
const qsizetype lineStart = 9; // after "PING :x\r\n"

// With 9 bytes ahead of it, a line of 65536 bytes has its CR at offset 65545 and its LF at 65546,
// so cutting at limit + 9 separates the text from CR LF, and one further splits the pair. A line
// one byte longer shifts both cuts by one.
INSTANTIATE_TEST_SUITE_P(
    Splits, SessionLineLimit,
    ::testing::Values(
        SplitCase{"AtTheLimitWhole", limit, {}, true},
        SplitCase{"AtTheLimitCutBeforeItsEnd", limit, {lineStart + limit}, true},
        SplitCase{"AtTheLimitCutBetweenCrAndLf", limit, {lineStart + limit + 1}, true},
        SplitCase{"OverTheLimitWhole", limit + 1, {}, false},
        SplitCase{"OverTheLimitCutBeforeItsEnd", limit + 1, {lineStart + limit + 1}, false},
        SplitCase{"OverTheLimitCutBetweenCrAndLf", limit + 1, {lineStart + limit + 2}, false},
        SplitCase{"FarOverTheLimitInSmallChunks", 3 * limit, {100, 40000, 90000}, false}),
    irctest::CaseName());

TEST_F(SessionProtocol, ALineThatEndsTheConnectionDropsTheRestOfItsChunk) {
  goOnline();
  session->consume("ERROR :Closing link\r\nPING :late\r\n");
  EXPECT_EQ(session->state(), IRCSession::State::failed(u"Closing link"_qs));
  EXPECT_TRUE(sent.isEmpty());
}

// sendText accepts the message and returns true; the refusal arrives later through chatError,
// hence the wait. The message stays in the conversation, marked as failed.
TEST_F(SessionProtocol, ACommandHoldingALineBreakIsNotWritten) {
  goOnline();
  // A lone line feed inside a received line ends up in a private talk's name.
  session->handleLine(QStringLiteral(":od\nd!u@h PRIVMSG me :hi"));
  ASSERT_TRUE(session->sendText(u"hello"_qs, chatID(u"od\nd"_qs)));
  EXPECT_TRUE(sent.isEmpty());
  ASSERT_TRUE(testsupport::waitUntil([&] { return session->chatError().has_value(); }));
  EXPECT_EQ(session->chatError(),
            u"IRC message was not sent: Invalid IRC command. Copy the message to retry."_qs);
  EXPECT_EQ(session->conversations().value(u"od\nd"_qs).messages.last().delivery,
            MessageDeliveryState::failed);
}

TEST_F(SessionProtocol, PartWritesOnlyForAJoinedChannelButAlwaysForgetsTheRoom) {
  goOnline(account(u"#a, #b"_qs));
  join(u"#a"_qs, u"me ann"_qs);
  session->handleLine(u":s 353 me = #b :x"_qs); // not joined: no room
  // Created after the join, so it counts only what the deletion publishes.
  QSignalSpy published(session.get(), &IRCSession::chatsChanged);
  session->deleteChat(chatID(u"#a"_qs));
  EXPECT_EQ(sent, QStringList{u"PART #a :Leaving channel"_qs});
  EXPECT_TRUE(session->rooms().isEmpty());
  EXPECT_GE(published.count(), 1);
  EXPECT_FALSE(session->joined().contains(u"#a"_qs));
}

} // namespace
