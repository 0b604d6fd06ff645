/*
 * Checks how server lines and user actions become conversations, published chats and stored
 * history. Server lines go in through handleLine(), and outgoing ones are collected in sent.
 * Conversations are held under folded names, while the published chats carry ids made from the
 * account key and that name, which is why chatID() is used throughout. Tests about storage build a
 * second session, or look at the preferences directly, because the first session could answer from
 * memory. Where messages, flags or drafts are to be read back, endBurst() comes first.
 */
#include "IRCSessionTestFixture.h"

#include <QUuid>

namespace {

using irctest::account;
using SessionConversations = irctest::SinkSession;

// The key is the Base64 form of server, port and nickname, with letter case removed. In IRC's
// traditional case rules [ and ] are the capitals of { and }, so Nick[1] folds to nick{1}, and the
// session must know its own JOIN under either spelling.
TEST_F(SessionConversations, AccountKeyAndChatIdsUseFoldedNames) {
  IRCSession::Account details = account(u"#Tea"_qs);
  details.server = u"IRC.Example.NET"_qs;
  details.port = 6697;
  details.nickname = u"Nick[1]"_qs;
  session->connect(details);
  const QString key = QString::fromLatin1(QByteArray("irc.example.net:6697:nick{1}").toBase64());
  EXPECT_EQ(session->accountKey(), key);
  details.server = u"irc.EXAMPLE.net"_qs;
  session->connect(details);
  EXPECT_EQ(session->accountKey(), key);

  session->handleLine(u":s 001 Nick[1] :hi"_qs);
  session->handleLine(u":nick{1}!u@h JOIN #Tea"_qs);
  session->handleLine(u":ann!a@h PRIVMSG #TEA :one"_qs);
  // #Tea and #TEA share one chat. The id uses the folded name, while the title keeps the spelling
  // from the JOIN.
  ASSERT_EQ(session->chats().size(), 1);
  const Chat chat = session->chats().first();
  EXPECT_EQ(chat.id, u"irc:"_qs + key + u":#tea"_qs);
  EXPECT_EQ(chat.title, u"#Tea"_qs);
  EXPECT_EQ(session->key(chat.id), u"#tea"_qs);
  EXPECT_EQ(session->channel(chat.id), u"#Tea"_qs);
  EXPECT_EQ(session->key(std::nullopt), std::nullopt);
  // An id with another account's key gives nothing, so a stale chat id cannot reach a conversation
  // of the same name here.
  EXPECT_EQ(session->key(u"irc:other:#tea"_qs), std::nullopt);
}

// One attempt to send. An empty chat stands for an id the session does not know, and error is
// compared only when accepted is false.
struct SendCase {
  const char *name;
  QString chat; // conversation to send to
  QString text;
  bool accepted;
  QString error;
  // What the chat's people read and the transcript shows, when not the text as typed.
  std::optional<QString> said = std::nullopt;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const SendCase &c, std::ostream *os) {
  *os << c.name;
}

class SessionSendText : public irctest::SinkSession,
                        public ::testing::WithParamInterface<SendCase> {};

// The setup offers each kind of target: a joined channel, the server notices, a private talk and a
// channel that has a conversation but is not joined. A refused text must leave no trace, neither a
// sent line nor a message in the transcript.
TEST_P(SessionSendText, ChecksBeforeRecording) {
  const SendCase &c = GetParam();
  goOnline(account(u"#tea"_qs));
  join(u"#tea"_qs);
  session->handleLine(u":irc.example.net NOTICE me :server words"_qs);
  session->handleLine(u":ann!a@h PRIVMSG me :hi"_qs);
  session->handleLine(u":me!u@h PART #left"_qs);
  session->ensureConversation(u"#left"_qs);
  sent.clear();
  // Some targets already hold a message, such as ann's "hi", so the test compares with what was
  // there instead of with an empty list.
  const QStringList before = messageTexts(c.chat);

  EXPECT_EQ(session->sendText(c.text, c.chat.isEmpty() ? u"irc:nothing"_qs : chatID(c.chat)),
            c.accepted);
  if (c.accepted) {
    EXPECT_EQ(session->chatError(), std::nullopt);
    const QString said = c.said.value_or(c.text);
    EXPECT_EQ(sent, QStringList{u"PRIVMSG "_qs + c.chat + u" :"_qs + said});
    EXPECT_EQ(messageTexts(c.chat), before + QStringList{said});
  } else {
    EXPECT_EQ(session->chatError(), c.error);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(messageTexts(c.chat), before);
  }
}

const QString notJoined = QString::fromLatin1(IRCSession::notJoinedText);
const QString tooLong = QString::fromLatin1(IRCSession::tooLongText);
const QString command = QString::fromLatin1(IRCSession::commandsUnsupportedText);
// "PRIVMSG #tea :" is 14 bytes and CR LF two more: 496 bytes of text fill a 512-byte line.
const QString fits = QString(494, u'a') + QStringLiteral("\u00e9");

// A slash followed by a letter is refused as a command, even in "/usr/lib"; a doubled slash is the
// way round it and loses one slash. Length is counted in bytes: "fits" has 495 characters but 496
// bytes, as é takes two. It is also counted after the slash is dropped: "//" plus the rest of
// "fits" is 497 bytes as typed and 496 as sent, which still fits. Empty text and line breaks share
// the too-long message.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionSendText,
    ::testing::Values(SendCase{"Channel", u"#tea"_qs, u"hello"_qs, true, {}},
                      SendCase{"PrivateTalk", u"ann"_qs, u"hi ann"_qs, true, {}},
                      SendCase{"Exactly512Bytes", u"#tea"_qs, fits, true, {}},
                      SendCase{"513Bytes", u"#tea"_qs, fits + u"b"_qs, false, tooLong},
                      SendCase{"Empty", u"#tea"_qs, QString(), false, tooLong},
                      SendCase{"LineBreak", u"#tea"_qs, u"a\r\nQUIT"_qs, false, tooLong},
                      SendCase{"ServerNotices", u"$server"_qs, u"x"_qs, false, notJoined},
                      SendCase{"ChannelNotJoined", u"#left"_qs, u"x"_qs, false, notJoined},
                      SendCase{"UnknownChat", QString(), u"x"_qs, false, notJoined},
                      SendCase{"Action", u"#tea"_qs, u"/me waves"_qs, false, command},
                      SendCase{"Join", u"#tea"_qs, u"/join #second"_qs, false, command},
                      SendCase{"CommandToAPerson", u"ann"_qs, u"/msg NickServ IDENTIFY secret"_qs,
                               false, command},
                      SendCase{"UpperCaseCommandAlone", u"#tea"_qs, u"/QUIT"_qs, false, command},
                      SendCase{"SlashAlone", u"#tea"_qs, u"/"_qs, true, {}},
                      SendCase{"SlashAndSpace", u"#tea"_qs, u"/ shrug"_qs, true, {}},
                      SendCase{"SlashAndDigit", u"#tea"_qs, u"/2 of them"_qs, true, {}},
                      SendCase{"TwoSlashes", u"#tea"_qs, u"//me"_qs, true, {}, u"/me"_qs},
                      SendCase{"TwoSlashesBeforeAPath",
                               u"#tea"_qs,
                               u"//usr/lib is missing"_qs,
                               true,
                               {},
                               u"/usr/lib is missing"_qs},
                      SendCase{"TwoSlashesAlone", u"#tea"_qs, u"//"_qs, true, {}, u"/"_qs},
                      SendCase{"ThreeSlashes", u"#tea"_qs, u"///"_qs, true, {}, u"//"_qs},
                      SendCase{"PathWithOneSlash", u"#tea"_qs, u"/usr/lib is missing"_qs, false,
                               command},
                      SendCase{"TwoSlashesFillingTheLine",
                               u"#tea"_qs,
                               u"//"_qs + fits.mid(1),
                               true,
                               {},
                               u"/"_qs + fits.mid(1)},
                      SendCase{"SlashLater", u"#tea"_qs, u"and/or /me"_qs, true, {}}),
    irctest::CaseName());

