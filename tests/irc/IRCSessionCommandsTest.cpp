/*
 * Feeds single server lines to a session through handleLine and reads the effect from the lines it
 * writes, collected in `sent`, and from its public state: rooms, joined channels, conversations,
 * topics and errors. Tests first bring the session online and, where needed, join channels with a
 * names listing; `sent` is cleared when the setup itself wrote something, so that what remains
 * belongs to the line under test. What a server announces in a 005 line changes how later lines
 * are read, so the order of the lines matters. Message routing and refusals run as tables, one
 * test for each row.
 */
#include "IRCSessionTestFixture.h"

#include <QSignalSpy>

namespace {

using irctest::account;
using SessionCommands = irctest::SinkSession;

// The parameters are "a", "b" and "c d", and the last one goes back with its colon because it
// holds a space. A PING without parameters gets no answer. The list is compared whole, so this
// also relies on goOnline leaving `sent` empty.
TEST_F(SessionCommands, PingIsAnsweredWithItsLastParameter) {
  goOnline();
  session->handleLine(u"PING a b :c d"_qs);
  session->handleLine(u"PING"_qs);
  EXPECT_EQ(sent, QStringList{u"PONG :c d"_qs});
}

TEST_F(SessionCommands, WelcomeGoesOnlineTakesTheNicknameAndJoinsAllButDeletedChannels) {
  session->connect(account(u"#a, #b, #c"_qs));
  // Drops what connecting wrote, so that the JOIN caused by the welcome stands alone.
  sent.clear();
  // The first parameter of 001 is the nickname the server granted, here "me_" instead of the "me"
  // asked for.
  session->handleLine(u":irc.example.net 001 me_ :Welcome"_qs);
  EXPECT_EQ(session->state(), IRCSession::State::online());
  EXPECT_EQ(session->nickname(), u"me_"_qs);
  EXPECT_EQ(sent, QStringList{u"JOIN #a,#b,#c"_qs});

  // Later "own" tests use the server's nickname.
  session->handleLine(u":ME_!u@h JOIN #a"_qs);
  // Joined so that deleting it below removes a channel the account still lists; the next welcome
  // must then leave it out.
  session->handleLine(u":me_!u@h JOIN #b"_qs);
  EXPECT_TRUE(session->joined().contains(u"#a"_qs));
  session->deleteChat(chatID(u"#b"_qs));

  sent.clear();
  // A welcome without parameters keeps the nickname but still sends the joins.
  session->handleLine(u":irc.example.net 001"_qs);
  EXPECT_EQ(session->nickname(), u"me_"_qs);
  // Joined channels are not skipped; the deleted one is.
  EXPECT_EQ(sent, QStringList{u"JOIN #a,#c"_qs});
}

// A hundred channels are joined in a few lines, each within the longest line, in order.
TEST_F(SessionCommands, ChannelsAreJoinedInCommaListsWithinTheLineLength) {
  QStringList channels;
  for (int i = 0; i < 100; ++i)
    channels.append(u"#channel-with-a-long-name-"_qs + QString::number(i));
  session->connect(account(channels.join(u", "_qs)));
  sent.clear();
  session->handleLine(u":irc.example.net 001 me :Welcome"_qs);
  QStringList joined;
  for (const QString &line : sent) {
    // The two extra bytes are the CR LF that ends a line on the wire, which `sent` does not hold.
    // The size is taken in UTF-8, as the limit counts bytes and not characters.
    EXPECT_LE(line.toUtf8().size() + 2, IRCSession::maximumLineBytes) << line.toStdString();
    ASSERT_TRUE(line.startsWith(u"JOIN "_qs)) << line.toStdString();
    // Skips the five characters of "JOIN ". Gluing the lists together and comparing them whole
    // shows that no channel is lost, repeated or moved at a line break.
    joined += line.mid(5).split(u',');
  }
  EXPECT_EQ(joined, channels);
  // At 17 names a line, 100 names need 6 lines, so the bound leaves room for one more.
  EXPECT_LE(sent.size(), 7); // 100 names of about 29 bytes: 17 a line
}

TEST_F(SessionCommands, JoinsNamesAndMembers) {
  goOnline(account(u"#tea"_qs));
  session->handleLine(u":ann!a@h JOIN #tea"_qs); // not in the channel yet: ignored
  EXPECT_TRUE(session->rooms().isEmpty());

  // The own JOIN is what creates the room, with the user as its first member; it is found under
  // "#tea" although the server wrote "#Tea".
  session->handleLine(u":me!u@h JOIN #Tea"_qs);
  ASSERT_TRUE(chat(u"#tea"_qs));
  EXPECT_EQ(memberNames(u"#tea"_qs), QStringList{u"me"_qs});

  // A listing may span several 353 lines, which add up until the 366. The result is in rank order,
  // not in the order received: the owner, the operator, the voiced member, then the plain members
  // by name.
  session->handleLine(u":s 353 me = #tea :@Zed +bob"_qs);
  session->handleLine(u":s 353 me = #tea :ann ~own me"_qs);
  session->handleLine(u":s 366 me #tea :End of /NAMES list."_qs);
  EXPECT_EQ(memberNames(u"#tea"_qs),
            (QStringList{u"own"_qs, u"Zed"_qs, u"bob"_qs, u"ann"_qs, u"me"_qs}));
  EXPECT_TRUE(chat(u"#tea"_qs)->subtitle.endsWith(u" · 5 members"_qs));

  // A new listing after the 366 starts the list afresh.
  session->handleLine(u":s 353 me = #tea :me"_qs);
  // The new list shows at once, before its 366 arrives.
  EXPECT_EQ(memberNames(u"#tea"_qs), QStringList{u"me"_qs});
  session->handleLine(u":s 366 me #tea :End"_qs);
  EXPECT_TRUE(chat(u"#tea"_qs)->subtitle.endsWith(u" · 1 member"_qs));

  // Too few parameters changes nothing.
  session->handleLine(u":s 353 me #tea :x y"_qs);
  EXPECT_EQ(memberNames(u"#tea"_qs), QStringList{u"me"_qs});

  // A later JOIN adds to the finished list instead of starting a new one.
  session->handleLine(u":dan!d@h JOIN #tea"_qs);
  EXPECT_EQ(memberNames(u"#tea"_qs), (QStringList{u"dan"_qs, u"me"_qs}));
}

TEST_F(SessionCommands, AServerJoinToADeletedChannelIsLeftAtOnce) {
  goOnline(account(u"#keep"_qs));
  join(u"#gone"_qs);
  session->deleteChat(chatID(u"#gone"_qs));
  sent.clear();
  // The deletion is looked up by folded name, yet the PART repeats the spelling the server used.
  // The names and the message that follow must not bring the room or the conversation back.
  session->handleLine(u":me!u@h JOIN #GONE"_qs);
  EXPECT_EQ(sent, QStringList{u"PART #GONE"_qs});
  EXPECT_FALSE(session->joined().contains(u"#gone"_qs));
  session->handleLine(u":s 353 me = #gone :me ann"_qs);
  session->handleLine(u":ann!a@h PRIVMSG #gone :hello?"_qs);
  // The server sent no JOIN for "#keep", so an empty list speaks for "#gone" alone.
  EXPECT_TRUE(session->rooms().isEmpty());
  EXPECT_FALSE(chat(u"#gone"_qs));
}

// A topic has three states: a text, an empty text after a TOPIC that clears it, and none at all
// after a 331. Channels are matched by folded name, and one the user is not in gets no entry.
TEST_F(SessionCommands, TopicsFollowTheServer) {
  goOnline();
  join(u"#tea"_qs);
  session->handleLine(u":s 332 me #tea :Green or black"_qs);
  EXPECT_EQ(chat(u"#tea"_qs)->conversationTopic, u"Green or black"_qs);
  session->handleLine(u":ann!a@h TOPIC #TEA :"_qs);
  EXPECT_EQ(chat(u"#tea"_qs)->conversationTopic, QString());
  session->handleLine(u":ann!a@h TOPIC #other :ignored"_qs);
  EXPECT_FALSE(session->topics().contains(u"#other"_qs));
  session->handleLine(u":s 331 me #tea :No topic is set"_qs);
  EXPECT_EQ(chat(u"#tea"_qs)->conversationTopic, std::nullopt);
}

TEST_F(SessionCommands, DeparturesPartKickQuitAndNick) {
  goOnline();
  // The third argument is the names listing, symbols included, so ann starts as an operator and
  // bob as a plain member.
  join(u"#a"_qs, u"me @ann bob"_qs);
  join(u"#b"_qs, u"me +bob"_qs);

  session->handleLine(u":bob!b@h PART #a :bye"_qs);
  EXPECT_EQ(memberNames(u"#a"_qs), (QStringList{u"ann"_qs, u"me"_qs}));

  // The person removed is the second parameter, not the sender: ann kicks and bob goes.
  session->handleLine(u":ann!a@h KICK #b bob :behave"_qs);
  EXPECT_EQ(memberNames(u"#b"_qs), QStringList{u"me"_qs});
  // Bob has left both channels by now; he comes back to "#b" so that the rename and the quit below
  // have someone to act on.
  session->handleLine(u":bob!b@h JOIN #b"_qs);

  session->handleLine(u":bob!b@h NICK :aaron"_qs);
  EXPECT_EQ(memberNames(u"#b"_qs), (QStringList{u"aaron"_qs, u"me"_qs}));

  // A rename keeps the role. By name alone "zoe" would follow "me". The nickname is read with or
  // without a leading colon.
  session->handleLine(u":ann!a@h NICK zoe"_qs);
  EXPECT_EQ(memberNames(u"#a"_qs), (QStringList{u"zoe"_qs, u"me"_qs})); // operator first

  // QUIT names no channel, so the member has to be found in the rooms by nickname, here in another
  // case.
  session->handleLine(u":AARON!b@h QUIT"_qs);
  EXPECT_EQ(memberNames(u"#b"_qs), QStringList{u"me"_qs});

  // Kicked under another spelling of the own nickname.
  session->handleLine(u":zoe!a@h KICK #a ME :spam"_qs);
  EXPECT_EQ(session->chatError(), u"You were removed from #a: spam"_qs);
  EXPECT_FALSE(session->joined().contains(u"#a"_qs));
  // Being kicked ends the membership but keeps the conversation, whose subtitle now says so.
  EXPECT_EQ(chat(u"#a"_qs)->subtitle, u"IRC · Not joined · irc.example.net"_qs);

  // An own PART keeps the conversation but not the room.
  session->handleLine(u":me!u@h PART #b"_qs);
  EXPECT_TRUE(session->rooms().isEmpty());
  EXPECT_TRUE(chat(u"#b"_qs));

  // A NICK from the user changes the session's own nickname, against which later lines are
  // compared.
  session->handleLine(u":me!u@h NICK :other"_qs);
  EXPECT_EQ(session->nickname(), u"other"_qs);
}

// A server with its own symbols: its administrators and owners are found again by later lines.
TEST_F(SessionCommands, MemberPrefixesFollowTheServersAnnouncement) {
  goOnline();
  // Has to come before the names listing, since symbols are read with the set in force at that
  // moment. PREFIX is picked out from among other tokens.
  session->handleLine(
      u":s 005 me CHANTYPES=# PREFIX=(qaohv)*!@%+ NICKLEN=9 :are supported by this server"_qs);
  join(u"#a"_qs, u"me *own !adm @op +vo"_qs);
  EXPECT_EQ(memberNames(u"#a"_qs),
            (QStringList{u"own"_qs, u"adm"_qs, u"op"_qs, u"vo"_qs, u"me"_qs}));
  // Members are kept in rank order, so index 1 is "adm", right after the owner. Its "!" stands for
  // the letter a, hence administrator.
  EXPECT_EQ(session->rooms().first().members[1].role, IRCMember::Role::administrator);

  // These lines carry bare nicknames, so they match only if the announced symbols were stripped
  // when the listing was read. "boss" stays ahead of "vo" because it keeps its administrator role.
  session->handleLine(u":adm!a@h NICK :boss"_qs);
  session->handleLine(u":own!o@h PART #a"_qs);
  session->handleLine(u":op!o@h QUIT :gone"_qs);
  EXPECT_EQ(memberNames(u"#a"_qs), (QStringList{u"boss"_qs, u"vo"_qs, u"me"_qs}));

  // A new connection starts from the common set again.
  session->disconnect(false);
  goOnline();
  // "~" marks an owner again, while "!" is once more part of the nickname; left over from the old
  // connection, the announced set would have read both the other way round.
  join(u"#a"_qs, u"me ~own !bang"_qs);
  EXPECT_EQ(memberNames(u"#a"_qs), (QStringList{u"own"_qs, u"!bang"_qs, u"me"_qs}));
}

// "&#tea" reaches the administrators of #tea where the server announces "&" among its status
// prefixes, and lands in #tea's conversation as "@#tea" does; without an announcement, and on a
// new connection, the common set holds.
TEST_F(SessionCommands, StatusPrefixesFollowTheServersAnnouncement) {
  goOnline();
  join(u"#tea"_qs);
  // Not yet a status prefix, "&" makes this the name of a channel the user is not in, and the
  // message is dropped.
  session->handleLine(u":ann!a@h PRIVMSG &#tea :unannounced"_qs);
  // An announcement replaces the common set instead of adding to it: "&" and "@" work from here
  // on, and "+" stops working.
  session->handleLine(u":s 005 me STATUSMSG=&@ :are supported by this server"_qs);
  session->handleLine(u":ann!a@h PRIVMSG &#tea :admins"_qs);
  session->handleLine(u":ann!a@h PRIVMSG @#tea :ops"_qs);
  session->handleLine(u":ann!a@h PRIVMSG +#tea :not announced"_qs);
  // The minus sign withdraws the announcement and brings the common set back, in which "+" counts
  // again.
  session->handleLine(u":s 005 me -STATUSMSG :are withdrawn"_qs);
  session->handleLine(u":ann!a@h PRIVMSG +#tea :voiced"_qs);
  EXPECT_EQ(messageTexts(u"#tea"_qs), (QStringList{u"admins"_qs, u"ops"_qs, u"voiced"_qs}));
  EXPECT_EQ(chat(u"#tea"_qs)->unreadCount, 3);

  session->handleLine(u":s 005 me STATUSMSG=& :are supported by this server"_qs);
  session->disconnect(false);
  goOnline();
  join(u"#tea"_qs);
  session->handleLine(u":ann!a@h PRIVMSG &#tea :new connection"_qs);
  // The three earlier messages outlive the reconnect; a fourth would mean that "&" was still taken
  // as a status prefix.
  EXPECT_EQ(messageTexts(u"#tea"_qs).size(), 3);
}

// On a server that folds by ASCII, "[m]" and "{m}" are two people: two members, two
// conversations, and each reply goes to its own person.
TEST_F(SessionCommands, NamesFoldByTheServersRule) {
  goOnline();
  session->handleLine(u":s 005 me CASEMAPPING=ascii :are supported by this server"_qs);
  // Under ASCII folding only letters lose their case, so "{m}" and "{M}" are one person and the
  // later entry, an operator, is the one kept. "[m]" stays apart.
  join(u"#tea"_qs, u"me [m] {m} @{M}"_qs);
  QStringList members = memberNames(u"#tea"_qs);
  // Sorted by text so that the comparison does not depend on rank; the next check covers who comes
  // first.
  members.sort();
  EXPECT_EQ(members, (QStringList{u"[m]"_qs, u"me"_qs, u"{M}"_qs}));
  EXPECT_EQ(session->rooms().first().members.first().nickname, u"{M}"_qs); // the operator

  session->handleLine(u":[m]!a@h PRIVMSG me :from square"_qs);
  session->handleLine(u":{m}!a@h PRIVMSG ME :from curly"_qs);
  session->handleLine(u":[M]!a@h PRIVMSG me :square again"_qs);
  const auto texts = [&](const QString &key) {
    QStringList result;
    for (const auto &m : session->conversations().value(key).messages)
      result.append(m.text.toString());
    return result;
  };
  // The key is the folded name, which is why "[M]" and "[m]" write into one conversation.
  EXPECT_EQ(session->conversationKey(u"[M]"_qs), u"[m]"_qs);
  EXPECT_EQ(texts(u"[m]"_qs), (QStringList{u"from square"_qs, u"square again"_qs}));
  EXPECT_EQ(texts(u"{m}"_qs), (QStringList{u"from curly"_qs}));

  // If the brackets were folded into braces as well, both ids would mean the same conversation and
  // one reply would reach the wrong person.
  ASSERT_TRUE(session->sendText(u"to curly"_qs, session->chatID(u"{m}"_qs)));
  ASSERT_TRUE(session->sendText(u"to square"_qs, session->chatID(u"[m]"_qs)));
  EXPECT_EQ(sent, (QStringList{u"PRIVMSG {m} :to curly"_qs, u"PRIVMSG [m] :to square"_qs}));

  // Whose own nickname, and whose kick, follows the rule too.
  session->handleLine(u":ann!a@h KICK #tea [ME] :not you"_qs);
  EXPECT_TRUE(session->isIn(u"#tea"_qs));
  // Letter case is still folded, so "ME" is the user and this kick takes effect.
  session->handleLine(u":ann!a@h KICK #tea ME :you"_qs);
  EXPECT_FALSE(session->isIn(u"#tea"_qs));
}

// One server line and where it has to end up. The conversation is written as a readable name and
// folded for the lookup; when it is none, the text is not looked at.
struct RouteCase {
  const char *name;
  QString line;
  std::optional<QString> conversation; // none: dropped
  QString text;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const RouteCase &c, std::ostream *os) {
  *os << c.name;
}

// GoogleTest builds a fresh fixture for each row, so messages of one row cannot be counted in
// another.
class SessionMessages : public irctest::SinkSession,
                        public ::testing::WithParamInterface<RouteCase> {};

TEST_P(SessionMessages, AreRoutedToTheirConversation) {
  const RouteCase &c = GetParam();
  goOnline();
  join(u"#tea"_qs);
  // A channel name that begins with a status prefix, to show that a joined channel's full name
  // wins over reading "+" as a prefix.
  join(u"+plus"_qs);
  join(u"#muted"_qs);
  // Joined first and deleted afterwards, so that a message to it meets a deletion and not just an
  // unknown channel.
  session->deleteChat(chatID(u"#muted"_qs));
  const qsizetype before = session->conversations().size();

  session->handleLine(c.line);
  if (!c.conversation) {
    // Dropped means both: no conversation was opened for the line, and none of the existing ones
    // received it.
    EXPECT_EQ(session->conversations().size(), before);
    for (const auto &conversation : session->conversations())
      EXPECT_TRUE(conversation.messages.isEmpty());
    return;
  }
  // Conversations are keyed by folded name, so "Ann" is looked up as "ann".
  const auto it = session->conversations().constFind(IRCNames::folded(*c.conversation));
  ASSERT_NE(it, session->conversations().cend());
  ASSERT_EQ(it->messages.size(), 1);
  EXPECT_EQ(it->messages[0].text, c.text);
  EXPECT_FALSE(it->messages[0].outgoing);
  EXPECT_EQ(it->messages[0].delivery, MessageDeliveryState::none);
}

// A private PRIVMSG opens a conversation with its sender, while a NOTICE to the user or to "*"
// goes to "$server"; one to a channel goes to the channel. The byte \x01 encloses client requests,
// of which ACTION is shown as text, and only when a space follows the word. Literals are split
// after \x01 because the A and C of ACTION are hex digits and would be swallowed by the escape;
// the V of VERSION is not.
INSTANTIATE_TEST_SUITE_P(
    Routes, SessionMessages,
    ::testing::Values(
        RouteCase{"ChannelMessage", u":ann!a@h PRIVMSG #TEA :hi all"_qs, u"#tea"_qs, u"hi all"_qs},
        RouteCase{"OperatorsOnly", u":ann!a@h NOTICE @#tea :ops"_qs, u"#tea"_qs, u"ops"_qs},
        RouteCase{"JoinedPlusChannelKeepsItsName", u":ann!a@h PRIVMSG +plus :p"_qs, u"+plus"_qs,
                  u"p"_qs},
        RouteCase{"ChannelNotJoined", u":ann!a@h PRIVMSG #else :x"_qs, std::nullopt, {}},
        RouteCase{"PrefixedChannelNotJoined", u":ann!a@h PRIVMSG @#else :x"_qs, std::nullopt, {}},
        RouteCase{"DeletedChannel", u":ann!a@h PRIVMSG #muted :x"_qs, std::nullopt, {}},
        RouteCase{"PrivateMessage", u":Ann!a@h PRIVMSG ME :psst"_qs, u"Ann"_qs, u"psst"_qs},
        RouteCase{"PrivateMessageToStar", u":ann!a@h PRIVMSG * :x"_qs, std::nullopt, {}},
        RouteCase{"PrivateMessageWithoutSender", u"PRIVMSG me :x"_qs, std::nullopt, {}},
        RouteCase{"NoticeToStar", u":irc.example.net NOTICE * :Looking up"_qs, u"$server"_qs,
                  u"Looking up"_qs},
        RouteCase{"NoticeToMe", u":ann!a@h NOTICE me :psst"_qs, u"$server"_qs, u"psst"_qs},
        RouteCase{"Action",
                  u":ann!a@h PRIVMSG #tea :\x01"
                  "ACTION waves\x01"_qs,
                  u"#tea"_qs, u"• ann waves"_qs},
        RouteCase{"EmptyAction",
                  u":ann!a@h PRIVMSG #tea :\x01"
                  "ACTION \x01"_qs,
                  u"#tea"_qs, u"• ann "_qs},
        RouteCase{"ActionInNotice",
                  u":ann!a@h NOTICE me :\x01"
                  "ACTION nods\x01"_qs,
                  u"$server"_qs, u"• ann nods"_qs},
        RouteCase{
            "OtherClientRequest", u":ann!a@h PRIVMSG me :\x01VERSION\x01"_qs, std::nullopt, {}},
        // The closing delimiter may go missing; the action is shown all the same.
        RouteCase{"UnfinishedAction",
                  u":ann!a@h PRIVMSG #tea :\x01"
                  "ACTION waves"_qs,
                  u"#tea"_qs, u"• ann waves"_qs},
        RouteCase{"UnfinishedEmptyAction",
                  u":ann!a@h PRIVMSG #tea :\x01"
                  "ACTION "_qs,
                  u"#tea"_qs, u"• ann "_qs},
        RouteCase{"ActionWordWithoutSpace",
                  u":ann!a@h PRIVMSG #tea :\x01"
                  "ACTION"_qs,
                  std::nullopt,
                  {}}),
    irctest::CaseName());

// The members' roles are not worked out from the mode letters; the session asks for the names
// again, and the listing that comes back carries the new symbols. A channel the user is not in, or
// a mode of the user's own, asks for nothing.
TEST_F(SessionCommands, ModeOfAJoinedChannelAsksForItsNames) {
  goOnline();
  join(u"#tea"_qs);
  sent.clear();
  session->handleLine(u":ann!a@h MODE #tea +o bob"_qs);
  session->handleLine(u":ann!a@h MODE #else +o bob"_qs);
  session->handleLine(u":me MODE me :+i"_qs);
  EXPECT_EQ(sent, QStringList{u"NAMES #tea"_qs});
}

TEST_F(SessionCommands, ForwardsAreRecordedOnceAndStored) {
  goOnline(account(u"#full"_qs));
  // The second parameter is the channel asked for, the third the one the server sends the user to.
  // Forwards are kept by folded target, so the next line, with another spelling, adds nothing, and
  // the one after is ignored because "full" is no channel name.
  session->handleLine(u":s 470 me #full #Overflow :Forwarding to another channel"_qs);
  session->handleLine(u":s 470 me #full #overflow :Forwarding to another channel"_qs);
  session->handleLine(u":s 470 me full #overflow :not a channel"_qs);
  EXPECT_EQ(session->redirects(), (QHash<QString, QStringList>{{u"#overflow"_qs, {u"#full"_qs}}}));
  EXPECT_TRUE(sent.isEmpty());

  session->handleLine(u":me!u@h JOIN #Overflow"_qs);
  // Gives the room's name as the server spelled it in the JOIN, followed by the channel that was
  // forwarded to it.
  EXPECT_EQ(session->autoJoinChannels(chatID(u"#overflow"_qs)),
            (QStringList{u"#Overflow"_qs, u"#full"_qs}));

  // Re-reading the same channels leaves the forwarded room and joins nothing.
  session->handleLine(u":s 353 me = #overflow :me"_qs);
  sent.clear();
  // The account lists "#full" while the user sits in "#overflow". The recorded forward ties the
  // two together, so "#full" is not asked for again and the room is kept.
  session->connect(account(u"#full"_qs));
  EXPECT_TRUE(sent.isEmpty());
  EXPECT_EQ(session->rooms().size(), 1);

  // Stored for the next run.
  auto second = makeSession();
  // A session newly made by the fixture knows the forward after connecting with the same account,
  // without having seen a 470 itself.
  second->connect(account(u"#full"_qs));
  EXPECT_EQ(second->redirects(), session->redirects());
}

// One refusal and what the user gets to see. A notice of none means that no message is added to
// "$server"; an empty string means that one is added with no text.
struct RefusalCase {
  const char *name;
  QString line;
  QString chatError;
  std::optional<QString> notice; // the server-notices message, when one is added
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const RefusalCase &c, std::ostream *os) {
  *os << c.name;
}

class SessionRefusals : public irctest::SinkSession,
                        public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SessionRefusals, ShowTheServersReason) {
  const RefusalCase &c = GetParam();
  goOnline();
  session->handleLine(c.line);
  // A refusal concerns one request, so the connection stays online, unlike the registration errors
  // tested further down.
  EXPECT_EQ(session->state(), IRCSession::State::online());
  EXPECT_EQ(session->chatError(), c.chatError);
  if (c.notice)
    EXPECT_EQ(messageTexts(u"$server"_qs), QStringList{*c.notice});
  else
    EXPECT_TRUE(messageTexts(u"$server"_qs).isEmpty());
}

