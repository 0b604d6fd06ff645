// The session against a real IRC server (ngircd on loopback), with a second user played by a
// raw client.
#include "IRCSessionTestFixture.h"
#include "support/NgircdServer.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using State = IRCSession::State;
using testsupport::IrcTestClient;
using testsupport::waitUntil;

// Each test gets its own preferences and session, while the server comes from the base class. No
// nickname or channel name is used by two tests, so nothing one test leaves on a server can be
// mistaken for the work of another. Keep new names distinct too.
class SessionNgircd : public testsupport::NgircdSuite {
protected:
  // Builds an account for the plain port; the TLS tests overwrite the port and useTLS afterwards.
  // The channels are one comma-separated string, as in "#quiet, #full", and the default leaves the
  // account without a channel.
  IRCSession::Account local(const QString &nickname, const QString &channels = {}) const {
    IRCSession::Account a;
    a.server = u"127.0.0.1"_qs;
    a.port = server->port();
    a.nickname = nickname;
    a.username = nickname;
    a.realName = u"Quorvex test"_qs;
    a.channels = channels;
    return a;
  }
  // Waits up to 10 s. Only the online state ends the wait early: a session that fails meanwhile
  // still uses up the whole time before this returns false, so callers print chatError to show
  // why.
  bool online(IRCSession &s) {
    return waitUntil([&] { return s.state() == State::online(); }, 10000);
  }
  // Lists a channel's members in the session's own order, with "@" before an operator and "+"
  // before a voiced member. The prefix is part of the entry, so once tea1 is voiced a search for
  // "+tea1" matches and one for "tea1" no longer does. A channel the session has no room for gives
  // an empty list, which lets callers poll before the join is through.
  QStringList members(const IRCSession &s, const QString &channel) const {
    QStringList names;
    for (const IRCRoom &room : s.rooms())
      if (IRCNames::folded(room.name) == IRCNames::folded(channel))
        for (const IRCMember &m : room.members)
          names.append((m.role == IRCMember::Role::operatorRole ? u"@"_qs
                        : m.role == IRCMember::Role::voiced     ? u"+"_qs
                                                                : QString()) +
                       m.nickname);
    return names;
  }
  // Conversations are keyed by the folded name, so the name is folded before the lookup. An
  // unknown name yields a default conversation and thus an empty list, so this can be polled
  // before the first message arrives. The server's own lines are read the same way under
  // "$server".
  QStringList texts(const IRCSession &s, const QString &name) const {
    QStringList result;
    for (const auto &m : s.conversations().value(IRCNames::folded(name)).messages)
      result.append(m.text.toString());
    return result;
  }

  // Must stay declared before the session, which is constructed from it: members are built in this
  // order and destroyed in reverse, so the preferences outlive the session.
  testsupport::TempPreferences preferences;
  IRCSession session{*preferences};
};