// The chat is still there after the disconnect, so it is the state of the connection that refuses
// the text, with the same message as for a channel not joined.
TEST_F(SessionConversations, SendingIsRefusedWhileNotOnline) {
  goOnline(account(u"#tea"_qs));
  join(u"#tea"_qs);
  session->disconnect(true);
  EXPECT_FALSE(session->sendText(u"x"_qs, chatID(u"#tea"_qs)));
  EXPECT_EQ(session->chatError(), notJoined);
}

TEST_F(SessionConversations, ASentMessageTurnsSentOrFailedOnce) {
  goOnline();
  join(u"#tea"_qs);
  // From here on the write results are kept in held instead of being reported at once, so the test
  // can see the message while it is still being sent and choose the outcome.
  holdCompletions = true;
  ASSERT_TRUE(session->sendText(u"one"_qs, chatID(u"#tea"_qs)));
  ASSERT_TRUE(session->sendText(u"two"_qs, chatID(u"#tea"_qs)));
  const auto messages = [&] { return session->conversations().value(u"#tea"_qs).messages; };
  EXPECT_EQ(messages()[0].delivery, MessageDeliveryState::sending);
  EXPECT_TRUE(messages()[0].outgoing);
  EXPECT_EQ(messages()[0].nickname, u"me"_qs);
  EXPECT_EQ(chat(u"#tea"_qs)->unreadCount, 0);
  ASSERT_EQ(held.size(), 2);
  // No value means the line was written; a text is the reason it was not. Each result settles its
  // own message, and the reason becomes part of the error shown.
  held[0](std::nullopt);
  held[1](u"Broken pipe"_qs);
  EXPECT_EQ(messages()[0].delivery, MessageDeliveryState::sent);
  EXPECT_EQ(messages()[1].delivery, MessageDeliveryState::failed);
  EXPECT_EQ(session->chatError(),
            u"IRC message was not sent: Broken pipe. Copy the message to retry."_qs);
  EXPECT_EQ(chat(u"#tea"_qs)->messages.last().deliveryState, MessageDeliveryState::failed);
}