// There are two families. Refused requests read "IRC: " and the reason, and also leave a notice
// that names the target; refused joins name the channel in the error and leave no notice. Short
// lines fall back: a bare 442 gets a stock sentence and an empty notice, and in "403 me" the sole
// parameter serves as the reason, with the word "channel" in place of a name.
INSTANTIATE_TEST_SUITE_P(
    Replies, SessionRefusals,
    ::testing::Values(
        RefusalCase{"CannotSend", u":s 404 me #tea :Cannot send to channel"_qs,
                    u"IRC: Cannot send to channel"_qs, u"#tea · Cannot send to channel"_qs},
        RefusalCase{"NoSuchNick", u":s 401 me ghost :No such nick or channel name"_qs,
                    u"IRC: No such nick or channel name"_qs,
                    u"ghost · No such nick or channel name"_qs},
        RefusalCase{"NotOnChannel", u":s 442 me #x :You are not on that channel"_qs,
                    u"IRC: You are not on that channel"_qs, u"#x · You are not on that channel"_qs},
        RefusalCase{"NoParameters", u":s 442"_qs, u"IRC: Server rejected the request"_qs,
                    QString()},
        RefusalCase{"ChannelFull", u":s 471 me #tea :Cannot join channel (+l)"_qs,
                    u"Could not join #tea: Cannot join channel (+l)"_qs, std::nullopt},
        RefusalCase{"TooManyChannels", u":s 405 me #z :You have joined too many channels"_qs,
                    u"Could not join #z: You have joined too many channels"_qs, std::nullopt},
        RefusalCase{"NoSuchChannel", u":s 403 me"_qs, u"Could not join channel: me"_qs,
                    std::nullopt},
        RefusalCase{"ForwardOnly", u":s 489 me #secure :SSL only"_qs,
                    u"Could not join #secure: SSL only"_qs, std::nullopt}),
    irctest::CaseName());