TEST_F(SessionNgircd, JoinsChannelsAndFollowsTheirMembersAndTopic) {
  IrcTestClient bob;
  ASSERT_TRUE(bob.connectTo(server->port(), u"bob"_qs));
  bob.send(u"JOIN #tea"_qs);
  bob.send(u"TOPIC #tea :Green or black"_qs);
  // The channel must exist with its topic before the session connects. Bob is then its first
  // member and operator, which the "@bob" below depends on, and the session has to learn the topic
  // from the join.
  ASSERT_TRUE(bob.waitFor(u"TOPIC #tea"_qs));

  session.connect(local(u"tea1"_qs, u"#tea"_qs));
  ASSERT_TRUE(online(session)) << session.chatError().value_or(QString()).toStdString();
  ASSERT_TRUE(waitUntil([&] { return members(session, u"#tea"_qs).size() == 2; }));
  EXPECT_EQ(members(session, u"#tea"_qs), (QStringList{u"@bob"_qs, u"tea1"_qs}));
  ASSERT_TRUE(waitUntil([&] { return session.topics().contains(u"#tea"_qs); }));
  EXPECT_EQ(session.topics().value(u"#tea"_qs), u"Green or black"_qs);
  EXPECT_TRUE(session.chats().first().subtitle.endsWith(u" · 2 members"_qs));

  // A mode change is followed by a fresh member list.
  bob.send(u"MODE #tea +v tea1"_qs);
  EXPECT_TRUE(waitUntil([&] { return members(session, u"#tea"_qs).contains(u"+tea1"_qs); }));

  IrcTestClient carol;
  ASSERT_TRUE(carol.connectTo(server->port(), u"carol"_qs));
  carol.send(u"JOIN #tea"_qs);
  EXPECT_TRUE(waitUntil([&] { return members(session, u"#tea"_qs).contains(u"carol"_qs); }));
  // The entries are compared whole, so "caroline" can't be satisfied by the old "carol". The
  // rename leaves the count at three, which is why the new name is awaited and not a size.
  carol.send(u"NICK caroline"_qs);
  EXPECT_TRUE(waitUntil([&] { return members(session, u"#tea"_qs).contains(u"caroline"_qs); }));
  // From here each step moves the count between three and two: part, join, kick, join, quit.
  // Waiting for the new count after each command keeps a list left over from the step before from
  // passing for the next one.
  carol.send(u"PART #tea :later"_qs);
  EXPECT_TRUE(waitUntil([&] { return members(session, u"#tea"_qs).size() == 2; }));
  carol.send(u"JOIN #tea"_qs);
  EXPECT_TRUE(waitUntil([&] { return members(session, u"#tea"_qs).size() == 3; }));
  bob.send(u"KICK #tea caroline :enough"_qs);
  EXPECT_TRUE(waitUntil([&] { return members(session, u"#tea"_qs).size() == 2; }));
  carol.send(u"JOIN #tea"_qs);
  EXPECT_TRUE(waitUntil([&] { return members(session, u"#tea"_qs).size() == 3; }));
  carol.send(u"QUIT :gone"_qs);
  EXPECT_TRUE(waitUntil([&] { return members(session, u"#tea"_qs).size() == 2; }));

  // An empty text after the colon clears the topic. The check accepts both an entry with an empty
  // topic and no entry at all, since value() gives an empty string for a missing key.
  bob.send(u"TOPIC #tea :"_qs);
  EXPECT_TRUE(waitUntil([&] { return session.topics().value(u"#tea"_qs).isEmpty(); }));

  // Being kicked costs the session the room and the joined entry and sets an error with the
  // kicker's reason, but the connection itself stays online.
  bob.send(u"KICK #tea tea1 :out you go"_qs);
  EXPECT_TRUE(waitUntil([&] { return session.joined().isEmpty(); }));
  EXPECT_EQ(session.chatError(), u"You were removed from #tea: out you go"_qs);
  EXPECT_TRUE(session.rooms().isEmpty());
  EXPECT_EQ(session.state(), State::online());
}

TEST_F(SessionNgircd, MessagesAndNoticesTravelBothWays) {
  IrcTestClient bob;
  ASSERT_TRUE(bob.connectTo(server->port(), u"bob2"_qs));
  bob.send(u"JOIN #talk"_qs);
  // 366 ends the member list a server sends after a join, so bob is in the channel before the
  // session connects.
  ASSERT_TRUE(bob.waitFor(u"366"_qs));
  session.connect(local(u"talk1"_qs, u"#talk"_qs));
  ASSERT_TRUE(online(session));
  ASSERT_TRUE(bob.waitFor(u"JOIN"_qs + u" :#talk"_qs) || bob.waitFor(u"talk1!"_qs));

  bob.send(u"PRIVMSG #talk :hello room"_qs);
  // The literal is split after \x01 because a hex escape takes every hex digit that follows:
  // written in one piece, the A and C of ACTION would become part of the escape. VERSION further
  // down needs no split, as V is no hex digit.
  bob.send(u"NOTICE #talk :\x01"
           "ACTION nods\x01"_qs);
  bob.send(u"PRIVMSG talk1 :\x01"
           "ACTION waves\x01"_qs);
  bob.send(u"NOTICE talk1 :a notice"_qs);
  bob.send(u"PRIVMSG talk1 :\x01VERSION\x01"_qs);
  // Sent last on purpose: the server passes bob's lines on in order, so once this one shows, the
  // earlier ones have been handled. The private conversation then holds two texts, the wave and
  // this one; the notice belongs under "$server" and the VERSION request adds no text.
  bob.send(u"PRIVMSG talk1 :psst"_qs);
  ASSERT_TRUE(waitUntil([&] { return texts(session, u"bob2"_qs).size() == 2; }));
  EXPECT_EQ(texts(session, u"#talk"_qs), (QStringList{u"hello room"_qs, u"• bob2 nods"_qs}));
  EXPECT_EQ(texts(session, u"bob2"_qs), (QStringList{u"• bob2 waves"_qs, u"psst"_qs}));
  EXPECT_TRUE(texts(session, u"$server"_qs).contains(u"a notice"_qs));

  // Drops what bob has received so far, so the waits below can only match lines that arrive from
  // now on.
  bob.clear();
  ASSERT_TRUE(session.sendText(u"hi everyone"_qs, session.chatID(u"#talk"_qs)));
  ASSERT_TRUE(session.sendText(u"just you"_qs, session.chatID(u"bob2"_qs)));
  EXPECT_TRUE(bob.waitFor(u"PRIVMSG #talk :hi everyone"_qs));
  EXPECT_TRUE(bob.waitFor(u"PRIVMSG bob2 :just you"_qs));
  // Delivery is confirmed some time after sendText returns, hence the wait. Calling last() needs a
  // non-empty list, so this relies on sendText having stored the message by the time it returns
  // true.
  EXPECT_TRUE(waitUntil([&] {
    return session.conversations().value(u"bob2"_qs).messages.last().delivery ==
           MessageDeliveryState::sent;
  }));
  EXPECT_EQ(session.chatError(), std::nullopt);
}