// The result of a write may come after its chat is gone. It must not bring the conversation back
// or show an error about a message the user can no longer see.
TEST_F(SessionConversations, ACompletionAfterTheChatWasDeletedChangesNothing) {
  goOnline();
  session->handleLine(u":ann!a@h PRIVMSG me :hi"_qs);
  holdCompletions = true;
  ASSERT_TRUE(session->sendText(u"reply"_qs, chatID(u"ann"_qs)));
  session->deleteChat(chatID(u"ann"_qs));
  held[0](u"Broken pipe"_qs);
  EXPECT_EQ(session->chatError(), std::nullopt);
  EXPECT_FALSE(session->conversations().contains(u"ann"_qs));
}

TEST_F(SessionConversations, UnreadCountsOnlyWhileTheChatIsNotActive) {
  goOnline();
  join(u"#tea"_qs);
  session->setActiveChatID(chatID(u"#tea"_qs));
  session->handleLine(u":ann!a@h PRIVMSG #tea :seen"_qs);
  EXPECT_EQ(chat(u"#tea"_qs)->unreadCount, 0);
  // Makes another chat active, so the next two lines count as unread. The line read while #tea was
  // active is not added later, hence 2 and not 3.
  session->setActiveChatID(chatID(u"$server"_qs));
  session->handleLine(u":ann!a@h PRIVMSG #tea :unseen"_qs);
  session->handleLine(u":ann!a@h PRIVMSG #tea :unseen too"_qs);
  EXPECT_EQ(chat(u"#tea"_qs)->unreadCount, 2);

  // The user's mark is kept apart from the count: setting it leaves the 2 as it is, while clearing
  // it further down removes both.
  session->setChatFlag(u"unread"_qs, true, chatID(u"#tea"_qs));
  EXPECT_TRUE(chat(u"#tea"_qs)->isMarkedUnread);
  EXPECT_EQ(chat(u"#tea"_qs)->unreadCount, 2);
  // Flag names are matched exactly. "Muted" changes nothing, and "muted" below does.
  session->setChatFlag(u"Muted"_qs, true, chatID(u"#tea"_qs));
  EXPECT_FALSE(chat(u"#tea"_qs)->isMuted);
  session->setChatFlag(u"muted"_qs, true, chatID(u"#tea"_qs));
  session->setChatFlag(u"archived"_qs, true, chatID(u"#tea"_qs));
  session->setChatFlag(u"pinned"_qs, true, chatID(u"#tea"_qs));
  session->saveDraft(u"half a thought"_qs, chatID(u"#tea"_qs));
  session->setChatFlag(u"unread"_qs, false, chatID(u"#tea"_qs));
  const Chat c = *chat(u"#tea"_qs);
  EXPECT_TRUE(c.isMuted && c.isArchived && c.isPinned);
  EXPECT_FALSE(c.isMarkedUnread);
  EXPECT_EQ(c.unreadCount, 0);
  EXPECT_EQ(c.draftText, u"half a thought"_qs);

  // Flags and drafts survive a restart.
  endBurst();
  // Starts from the stored data. The flags and the draft are there right after connect(), before
  // any welcome, so history is loaded at that point.
  auto second = makeSession();
  second->connect(account());
  const auto stored = second->conversations().value(u"#tea"_qs);
  EXPECT_TRUE(stored.muted && stored.archived && stored.pinned);
  EXPECT_EQ(stored.draft, u"half a thought"_qs);
}