TEST_F(SessionCommands, RegistrationRefusalsAndErrorFailTheSession) {
  // The last parameter is the reason and becomes the session's error as it stands; a bare ERROR
  // has none and gets the stock sentence.
  const std::pair<QString, QString> cases[] = {
      {u":s 433 * me :Nickname already in use"_qs, u"Nickname already in use"_qs},
      {u":s 432 * m@ :Erroneous nickname"_qs, u"Erroneous nickname"_qs},
      {u":s 464 me :Password mismatch"_qs, u"Password mismatch"_qs},
      {u":s 465 me :You are banned"_qs, u"You are banned"_qs},
      {u"ERROR"_qs, u"IRC registration failed."_qs},
  };
  for (const auto &[line, sentence] : cases) {
    // All rows share one session, so from the second pass on this also shows that a failed session
    // can go online again.
    goOnline();
    join(u"#tea"_qs, u"me"_qs);
    session->handleLine(line);
    EXPECT_EQ(session->state(), IRCSession::State::failed(sentence)) << line.toStdString();
    EXPECT_EQ(session->chatError(), sentence);
    // Failing empties the rooms and the joined channels too, which is why each pass joins "#tea"
    // first.
    EXPECT_TRUE(session->rooms().isEmpty());
    EXPECT_TRUE(session->joined().isEmpty());
  }
}

TEST_F(SessionCommands, UnknownAndShortLinesChangeNothing) {
  goOnline();
  // Created once the session is online, so that the signals of connecting are not counted.
  QSignalSpy published(session.get(), &IRCSession::chatsChanged);
  // Two numerics the session has no use for, five commands with too few parameters, and a line
  // that ends after its tags. None may publish a change, write a line or set an error.
  for (const QString &line :
       {u":s 002 me :Your host"_qs, u":s 372 me :- motd"_qs, u"JOIN"_qs, u"KICK #a"_qs,
        u"PRIVMSG me"_qs, u"TOPIC #a"_qs, u":s 470 me #a"_qs, u"@only-tags"_qs})
    session->handleLine(line);
  EXPECT_EQ(published.count(), 0);
  EXPECT_TRUE(sent.isEmpty());
  EXPECT_EQ(session->chatError(), std::nullopt);
}

} // namespace