// ngircd folds names by ASCII and says so: "[m]" and "{m}" are two people, who meet in the
// channel's member list, write into two conversations and each get their own reply.
TEST_F(SessionNgircd, BracketsAndBracesAreTwoPeopleWhereTheServerFoldsByAscii) {
  IrcTestClient square;
  IrcTestClient curly;
  // ngircd takes no brackets in a user name: the nicknames come after registering.
  ASSERT_TRUE(square.connectTo(server->port(), u"square"_qs));
  ASSERT_TRUE(curly.connectTo(server->port(), u"curly"_qs));
  square.send(u"NICK [m]"_qs);
  curly.send(u"NICK {m}"_qs);
  ASSERT_TRUE(square.waitFor(u"NICK"_qs));
  ASSERT_TRUE(curly.waitFor(u"NICK"_qs));
  square.send(u"JOIN #brace"_qs);
  curly.send(u"JOIN #brace"_qs);
  ASSERT_TRUE(curly.waitFor(u"366"_qs));
  session.connect(local(u"brace1"_qs, u"#brace"_qs));
  ASSERT_TRUE(online(session));
  ASSERT_TRUE(waitUntil([&] { return members(session, u"#brace"_qs).size() == 3; }));
  QStringList listed = members(session, u"#brace"_qs);
  // Sorting makes the comparison independent of the order in which the server lists members. By
  // character code "@" comes before "b" and "b" before "{", which gives the order expected below.
  listed.sort();
  EXPECT_EQ(listed, (QStringList{u"@[m]"_qs, u"brace1"_qs, u"{m}"_qs}));

  square.send(u"PRIVMSG brace1 :from square"_qs);
  curly.send(u"PRIVMSG brace1 :from curly"_qs);
  // conversationKey gives an empty optional until the person has a conversation, so both must be
  // present before they are dereferenced below.
  ASSERT_TRUE(waitUntil(
      [&] { return session.conversationKey(u"[m]"_qs) && session.conversationKey(u"{m}"_qs); }));
  const QString squareKey = *session.conversationKey(u"[m]"_qs);
  const QString curlyKey = *session.conversationKey(u"{m}"_qs);
  ASSERT_NE(squareKey, curlyKey);
  EXPECT_EQ(session.conversations().value(squareKey).messages.first().text, u"from square"_qs);
  EXPECT_EQ(session.conversations().value(curlyKey).messages.first().text, u"from curly"_qs);

  ASSERT_TRUE(session.sendText(u"for curly"_qs, session.chatID(curlyKey)));
  ASSERT_TRUE(session.sendText(u"for square"_qs, session.chatID(squareKey)));
  EXPECT_TRUE(curly.waitFor(u"PRIVMSG {m} :for curly"_qs));
  EXPECT_TRUE(square.waitFor(u"PRIVMSG [m] :for square"_qs));
  // These absence checks mean something only after both waits above: by then each reply has
  // reached its own reader.
  EXPECT_FALSE(curly.lines().join(u'\n').contains(u"for square"_qs));
  EXPECT_FALSE(square.lines().join(u'\n').contains(u"for curly"_qs));
}