// Deleting a channel chat also stops the automatic join. That lasts into the next run unless the
// account lists the channel again.
TEST_F(SessionConversations, DeletingAChannelKeepsItFromComingBack) {
  goOnline(account(u"#a"_qs));
  join(u"#a"_qs);
  join(u"#b"_qs);
  session->handleLine(u":me!u@h PART #b"_qs);
  session->handleLine(u":ann!a@h PRIVMSG me :hi"_qs);
  // Both ids point at #b, so its deletion has something to clear; a leftover id would refer to a
  // chat that no longer exists.
  session->setActiveChatID(chatID(u"#b"_qs));
  session->setNewlyOpenedChatID(chatID(u"#b"_qs));
  sent.clear();

  session->deleteChat(chatID(u"ann"_qs));
  session->deleteChat(chatID(u"#b"_qs)); // not joined: no PART
  EXPECT_TRUE(sent.isEmpty());
  EXPECT_EQ(session->activeChatID(), std::nullopt);
  EXPECT_EQ(session->newlyOpenedChatID(), std::nullopt);
  session->deleteChat(chatID(u"#a"_qs));
  EXPECT_EQ(sent, QStringList{u"PART #a :Leaving channel"_qs});
  EXPECT_TRUE(session->chats().isEmpty());
  // The account still lists #a, yet the deletion takes it off the channels to join.
  EXPECT_EQ(session->autoJoinChannels(chatID(u"#a"_qs)), QStringList());

  // Next run: #b stays deleted; #a is configured again, so it is joined again.
  auto second = makeSession();
  sent.clear();
  second->connect(account(u"#a"_qs));
  // Being configured lifts the deletion of #a. #b is not in the account and stays suppressed.
  EXPECT_EQ(second->suppressed(), QSet<QString>{u"#b"_qs});
  second->handleLine(u":s 001 me :hi"_qs);
  EXPECT_EQ(sent.last(), u"JOIN #a"_qs);
  EXPECT_TRUE(second->conversations().isEmpty());
}

TEST_F(SessionConversations, PublishedChatsDescribeEachKindOfConversation) {
  goOnline(account(u"#tea"_qs));
  join(u"#tea"_qs);
  // 353 carries the member names and 366 ends the list. The two names, me and ann, give the "2
  // members" in the subtitle.
  session->handleLine(u":s 353 me = #tea :me ann"_qs);
  session->handleLine(u":s 366 me #tea :End"_qs);
  session->ensureConversation(u"#cold"_qs);
  // Needs no message to exist. The accented first letter checks that the initials are capitalised
  // beyond ASCII, giving ÉM.
  session->ensureConversation(u"\u00e9mile"_qs);
  session->handleLine(u":irc.example.net NOTICE * :*** Hello"_qs);

  const Chat tea = *chat(u"#tea"_qs);
  EXPECT_EQ(tea.subtitle, u"IRC · Joined · irc.example.net · 2 members"_qs);
  // A joined channel without messages has a placeholder as preview and an empty time, so an empty
  // timestamp means that nothing was received yet.
  EXPECT_EQ(tea.preview, u"Waiting for new messages"_qs);
  EXPECT_EQ(tea.timestamp, QString());
  EXPECT_EQ(tea.avatarText, u"#"_qs);
  EXPECT_EQ(tea.avatarSymbol, u"number"_qs);
  EXPECT_EQ(tea.emptyConversationText,
            u"Waiting for new messages in #tea. IRC shows live conversation after you join; "
            "earlier messages are not downloaded."_qs);
  EXPECT_FALSE(tea.isReadOnly);

  const Chat cold = *chat(u"#cold"_qs);
  EXPECT_EQ(cold.subtitle, u"IRC · Not joined · irc.example.net"_qs);
  EXPECT_EQ(cold.emptyConversationText,
            u"This channel is not joined. Reconnect using Options → IRC."_qs);

  const Chat person = *chat(u"\u00e9mile"_qs);
  EXPECT_EQ(person.subtitle, u"IRC · Connected · irc.example.net"_qs);
  EXPECT_EQ(person.avatarText, u"\u00c9M"_qs);
  EXPECT_EQ(person.avatarSymbol, std::nullopt);
  EXPECT_EQ(person.emptyConversationText, std::nullopt);

  const Chat server = *chat(u"$server"_qs);
  EXPECT_EQ(server.title, u"IRC Server Notices"_qs);
  EXPECT_TRUE(server.isReadOnly);
  // The initials come from the name $server, not from the title shown above.
  EXPECT_EQ(server.avatarText, u"$S"_qs);
  EXPECT_EQ(server.avatarSymbol, u"antenna.radiowaves.left.and.right"_qs);
  EXPECT_EQ(server.preview, u"*** Hello"_qs);
  EXPECT_FALSE(server.timestamp.isEmpty());
  ASSERT_EQ(server.messages.size(), 1);
  EXPECT_EQ(server.messages[0].sender.name, u"irc.example.net"_qs);
  EXPECT_EQ(server.messages[0].sender.initials, u"IR"_qs);
  // The stored message id is a UUID, and the sender takes it over as its own id.
  EXPECT_EQ(server.messages[0].sender.id, QUuid(server.messages[0].id));

  // Numeric 465 ends the session, and the private chat must be published again with the new state
  // although no message for it came in.
  session->handleLine(u":s 465 me :Banned"_qs);
  EXPECT_EQ(chat(u"\u00e9mile"_qs)->subtitle, u"IRC · Disconnected · irc.example.net"_qs);
}

// Of the messages 0 to 999 the published chat holds the last 30, so it begins at 970. The cut
// applies to the view alone: history keeps all 1000.
TEST_F(SessionConversations, AChatShowsTheLast30MessagesWhileAllAreSaved) {
  goOnline();
  join(u"#tea"_qs);
  for (int i = 0; i < 1000; ++i)
    session->handleLine(u":ann!a@h PRIVMSG #tea :message "_qs + QString::number(i));
  const Chat tea = *chat(u"#tea"_qs);
  ASSERT_EQ(tea.messages.size(), 30);
  EXPECT_EQ(tea.messages.first().text, u"message 970"_qs);
  EXPECT_EQ(tea.preview, u"message 999"_qs);

  endBurst();
  auto second = makeSession();
  second->connect(account());
  EXPECT_EQ(second->conversations().value(u"#tea"_qs).messages.size(), 1000);
}