TEST_F(SessionNgircd, RefusedRequestsAndJoinsShowTheServersReason) {
  IrcTestClient op;
  ASSERT_TRUE(op.connectTo(server->port(), u"op"_qs));
  op.send(u"JOIN #quiet"_qs);
  op.send(u"MODE #quiet +m"_qs);
  for (const char *setup :
       {"JOIN #full", "MODE #full +l 1", "JOIN #invite", "MODE #invite +i", "JOIN #banned",
        "MODE #banned +b refuse1!*@*", "JOIN #locked", "MODE #locked +k sesame"})
    op.send(QString::fromLatin1(setup));
  // The server handles one client's commands in order, so the echo of the last mode shows that the
  // whole setup is in place. The limit of 1 on #full is already used up by op, and the ban mask
  // names the nickname the session is about to take.
  ASSERT_TRUE(op.waitFor(u"MODE #locked +k"_qs));

  session.connect(local(u"refuse1"_qs, u"#quiet"_qs));
  ASSERT_TRUE(online(session));
  ASSERT_TRUE(waitUntil([&] { return session.joined().contains(u"#quiet"_qs); }));

  // A refused message fails with the server's reason.
  session.ensureConversation(u"ghost"_qs);
  ASSERT_TRUE(session.sendText(u"anyone?"_qs, session.chatID(u"ghost"_qs)));
  ASSERT_TRUE(waitUntil([&] { return session.chatError().has_value(); }));
  EXPECT_TRUE(session.chatError()->startsWith(u"IRC message was not sent: "_qs))
      << session.chatError()->toStdString();
  // The refusal is also kept in the server's conversation, headed by the target it concerns.
  EXPECT_TRUE(texts(session, u"$server"_qs).last().startsWith(u"ghost · "_qs));

  ASSERT_TRUE(session.sendText(u"hello?"_qs, session.chatID(u"#quiet"_qs)));
  ASSERT_TRUE(waitUntil([&] { return session.chatError().has_value(); }));
  EXPECT_TRUE(session.chatError()->startsWith(u"IRC message was not sent: "_qs))
      << session.chatError()->toStdString();
  EXPECT_TRUE(texts(session, u"$server"_qs).last().startsWith(u"#quiet · "_qs));

  for (const QString &channel : {u"#full"_qs, u"#invite"_qs, u"#banned"_qs, u"#locked"_qs}) {
    // The error of an earlier refusal may still be set, so has_value() could be true at once.
    // Counting changes waits for a new one, and the spy is made before connect so that a change
    // during that call counts too.
    QSignalSpy errors(&session, &IRCSession::chatErrorChanged);
    session.connect(local(u"refuse1"_qs, u"#quiet, "_qs + channel));
    ASSERT_TRUE(waitUntil([&] { return errors.count() > 0; })) << channel.toStdString();
    EXPECT_TRUE(session.chatError()->startsWith(u"Could not join "_qs + channel + u": "_qs))
        << session.chatError()->toStdString();
    EXPECT_FALSE(session.joined().contains(channel));
  }
  EXPECT_EQ(session.state(), State::online());
}

TEST_F(SessionNgircd, LeavingAChannelTheServerAlreadyTookUsOutOfIsRefused) {
  IrcTestClient op;
  ASSERT_TRUE(op.connectTo(server->port(), u"op442"_qs));
  op.send(u"JOIN #gone"_qs);
  ASSERT_TRUE(op.waitFor(u"JOIN :#gone"_qs) || op.waitFor(u"JOIN #gone"_qs));
  session.connect(local(u"leaver"_qs, u"#gone"_qs));
  ASSERT_TRUE(online(session));
  ASSERT_TRUE(waitUntil([&] { return session.joined().contains(u"#gone"_qs); }));

  // The operator kicks the session out; the account then drops the channel before the session
  // has read the kick (the event loop does not run while the operator waits for the server's
  // word that the kick is done), so the session's PART reaches a server that has already taken
  // it out, which answers 442.
  op.send(u"KICK #gone leaver :out"_qs);
  ASSERT_TRUE(op.waitForReadingOnlyThis(u"KICK #gone leaver"_qs));
  session.connect(local(u"leaver"_qs));
  // The kick's own sentence may show first; the refusal comes after it.
  ASSERT_TRUE(waitUntil([&] {
    // The prefix tells the two errors apart: a kick reads "You were removed from", while the
    // refused request starts with "IRC: ".
    return session.chatError() && session.chatError()->startsWith(u"IRC: "_qs);
  })) << session.chatError().value_or(QString()).toStdString();
  EXPECT_TRUE(session.chatError()->contains(u"not on"_qs, Qt::CaseInsensitive))
      << session.chatError()->toStdString();
  EXPECT_TRUE(texts(session, u"$server"_qs).last().startsWith(u"#gone · "_qs));
  EXPECT_FALSE(session.joined().contains(u"#gone"_qs));
  EXPECT_EQ(session.state(), State::online());
}