TEST_F(SessionConversations, OnlyAStandardUuidTextGivesTheSenderItsId) {
  const QString uuid = u"0F6E3C6A-0C38-4C55-A1B4-9C1C7F2C4E21"_qs;
  // QUuid itself accepts a UUID in braces, so parsing the text is not a strict enough test; the
  // form with braces has to count as non-standard like the others.
  const QStringList ids{uuid, u"not-a-uuid"_qs, u"{"_qs + uuid + u"}"_qs, uuid + u"-x"_qs};
  IRCConversation talk{
      u"ann"_qs, {}, {}, 0, false, false, false, false, QDateTime::currentDateTimeUtc()};
  for (const QString &id : ids)
    talk.messages.append({id, u"ann"_qs, id, talk.activity, false, MessageDeliveryState::none});
  const QString key = QString::fromLatin1(QByteArray("irc.example.net:6667:me").toBase64());
  // Written straight to the store, as ids like these would not come from the session itself. It
  // must happen before connect(), which loads the history.
  ASSERT_EQ(IRCHistoryStore(*preferences, key).save({{u"ann"_qs, talk}}), std::nullopt);

  session->connect(account());
  const QList<Message> first = chat(u"ann"_qs)->messages;
  // Saving a draft makes the session publish the chats again, so the two lists can be compared.
  session->saveDraft(u"x"_qs, chatID(u"ann"_qs));
  const QList<Message> second = chat(u"ann"_qs)->messages;
  ASSERT_EQ(first.size(), ids.size());
  EXPECT_EQ(first[0].sender.id, QUuid::fromString(uuid));
  EXPECT_EQ(second[0].sender.id, first[0].sender.id);
  // Starts after the standard id. The others keep their text as message id, but their sender gets
  // a different id at each publishing, so it cannot be used to recognise a sender.
  for (qsizetype i = 1; i < ids.size(); ++i) {
    EXPECT_EQ(first[i].id, ids[i]);
    EXPECT_NE(first[i].sender.id, QUuid::fromString(uuid)) << ids[i].toStdString();
    EXPECT_NE(second[i].sender.id, first[i].sender.id) << ids[i].toStdString();
  }
}

// History that cannot be parsed is kept byte for byte, so it is not lost. The session still works
// without it: new messages show up, but historyWritable() is false and nothing is stored.
TEST_F(SessionConversations, AnUnreadableHistoryIsNeitherShownNorOverwritten) {
  const QString key = IRCHistoryStore::historyKey(
      QString::fromLatin1(QByteArray("irc.example.net:6667:me").toBase64()));
  preferences->setBytes(key, "{not json");
  session->connect(account());
  EXPECT_EQ(session->historyError(), QString::fromLatin1(IRCHistoryStore::loadFailedText));
  EXPECT_FALSE(session->historyWritable());
  session->handleLine(u":s 001 me :hi"_qs);
  session->handleLine(u":ann!a@h PRIVMSG me :hello"_qs);
  EXPECT_EQ(session->chats().size(), 1);
  EXPECT_EQ(preferences->bytesValue(key), QByteArray("{not json"));
}

// Refused details clear the chats but lead to the same history key. If the empty list were then
// saved, ann's messages would be wiped from the store.
TEST_F(SessionConversations, DetailsRefusedOnConnectLeaveTheStoredHistoryAlone) {
  // Same server, port and nickname, so the same history key, but a channel that is refused.
  goOnline(account(u"#ok"_qs));
  session->handleLine(u":ann!a@h PRIVMSG me :hello"_qs);
  endBurst();
  const QString key = IRCHistoryStore::historyKey(session->accountKey());
  const QByteArray stored = preferences->bytesValue(key);
  // Makes sure there is something to lose; with an empty store the final comparison would prove
  // nothing.
  ASSERT_TRUE(stored.contains("hello"));

  session->disconnect(true);
  session->connect(account(u"#ok,#no:colon"_qs));
  ASSERT_EQ(session->state().kind, IRCSession::State::Kind::failed);
  // Publishing, saving a draft and ending the turn are occasions on which a save could be set off.
  // None of them may write after the refusal.
  session->publish();
  session->saveDraft(u"draft"_qs, chatID(u"ann"_qs));
  endTurn();
  EXPECT_EQ(preferences->bytesValue(key), stored);
}

} // namespace