TEST_F(SessionNgircd, TooManyChannelsAreRefused) {
  QStringList channels;
  for (int i = 1; i <= 11; ++i)
    channels.append(u"#many"_qs + QString::number(i));
  session.connect(local(u"many1"_qs, channels.join(u", "_qs)));
  ASSERT_TRUE(online(session));
  // The joins go at the connection's pace: five at once, then one a second.
  ASSERT_TRUE(waitUntil([&] { return session.chatError().has_value(); }, 20000));
  EXPECT_TRUE(session.chatError()->startsWith(u"Could not join #many11: "_qs))
      << session.chatError()->toStdString();
  // The names are joined in list order and the error names the eleventh, so ten successes beside
  // it show that one refusal costs none of the other channels. The count is read without a further
  // wait, which relies on the ten joins being answered before the refusal.
  EXPECT_EQ(session.joined().size(), 10);
}

TEST_F(SessionNgircd, ATakenNicknameFailsTheSession) {
  IrcTestClient holder;
  ASSERT_TRUE(holder.connectTo(server->port(), u"taken"_qs));
  // Differs from the holder's nickname only in case, which the server treats as the same name. The
  // session then has to fail with a reason and not go on under another nickname.
  session.connect(local(u"TAKEN"_qs));
  ASSERT_TRUE(waitUntil([&] { return session.state().kind == State::Kind::failed; }));
  EXPECT_FALSE(session.state().failure.isEmpty());
  EXPECT_EQ(session.chatError(), session.state().failure);
}

TEST_F(SessionNgircd, TlsWithATrustedCertificate) {
  IRCSession::Account details = local(u"secure1"_qs, u"#vault"_qs);
  details.port = server->tlsPort();
  details.useTLS = true;
  // Must come before connect, so that the handshake already knows the authority behind the test
  // server's certificate.
  session.setSslConfiguration(server->clientTlsConfiguration());
  session.connect(details);
  ASSERT_TRUE(online(session)) << session.chatError().value_or(QString()).toStdString();
  ASSERT_TRUE(waitUntil([&] { return session.joined().contains(u"#vault"_qs); }));

  // A line written through the encrypted socket is reported sent.
  ASSERT_TRUE(session.sendText(u"sealed"_qs, session.chatID(u"#vault"_qs)));
  EXPECT_TRUE(waitUntil([&] {
    return session.conversations().value(u"#vault"_qs).messages.last().delivery ==
           MessageDeliveryState::sent;
  }));
}

TEST_F(SessionNgircd, TlsWithAnUntrustedCertificateFails) {
  IRCSession::Account details = local(u"secure2"_qs);
  details.port = server->tlsPort();
  details.useTLS = true;
  // No TLS configuration is set here, unlike in the test above, so nothing vouches for the
  // server's certificate.
  session.connect(details);
  ASSERT_TRUE(waitUntil([&] { return session.state().kind == State::Kind::failed; }, 10000));
  // The failure has to come from the handshake: a session that merely ran out of time would also
  // be in the failed state.
  EXPECT_NE(session.state().failure, QString::fromLatin1(IRCSession::timedOutText));
  EXPECT_EQ(session.chatError(), session.state().failure);
}

// Stands outside the fixture because it needs a server started with a password.
TEST(SessionNgircdPassword, ServerPasswordIsSentAndChecked) {
  testsupport::NgircdServer server({u"opensesame"_qs});
  ASSERT_TRUE(server.start()) << server.error().toStdString();
  testsupport::TempPreferences preferences;
  IRCSession::Account details;
  details.server = u"127.0.0.1"_qs;
  details.port = server.port();
  details.nickname = details.username = details.realName = u"pw1"_qs;

  details.password = u"opensesame"_qs;
  IRCSession right(*preferences);
  right.connect(details);
  EXPECT_TRUE(waitUntil([&] { return right.state() == State::online(); }, 10000));

  // The first session is still connected as pw1. Reusing that nickname would fail the second
  // session for being taken, and the test would pass without the password having been checked.
  details.nickname = details.username = u"pw2"_qs;
  details.password = u"wrong"_qs;
  IRCSession wrong(*preferences);
  wrong.connect(details);
  ASSERT_TRUE(waitUntil([&] { return wrong.state().kind == State::Kind::failed; }, 10000));
  EXPECT_FALSE(wrong.state().failure.isEmpty());
}

} // namespace
