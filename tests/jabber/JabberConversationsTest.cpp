/*
 * Checks JabberConversations against a preferences store kept in a temporary place: what it loads,
 * which chats it publishes, when it saves, and what it does when reading or writing fails. Most
 * tests take the same path: a table is encoded under the account's key, the account is connected
 * so that the history loads, a conversation is changed and published, and then the chats shown or
 * the decoded stored bytes are compared. Saving is mostly delayed, so a test forces it, waits for
 * it or destroys the object before looking. The final test runs itself in a child process to see
 * what quitting alone saves.
 */
#include "jabber/JabberConversations.h"
#include "core/StartupHold.h"
#include "core/StoredMessageDisplay.h"

#include "platform/PreferenceDataFiles.h"
#include "platform/Preferences.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// The text is ISO 8601; a text that does not parse gives an invalid QDateTime and no error.
// Results are in UTC, so dates compare equal on machines in different time zones.
QDateTime conversationsTestTime(const char *text) {
  return QDateTime::fromString(QLatin1String(text), Qt::ISODate).toUTC();
}

// Message n of a conversation, dated n minutes after the reference time.
JabberStoredMessage numberedMessage(int n, bool outgoing,
                                    MessageDeliveryState delivery = MessageDeliveryState::none) {
  // The number is padded with zeros to twelve decimal digits, so 26 ends the id in 000000000026.
  // The result is a well-formed UUID, and calling again with the same number gives the same id,
  // which lets tests rebuild the ids they expect.
  const QString id = QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
  // An outgoing message given no state counts as sent, and an incoming one ignores the state
  // passed: numberedMessage(2, true) is sent, while numberedMessage(1, false, failed) still has
  // none.
  return JabberStoredMessage{
      id,
      std::nullopt,
      QStringLiteral("message %1").arg(n),
      conversationsTestTime("2024-05-01T09:00:00Z").addSecs(60 * n),
      outgoing,
      outgoing ? (delivery == MessageDeliveryState::none ? MessageDeliveryState::sent : delivery)
               : MessageDeliveryState::none};
}

// Messages are numbered from 1, odd ones incoming and even ones outgoing. The activity time is set
// apart from the message dates: with 40 messages the last is dated 09:40 even if the activity says
// 10:00. Zero messages gives an empty conversation that still has an activity time.
JabberConversation conversationWith(const QString &jid, int messages, const char *activity) {
  JabberConversation conversation;
  conversation.jid = jid;
  for (int n = 1; n <= messages; ++n)
    conversation.messages.append(numberedMessage(n, n % 2 == 0));
  conversation.lastActivity = conversationsTestTime(activity);
  return conversation;
}

const QString annJid = QStringLiteral("ann@example.com");
const QString bobJid = QStringLiteral("bob@example.org");

// The order of the members matters. The initializer of the conversations calls make(), which needs
// the preferences, so these are declared first; on destruction the conversations go first and can
// still save into living preferences.
struct JabberConversationsTest : ::testing::Test {
  testsupport::TempPreferences preferences;
  // The clock the conversations read. A test moves time on by assigning to it.
  QDateTime now = conversationsTestTime("2024-05-01T12:00:00Z");
  // The account's address as the user typed it: keys and chat ids carry it unchanged.
  QString account = QStringLiteral("Me@Example.com");
  std::unique_ptr<JabberConversations> conversations = make();

  // The clock is read through this at each call, so later changes of the time are seen. Each
  // object made works on the same preferences, so replacing one by another acts like a restart of
  // the application.
  std::unique_ptr<JabberConversations> make() {
    return std::make_unique<JabberConversations>(*preferences, [this] { return now; });
  }
  // Worked out from the account field at each call, so a test that assigns another account also
  // moves key(), chatID() and stored() to it.
  QString key() const { return QStringLiteral("jabber-conversations-v1:") + account; }
  // Roster entries as the session's roster answers for them: the first of equal addresses.
  void setContacts(const QList<JabberChatContact> &contacts) {
    // The list is copied into the lookup, so the caller's may go away. Installing a lookup
    // publishes nothing by itself; a test calls publishChats() to see the new names.
    conversations->setContactLookup([contacts](const QString &jid) {
      const auto found = std::find_if(contacts.begin(), contacts.end(),
                                      [&jid](const JabberChatContact &c) { return c.jid == jid; });
      return found == contacts.end() ? std::nullopt : std::optional(*found);
    });
  }
  QString chatID(const QString &jid) const {
    return QStringLiteral("jabber:") + account + u':' + jid;
  }
  // Writes past the conversations, straight into the preferences, so it has to run before
  // connectAccount() for the load to find the table. A failed ASSERT here ends only this helper,
  // not the test that called it.
  void store(const JabberConversationTable &table, const QString &where) {
    ASSERT_TRUE(preferences->setBytes(where, *JabberHistoryCodec::encode(table, nullptr)));
  }
  // The address comes first because it decides which key the load reads.
  void connectAccount() {
    conversations->setAccountAddress(account);
    conversations->loadConversations();
  }
  // Asks the preferences object that is open; tests concerned with the file itself decode from
  // preferences.reopen() instead. Bytes that are no history give nullopt.
  std::optional<JabberConversationTable> stored() const {
    return JabberHistoryCodec::decode(preferences.preferences->bytesValue(key()), nullptr);
  }
  // Handles the events that are pending now and returns. The delayed save waits on a timer of
  // about a second, so a turn alone does not bring it about.
  static void endTurn() { QCoreApplication::processEvents(); }
  // The changes stopped: what they left is saved, as the conversations do a second later.
  void endBurst() { conversations->saveConversations(); }
  // Expects a spy on Preferences::changed, whose first argument is the key. Writes to other keys,
  // such as the one ending in .backup, are not counted.
  qsizetype historyWrites(const QSignalSpy &spy) const {
    qsizetype count = 0;
    for (const QList<QVariant> &call : spy)
      count += call.first().toString() == key() ? 1 : 0;
    return count;
  }
  // The pointer leads into the list of published chats, so look the chat up again after a
  // publication, or copy it, instead of keeping the pointer. Null means that no chat with this
  // address is shown for the current account.
  const Chat *chat(const QString &jid) const {
    for (const Chat &candidate : conversations->chats())
      if (candidate.id == chatID(jid))
        return &candidate;
    return nullptr;
  }
  // A data value whose file cannot be written: its name is taken by a folder that is not empty.
  void blockWrites(const QString &where) {
    // The preferences derive the file name from the key, so the folder has to take exactly that
    // name to be in the way.
    const QString folder =
        preferences->dataFolder() + u'/' + *PreferenceDataFiles::fileNameForKey(where);
    ASSERT_TRUE(QDir().mkpath(folder));
    // A folder with something in it cannot be removed or replaced as an empty one could. Lifting
    // the block therefore takes removeRecursively().
    QFile inside(folder + QStringLiteral("/occupied"));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
  }
};

TEST_F(JabberConversationsTest, AMissingHistoryPublishesNoChatsAndStoresAnEmptyObject) {
  QSignalSpy published(conversations.get(), &JabberConversations::chatsChanged);
  connectAccount();
  // A load publishes once even when there is nothing to show.
  EXPECT_EQ(published.size(), 1);
  EXPECT_TRUE(conversations->chats().isEmpty());
  EXPECT_EQ(conversations->historyError(), std::nullopt);
  EXPECT_EQ(conversations->historyLoadedFor(), account);
  endTurn();
  // Written back a second after the load, so that the start shows the chats first.
  EXPECT_FALSE(preferences->contains(key()));
  endBurst();
  EXPECT_EQ(preferences->bytesValue(key()), QByteArray("{}"));
}

// Nothing here touches the message after connecting, so it is the load that turns sending into
// failed. The second check shows that the corrected state is also written back and not only
// displayed.
TEST_F(JabberConversationsTest, AMessageStillSendingWhenSavedComesBackFailed) {
  JabberConversation conversation = conversationWith(annJid, 1, "2024-05-01T10:00:00Z");
  conversation.messages.append(numberedMessage(2, true, MessageDeliveryState::sending));
  store({{annJid, conversation}}, key());
  connectAccount();
  ASSERT_NE(chat(annJid), nullptr);
  EXPECT_EQ(chat(annJid)->messages.last().deliveryState, MessageDeliveryState::failed);
  endBurst();
  EXPECT_EQ(stored()->value(annJid).messages.last().delivery, MessageDeliveryState::failed);
}

// Of 40 messages the chat keeps numbers 26 to 40, fifteen in all. Bob has no messages and follows
// Ann in key order, so his first place can come only from his activity at 11:00 against hers at
// 10:00.
TEST_F(JabberConversationsTest, AChatShowsTheLastFifteenMessagesNewestChatFirst) {
  store({{annJid, conversationWith(annJid, 40, "2024-05-01T10:00:00Z")},
         {bobJid, conversationWith(bobJid, 0, "2024-05-01T11:00:00Z")}},
        key());
  connectAccount();
  ASSERT_EQ(conversations->chats().size(), 2);
  EXPECT_EQ(conversations->chats()[0].id, chatID(bobJid)) << "the later activity first";

  const Chat &annChat = conversations->chats()[1];
  EXPECT_EQ(annChat.id, chatID(annJid));
  // The chat carries the conversation's activity time in seconds, not the date of its last
  // message, which is 09:40 here.
  EXPECT_EQ(annChat.lastActivityTimestamp,
            double(conversationsTestTime("2024-05-01T10:00:00Z").toSecsSinceEpoch()));
  EXPECT_EQ(annChat.title, annJid);
  EXPECT_EQ(annChat.subtitle, QStringLiteral("Jabber \u00B7 Offline \u00B7 ann@example.com"));
  EXPECT_EQ(annChat.avatarText, QStringLiteral("A"));
  EXPECT_EQ(annChat.preview, QStringLiteral("message 40"));
  const QDateTime fortieth = numberedMessage(40, true).date;
  // The expected text is built with the locale and time zone of the machine running the test,
  // because the chat shows local time. Message 40 is dated 09:40 UTC.
  const QString fortiethTime = QLocale().toString(
      fortieth.toTimeZone(QTimeZone::systemTimeZone()).time(), QLocale::ShortFormat);
  EXPECT_EQ(annChat.timestamp, fortiethTime);
  ASSERT_EQ(annChat.messages.size(), 15);
  EXPECT_EQ(annChat.messages.first().text, QStringLiteral("message 26"));
  EXPECT_EQ(annChat.messages.last().timestamp, fortiethTime);

  const Message &incoming = annChat.messages[0]; // 26 is even: outgoing; 25 would be incoming
  EXPECT_TRUE(incoming.isOutgoing);
  EXPECT_EQ(incoming.sender.name, QStringLiteral("You"));
  EXPECT_EQ(incoming.sender.initials, QStringLiteral("Y"));
  // The sender's id is the message's own id read as a UUID, which is why the numbered ids have to
  // be well formed.
  EXPECT_EQ(incoming.sender.id, QUuid::fromString(incoming.id));
  const Message &fromAnn = annChat.messages[1];
  EXPECT_FALSE(fromAnn.isOutgoing);
  EXPECT_EQ(fromAnn.sender.name, annJid);
  EXPECT_EQ(fromAnn.sender.initials, QStringLiteral("A"));
  EXPECT_EQ(fromAnn.deliveryState, MessageDeliveryState::none);

  const Chat &bobChat = conversations->chats()[0];
  // Without messages the preview falls back to a fixed text and the time stays empty, although the
  // conversation does have an activity time.
  EXPECT_EQ(bobChat.preview, QStringLiteral("Jabber conversation"));
  EXPECT_EQ(bobChat.timestamp, QString());
  EXPECT_TRUE(bobChat.messages.isEmpty());
}

TEST_F(JabberConversationsTest, TheRosterEntryNamesTheChatUntilTheContactLeavesIt) {
  store({{annJid, conversationWith(annJid, 1, "2024-05-01T10:00:00Z")}}, key());
  // Ann is listed twice with different names and states. The lookup answers with the first match,
  // so the chat has to be Ann Smith and online; the offline second entry must not show through.
  setContacts({{bobJid, QStringLiteral("Bob"), QStringLiteral("B"), true},
               {annJid, QStringLiteral("Ann Smith"), QStringLiteral("AS"), true},
               {annJid, QStringLiteral("Second entry"), QStringLiteral("SE"), false}});
  connectAccount();
  ASSERT_NE(chat(annJid), nullptr);
  EXPECT_EQ(chat(annJid)->title, QStringLiteral("Ann Smith"));
  EXPECT_EQ(chat(annJid)->avatarText, QStringLiteral("AS"));
  EXPECT_EQ(chat(annJid)->subtitle, QStringLiteral("Jabber \u00B7 Online \u00B7 ann@example.com"));
  EXPECT_EQ(chat(annJid)->messages.first().sender.name, QStringLiteral("Ann Smith"));

  // With no entry left, the title falls back to the address, the avatar to its first letter as a
  // capital, and the state to offline. The sender shown on messages already in the chat has to
  // follow as well.
  setContacts({});
  conversations->publishChats();
  EXPECT_EQ(chat(annJid)->title, annJid);
  EXPECT_EQ(chat(annJid)->avatarText, QStringLiteral("A"));
  EXPECT_EQ(chat(annJid)->subtitle, QStringLiteral("Jabber \u00B7 Offline \u00B7 ann@example.com"));
  EXPECT_EQ(chat(annJid)->messages.first().sender.initials, QStringLiteral("A"));
}

// A change to one contact looks up that address's chat alone; a history holding a conversation
// under another key than its address has every chat looked up, so that it is not missed.
TEST_F(JabberConversationsTest, AChangeToOneContactIsLookedUpForItsAddressAlone) {
  for (const bool keyedByAddress : {true, false}) {
    SCOPED_TRACE(keyedByAddress ? "keyed by address" : "a conversation under another key");
    const QString annKey = keyedByAddress ? annJid : QStringLiteral("old-key");
    // The old object is destroyed by this assignment and may save then, so the table for this
    // round has to be stored after it or could be overwritten.
    conversations = make(); // the one before saves as it goes
    store({{annKey, conversationWith(annJid, 1, "2024-05-01T10:00:00Z")},
           {bobJid, conversationWith(bobJid, 1, "2024-05-01T11:00:00Z")}},
          key());
    QList<JabberChatContact> roster{{annJid, "Ann", "A", false}, {bobJid, "Bob", "B", false}};
    // The roster is captured by reference, unlike in setContacts(), so the edits below are seen
    // without installing another lookup. That leaves the marks as the only sign of a change.
    conversations->setContactLookup([&roster](const QString &jid) {
      for (const JabberChatContact &contact : roster)
        if (contact.jid == jid)
          return std::optional(contact);
      return std::optional<JabberChatContact>();
    });
    connectAccount();

    // Both contacts change but only Ann is marked, so Bob's title tells whether he was looked up
    // too. Keyed by address he keeps the old name; with Ann under old-key he is already Robert.
    roster[0].isOnline = true;
    roster[1].displayName = "Robert";
    conversations->markContactChanged(annJid);
    conversations->publishChats();
    EXPECT_TRUE(chat(annJid)->subtitle.contains("Online"));
    EXPECT_EQ(chat(bobJid)->title, keyedByAddress ? "Bob" : "Robert");

    conversations->markContactsChanged();
    conversations->publishChats();
    EXPECT_EQ(chat(bobJid)->title, "Robert");
  }
}

// Chats are kept between publications; none may show a conversation as it was before.
TEST_F(JabberConversationsTest, APublishedChatFollowsEveryChangeOfItsConversation) {
  JabberConversation conversation = conversationWith(annJid, 2, "2024-05-01T10:00:00Z");
  conversation.messages[1].delivery = MessageDeliveryState::sending;
  store({{annJid, conversation}, {bobJid, conversationWith(bobJid, 1, "2024-05-01T10:00:00Z")}},
        key());
  connectAccount();
  // A copy, since the next publication may replace the chat that the pointer leads to.
  const Chat bobBefore = *chat(bobJid);

  // The change goes into the table at once, but the chat shows it only after publishChats(). Bob's
  // chat, which nothing touched, must come out equal to the earlier copy.
  conversations->updateConversation(annJid, [](JabberConversation &changed) {
    changed.messages[1].delivery = MessageDeliveryState::sent;
  });
  conversations->publishChats();
  EXPECT_EQ(chat(annJid)->messages[1].deliveryState, MessageDeliveryState::sent);
  EXPECT_EQ(*chat(bobJid), bobBefore);

  // The conversations stay in place while the address changes, so chats kept from before would
  // carry ids of the old account. The fixture's own field is changed as well because chatID()
  // builds the expected ids from it.
  account = QStringLiteral("other@example.net");
  conversations->setAccountAddress(account);
  conversations->publishChats();
  ASSERT_NE(chat(annJid), nullptr) << "chat ids name the account";
  ASSERT_NE(chat(bobJid), nullptr);
}

// A publication replaces only the chats built again where the places stay; a list taken
// earlier stays as it was, and a chat that moves up moves in the list.
TEST_F(JabberConversationsTest, EachPublicationShowsTheChangedChatsInTheirNewPlaces) {
  store({{annJid, conversationWith(annJid, 1, "2024-05-01T10:00:00Z")},
         {bobJid, conversationWith(bobJid, 1, "2024-05-01T11:00:00Z")}},
        key());
  connectAccount();
  // QList shares its data between copies until one is written to. Holding this copy shows that a
  // publication detaches before it replaces a chat.
  const QList<Chat> first = conversations->chats();
  ASSERT_EQ(first.size(), 2);
  ASSERT_EQ(first[1].id, chatID(annJid));

  // The unread count has no part in the order, so Ann stays second and only her entry is replaced.
  conversations->updateConversation(annJid,
                                    [](JabberConversation &changed) { changed.unreadCount = 3; });
  conversations->publishChats();
  const QList<Chat> second = conversations->chats();
  EXPECT_EQ(first[1].unreadCount, 0) << "a list taken before is not changed";
  EXPECT_EQ(second[1].unreadCount, 3);
  EXPECT_EQ(second[0], first[0]);

  // 11:30 is later than Bob's 11:00, so Ann moves from the second place to the first. The draft is
  // changed with it to show that a moved chat is also rebuilt.
  conversations->updateConversation(annJid, [&](JabberConversation &changed) {
    changed.lastActivity = conversationsTestTime("2024-05-01T11:30:00Z");
    changed.draft = QStringLiteral("moved");
  });
  conversations->publishChats();
  ASSERT_EQ(conversations->chats().size(), 2);
  EXPECT_EQ(conversations->chats()[0].id, chatID(annJid));
  EXPECT_EQ(conversations->chats()[0].draftText, QStringLiteral("moved"));
  EXPECT_EQ(conversations->chats()[1], first[0]);
  EXPECT_EQ(second[1].draftText, QString());
}

// A rebuilt chat takes the times it showed before from its previous build: only by the message
// and its date, never by the id alone (a hand-edited history may repeat one).
TEST_F(JabberConversationsTest, ARebuiltChatShowsEachMessageAtItsOwnTime) {
  store({{annJid, conversationWith(annJid, 2, "2024-05-01T10:00:00Z")}}, key());
  connectAccount();
  const QDateTime later = conversationsTestTime("2024-05-01T17:47:00Z");
  // The first message keeps its id but moves from 09:01 to 17:47, and a copy of the second is
  // added at 16:47 under the same id. Times reused by id alone would show 09:01 for the first and
  // 09:02 for the copy.
  conversations->updateConversation(annJid, [&](JabberConversation &changed) {
    changed.messages[0].date = later;
    changed.messages.append(changed.messages[1]);
    changed.messages.last().date = later.addSecs(-3600);
  });
  conversations->publishChats();
  const Chat &ann = *chat(annJid);
  ASSERT_EQ(ann.messages.size(), 3);
  EXPECT_EQ(ann.messages[0].timestamp, StoredMessageDisplay::timeText(later));
  EXPECT_EQ(ann.messages[1].timestamp,
            StoredMessageDisplay::timeText(conversationsTestTime("2024-05-01T09:02:00Z")));
  EXPECT_EQ(ann.messages[2].timestamp, StoredMessageDisplay::timeText(later.addSecs(-3600)));
  // The chat takes its time from the last message in the list, 16:47, although the first one now
  // has the later date.
  EXPECT_EQ(ann.timestamp, ann.messages[2].timestamp);
}

TEST_F(JabberConversationsTest, OpeningAChatTakesOnlyABareAddressAndNeedsAnAccount) {
  // Before an address is set there is no account to open the chat for, so even a good address
  // gives nullopt.
  EXPECT_EQ(conversations->openChat(annJid), std::nullopt) << "no account";
  connectAccount();
  const struct {
    const char *name;
    QString address;
    std::optional<QString> chatID;
  } cases[] = {
      {"Plain", annJid, chatID(annJid)},
      {"BlanksAndCapitals", QStringLiteral("  Ann@Example.COM \n"), chatID(annJid)},
      {"WithResource", QStringLiteral("ann@example.com/home"), std::nullopt},
      {"NoNode", QStringLiteral("example.com"), std::nullopt},
      {"Empty", QString(), std::nullopt},
  };
  // Blanks around the address are dropped and capitals lowered, so the second case comes to Ann's
  // existing chat. An address with a resource, one without a node and an empty one are refused.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(conversations->openChat(c.address), c.chatID);
  }
  // The refused addresses left no conversation behind, and the two spellings of Ann's address
  // share one.
  EXPECT_EQ(conversations->conversations().keys(), QStringList{annJid});
}

TEST_F(JabberConversationsTest, OpeningTheSameChatTwiceMovesItUpAndAnnouncesItEachTime) {
  store({{bobJid, conversationWith(bobJid, 0, "2024-05-01T11:00:00Z")}}, key());
  connectAccount();
  QSignalSpy published(conversations.get(), &JabberConversations::chatsChanged);
  QList<std::optional<QString>> announced;
  // Each opening first clears the id and then sets it. Without the clearing, opening Bob twice in
  // a row would leave the id unchanged and the second opening could not be told from the first; so
  // three openings announce six values.
  QObject::connect(conversations.get(), &JabberConversations::newlyOpenedChatIDChanged,
                   [&] { announced.append(conversations->newlyOpenedChatID()); });

  EXPECT_EQ(conversations->openChat(annJid), chatID(annJid));
  EXPECT_EQ(conversations->chats()[0].id, chatID(annJid));
  // Ann was opened at 12:00. A minute later Bob gets 12:01 and passes her; at equal times the
  // activity would not tell which chat comes first.
  now = now.addSecs(60);
  conversations->openChat(bobJid);
  EXPECT_EQ(conversations->chats()[0].id, chatID(bobJid)) << "an opened chat moves to the top";
  conversations->openChat(bobJid);

  EXPECT_EQ(published.size(), 3);
  EXPECT_EQ(announced,
            (QList<std::optional<QString>>{std::nullopt, chatID(annJid), std::nullopt,
                                           chatID(bobJid), std::nullopt, chatID(bobJid)}));
  EXPECT_EQ(conversations->conversations().value(annJid).unreadCount, 0);
  // Opening Bob left Ann's activity at the time of her own opening.
  EXPECT_EQ(conversations->conversations().value(annJid).lastActivity,
            conversationsTestTime("2024-05-01T12:00:00Z"));
}

// Ann has three unread messages as well as the mark, and both are cleared with one publication.
// Bob has the mark alone: it stays when his chat becomes active, and as nothing changed nothing is
// published.
TEST_F(JabberConversationsTest, MakingAChatActiveClearsItsUnreadCountButNotAMarkAlone) {
  JabberConversation counted = conversationWith(annJid, 3, "2024-05-01T10:00:00Z");
  counted.unreadCount = 3;
  counted.markedUnread = true;
  JabberConversation marked = conversationWith(bobJid, 0, "2024-05-01T10:00:00Z");
  marked.markedUnread = true;
  store({{annJid, counted}, {bobJid, marked}}, key());
  connectAccount();
  QSignalSpy published(conversations.get(), &JabberConversations::chatsChanged);

  conversations->setActiveChat(chatID(bobJid));
  EXPECT_EQ(published.size(), 0);
  EXPECT_TRUE(chat(bobJid)->isMarkedUnread);
  EXPECT_EQ(conversations->activeChatID(), chatID(bobJid));

  conversations->setActiveChat(chatID(annJid));
  EXPECT_EQ(published.size(), 1);
  EXPECT_EQ(chat(annJid)->unreadCount, 0);
  EXPECT_FALSE(chat(annJid)->isMarkedUnread);

  conversations->setActiveChat(std::nullopt);
  EXPECT_EQ(conversations->activeChatID(), std::nullopt);
}

// The defaults from muted on describe the chat as the test sets it up, with the mark set and 2
// unread. A row therefore spells out only what its flag is expected to change.
struct ChatFlagCase {
  std::string name;
  QString flag;
  bool value = false;
  // Whether setting the flag publishes the chats; false for names that are not recognised.
  bool publishes = true;
  bool muted = false, archived = false, pinned = false, markedUnread = true;
  qint64 unreadCount = 2;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ChatFlagCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const ChatFlagCase &c, std::ostream *out) {
  *out << c.name;
}

class JabberChatFlagTest : public JabberConversationsTest,
                           public ::testing::WithParamInterface<ChatFlagCase> {};

// The chat starts with 2 unread messages and the unread mark set.
TEST_P(JabberChatFlagTest, SetsTheNamedFlagOnly) {
  const ChatFlagCase &c = GetParam();
  JabberConversation conversation = conversationWith(annJid, 2, "2024-05-01T10:00:00Z");
  conversation.unreadCount = 2;
  conversation.markedUnread = true;
  store({{annJid, conversation}}, key());
  connectAccount();
  QSignalSpy published(conversations.get(), &JabberConversations::chatsChanged);

  conversations->setChatFlag(c.flag, c.value, chatID(annJid));
  // A flag for an address without a conversation must neither publish nor create one, so the
  // expected count below comes from the first call alone.
  conversations->setChatFlag(QStringLiteral("pinned"), true, chatID(bobJid)); // no such chat
  EXPECT_EQ(published.size(), c.publishes ? 1 : 0);
  const Chat &shown = conversations->chats()[0];
  EXPECT_EQ(shown.isMuted, c.muted);
  EXPECT_EQ(shown.isArchived, c.archived);
  EXPECT_EQ(shown.isPinned, c.pinned);
  EXPECT_EQ(shown.isMarkedUnread, c.markedUnread);
  EXPECT_EQ(shown.unreadCount, c.unreadCount);
}

// The values are positional, in the order of the fields of ChatFlagCase, so a field added in the
// middle would shift every row. UnreadOff ends in false and 0: taking the mark off also clears the
// count of 2. UnreadOnKeepsTheCount still publishes although the mark was already set. The names
// become part of the test names, so they have to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, JabberChatFlagTest,
    ::testing::Values(ChatFlagCase{"Muted", "muted", true, true, true},
                      ChatFlagCase{"Archived", "archived", true, true, false, true},
                      ChatFlagCase{"Pinned", "pinned", true, true, false, false, true},
                      ChatFlagCase{"UnreadOff", "unread", false, true, false, false, false, false,
                                   0},
                      ChatFlagCase{"UnreadOnKeepsTheCount", "unread", true},
                      ChatFlagCase{"CaseMatters", "Pinned", true, false},
                      ChatFlagCase{"Unknown", "starred", true, false}),
    [](const ::testing::TestParamInfo<ChatFlagCase> &row) { return row.param.name; });

TEST_F(JabberConversationsTest, ADraftIsStoredAtOnceAndShownFromTheNextPublication) {
  store({{annJid, conversationWith(annJid, 0, "2024-05-01T10:00:00Z")}}, key());
  connectAccount();
  // Pending events are handled before the spy is made, so that it counts only what the draft
  // causes.
  endTurn();
  QSignalSpy published(conversations.get(), &JabberConversations::chatsChanged);

  const QString draft = QStringLiteral("  half a thought ");
  // Unlike the other changes, a draft is saved within the call. Its blanks are kept as typed, and
  // the chat list goes on showing the old draft until something publishes.
  conversations->saveDraft(draft, chatID(annJid));
  EXPECT_EQ(stored()->value(annJid).draft, draft) << "without waiting for the turn to end";
  EXPECT_EQ(published.size(), 0);
  EXPECT_EQ(chat(annJid)->draftText, QString());
  conversations->publishChats();
  EXPECT_EQ(chat(annJid)->draftText, draft);
}

TEST_F(JabberConversationsTest, DeletingAChatForgetsItsSendsItsStateAndItsHistoryAtOnce) {
  store({{annJid, conversationWith(annJid, 3, "2024-05-01T10:00:00Z")},
         {bobJid, conversationWith(bobJid, 1, "2024-05-01T10:00:00Z")}},
        key());
  connectAccount();
  QStringList forgotten;
  // The handler gets the ids of all messages of the deleted chat in their order, incoming ones
  // included.
  conversations->setDeletedMessagesHandler(
      [&forgotten](const QStringList &ids) { forgotten = ids; });
  // These three calls make Ann the newly opened chat and the active one and leave an error
  // standing, so that the deletion has each of them to clear.
  conversations->openChat(annJid);
  conversations->setActiveChat(chatID(annJid));
  conversations->setChatError(QStringLiteral("an earlier failure"));

  conversations->deleteChat(chatID(annJid));
  EXPECT_EQ(forgotten, (QStringList{numberedMessage(1, false).id.toString(),
                                    numberedMessage(2, true).id.toString(),
                                    numberedMessage(3, false).id.toString()}));
  EXPECT_EQ(conversations->activeChatID(), std::nullopt);
  EXPECT_EQ(conversations->newlyOpenedChatID(), std::nullopt);
  EXPECT_EQ(conversations->chatError(), std::nullopt);
  EXPECT_EQ(chat(annJid), nullptr);
  EXPECT_EQ(stored()->keys(), QStringList{bobJid}) << "without waiting for the turn to end";

  // A later message from the same address starts over.
  conversations->updateConversation(annJid, [](JabberConversation &conversation) {
    conversation.messages.append(numberedMessage(9, false));
  });
  conversations->publishChats();
  ASSERT_NE(chat(annJid), nullptr);
  EXPECT_EQ(chat(annJid)->messages.size(), 1);
  // A conversation that begins with an update takes its activity from the clock, 12:00, and not
  // from the message, dated 09:09.
  EXPECT_EQ(chat(annJid)->lastActivityTimestamp, double(now.toSecsSinceEpoch()));
}

// Changes within a second of a save (here, the load's own) are written together once the
// second is over.
TEST_F(JabberConversationsTest, ManyChangesWithinASecondWriteTheHistoryOnce) {
  connectAccount();
  endTurn();
  // Made after the load. The loop below ends a turn after each change, so a save tied to the end
  // of a turn would show up as several writes.
  QSignalSpy written(preferences.preferences.get(), &Preferences::changed);
  for (int n = 1; n <= 5; ++n) {
    conversations->updateConversation(annJid, [n](JabberConversation &conversation) {
      conversation.messages.append(numberedMessage(n, false));
    });
    conversations->publishChats();
    endTurn();
  }
  conversations->setChatFlag(QStringLiteral("muted"), true, chatID(annJid));
  endTurn();
  EXPECT_EQ(historyWrites(written), 0);
  // No save is forced here: the timer has to bring it. The single write must hold all five
  // messages and the flag set after them.
  ASSERT_TRUE(testsupport::waitUntil([&] { return historyWrites(written) > 0; }));
  EXPECT_EQ(historyWrites(written), 1);
  EXPECT_EQ(stored()->value(annJid).messages.size(), 5);
  EXPECT_TRUE(stored()->value(annJid).muted);
}

TEST_F(JabberConversationsTest, AReadableBackupStandsInForAnUnreadableHistory) {
  const QByteArray damaged = "{\"ann@example.com\":{\"jid\":";
  // The stored history breaks off in the middle of an object and cannot be decoded. The load then
  // turns to the key ending in .backup, and since that one is readable no error is reported.
  const JabberConversationTable backup{
      {annJid, conversationWith(annJid, 2, "2024-05-01T10:00:00Z")}};
  ASSERT_TRUE(preferences->setBytes(key(), damaged));
  store(backup, key() + QStringLiteral(".backup"));
  connectAccount();
  EXPECT_EQ(conversations->historyError(), std::nullopt);
  EXPECT_EQ(conversations->conversations(), backup);
  // The damaged bytes are copied aside before the write-back replaces them under the main key.
  EXPECT_EQ(preferences->bytesValue(key() + QStringLiteral(".unreadable")), damaged);
  endBurst();
  EXPECT_EQ(stored(), backup) << "the write-back covers the unreadable bytes";
}

// Nothing ever repairs an unreadable history; refusing to save until then would lose every new
// message of every launch. Once its bytes are kept aside a new history takes the key.
TEST_F(JabberConversationsTest, AnUnreadableHistoryIsKeptAsideAndANewOneStarted) {
  const QByteArray damaged = "not json";
  // Valid JSON, but an array where a history is an object, so the backup is unreadable too.
  const QByteArray damagedBackup = "[\"no history\"]";
  ASSERT_TRUE(preferences->setBytes(key(), damaged));
  ASSERT_TRUE(preferences->setBytes(key() + QStringLiteral(".backup"), damagedBackup));
  connectAccount();
  EXPECT_EQ(conversations->historyError(), QString::fromLatin1(JabberConversations::restartedText));
  EXPECT_TRUE(conversations->historyWritable());
  EXPECT_EQ(preferences->bytesValue(key() + QStringLiteral(".unreadable")), damaged);
  // The second damaged value gets a name of its own; under the first name it would replace the
  // bytes just kept.
  EXPECT_EQ(preferences->bytesValue(key() + QStringLiteral(".unreadable.2")), damagedBackup);

  conversations->updateConversation(annJid, [](JabberConversation &conversation) {
    conversation.messages.append(numberedMessage(1, false));
  });
  conversations->publishChats();
  endTurn();
  // Another save after the new history began. The copies put aside must come through later saves
  // unchanged.
  conversations->saveDraft(QStringLiteral("second save"), chatID(annJid));
  EXPECT_EQ(preferences->bytesValue(key() + QStringLiteral(".unreadable")), damaged);
  EXPECT_EQ(preferences->bytesValue(key() + QStringLiteral(".unreadable.2")), damagedBackup);

  // After a restart the new history loads as any other.
  conversations.reset();
  // The conversations were destroyed first because they refer to the preferences being replaced
  // here. The new object is made afterwards so that it is bound to the reopened ones.
  preferences.preferences = preferences.reopen();
  conversations = make();
  connectAccount();
  EXPECT_EQ(conversations->historyError(), std::nullopt);
  ASSERT_EQ(conversations->conversations().value(annJid).messages.size(), 1);
  EXPECT_EQ(conversations->conversations().value(annJid).draft, QStringLiteral("second save"));
}

TEST_F(JabberConversationsTest, AnUnreadableHistoryThatCannotBeKeptAsideIsNeverWritten) {
  const QByteArray damaged = "not json";
  ASSERT_TRUE(preferences->setBytes(key(), damaged));
  // With the copy blocked, the bytes under the main key are the only ones left, so from here on
  // nothing may write to that key.
  blockWrites(key() + QStringLiteral(".unreadable"));
  connectAccount();
  EXPECT_EQ(conversations->historyError(),
            QString::fromLatin1(JabberConversations::loadFailedText));
  EXPECT_FALSE(conversations->historyWritable());
  // No account is named as loaded, which sets this apart from a history started anew: there the
  // error is a different text and writing is allowed.
  EXPECT_EQ(conversations->historyLoadedFor(), std::nullopt);

  conversations->updateConversation(annJid, [](JabberConversation &conversation) {
    conversation.messages.append(numberedMessage(1, false));
  });
  conversations->publishChats();
  endTurn();
  ASSERT_NE(chat(annJid), nullptr) << "new messages are still shown";
  EXPECT_EQ(preferences->bytesValue(key()), damaged);
  // Holding back the save is not reported as a failed one; the history error already tells of it.
  EXPECT_EQ(conversations->chatError(), std::nullopt);
}

TEST_F(JabberConversationsTest, AFailedSaveIsReportedAndTriedAgainAtTheNextPublication) {
  connectAccount();
  endBurst();
  // A known value has to be in the file before writing is blocked, or the later look at the file
  // would prove nothing.
  preferences->waitForWrites(); // "{}" is on the disk
  // The block is on the backup's file, not the key's own. The save fails there, and the key's file
  // has to keep the value it had.
  blockWrites(key() + QStringLiteral(".backup"));
  conversations->openChat(annJid);
  endBurst();
  // The failure shows only once the files are written, which is after endBurst() has returned, so
  // the error cannot be checked before this wait.
  preferences->waitForWrites(); // the files are written after the save
  ASSERT_TRUE(conversations->chatError());
  EXPECT_TRUE(
      conversations->chatError()->startsWith(QStringLiteral("Could not save Jabber history: ")))
      << conversations->chatError()->toStdString();
  EXPECT_EQ(preferences.reopen()->bytesValue(key()), QByteArray("{}"))
      << "the key's file keeps its value";
  // The failed save costs nothing in memory: the opened chat is still in the table for the next
  // try.
  EXPECT_EQ(conversations->conversations().keys(), QStringList{annJid});

  // Removing the folder frees the name of the backup's file. No conversation changes after that,
  // so the publication alone has to bring the unsaved table back to be written.
  QDir(preferences->dataFolder() + u'/' +
       *PreferenceDataFiles::fileNameForKey(key() + QStringLiteral(".backup")))
      .removeRecursively();
  conversations->publishChats();
  endBurst();
  const auto written = JabberHistoryCodec::decode(preferences.reopen()->bytesValue(key()), nullptr);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->keys(), QStringList{annJid});
}

// A long history's encoding is held deflated once loaded; changes that reach its deflated parts,
// at its start and at its end, are saved with the rest of it intact.
TEST_F(JabberConversationsTest, ALongHistoryHeldDeflatedIsSavedWhole) {
  store({{annJid, conversationWith(annJid, 2000, "2024-05-01T10:00:00Z")},
         {bobJid, conversationWith(bobJid, 3, "2024-05-02T10:00:00Z")}},
        key());
  connectAccount();
  endBurst(); // written back after the load, then deflated
  ASSERT_TRUE(conversations->deflatingHistory());
  // Deflating finishes through the event loop, so the test has to keep it turning.
  // WaitForMoreEvents sleeps until something happens instead of spinning.
  while (conversations->deflatingHistory())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

  // Index 1 is the second of 2000 messages, at the start of the encoding, while the append below
  // reaches its end.
  conversations->updateMessageAt(annJid, 1, [](JabberConversation &conversation) {
    conversation.messages[1].delivery = MessageDeliveryState::failed;
  });
  conversations->updateConversation(
      annJid,
      [](JabberConversation &conversation) {
        conversation.messages.append(numberedMessage(2001, true, MessageDeliveryState::sent));
      },
      JabberConversations::MessagesTouched::appended);
  endBurst();
  const auto written = JabberHistoryCodec::decode(preferences.reopen()->bytesValue(key()), nullptr);
  ASSERT_TRUE(written);
  // Comparing the whole table also covers the messages between the two changes and Bob's
  // conversation, which nothing touched.
  EXPECT_EQ(*written, conversations->conversations());
  EXPECT_EQ(written->value(annJid).messages.size(), 2001);
  EXPECT_EQ(written->value(annJid).messages[1].delivery, MessageDeliveryState::failed);
}

// Messages that come at connect, while the write-back of the loaded history is held and the
// history is encoded a slice per turn, are all there after a restart with the loaded ones.
TEST_F(JabberConversationsTest, AFloodWhileTheLoadedHistoryIsHeldIsAllThereAfterARestart) {
  // Two full slices and 5 messages more, so Ann's conversation cannot be encoded in a single slice
  // and the changes below can fall between slices.
  const int loaded = 2 * int(JabberHistoryEncoder::sliceMessages) + 5;
  store({{annJid, conversationWith(annJid, loaded, "2024-05-01T10:00:00Z")},
         {bobJid, conversationWith(bobJid, 3, "2024-05-02T10:00:00Z")}},
        key());
  connectAccount();
  for (int turn = 0; turn < 10; ++turn) {
    for (int i = 0; i < 30; ++i) {
      // Numbers run on across the turns: turn 3 with i at 4 gives stranger94 and message 10094.
      // Ten turns of 30 make 300 strangers, each with one message.
      const QString stranger = QStringLiteral("stranger%1@example.net").arg(turn * 30 + i);
      conversations->updateConversation(
          stranger,
          [&](JabberConversation &conversation) {
            conversation.messages.append(numberedMessage(10'000 + turn * 30 + i, false));
          },
          JabberConversations::MessagesTouched::appended);
    }
    conversations->updateConversation(
        annJid,
        [&](JabberConversation &conversation) {
          conversation.messages.append(numberedMessage(loaded + 1 + turn, false));
        },
        JabberConversations::MessagesTouched::appended);
    // An edit near the start of the conversation in every turn, where the encoding may already
    // have passed, next to the append at its end.
    conversations->updateMessageAt(annJid, 1, [](JabberConversation &conversation) {
      conversation.messages[1].delivery = MessageDeliveryState::failed;
    });
    conversations->publishChatsLater();
    endTurn();
  }
  // Copied before the reset, because the table goes with the object. Ann, Bob and the 300
  // strangers make 302 conversations.
  const JabberConversationTable handled = conversations->conversations();
  ASSERT_EQ(handled.size(), 2 + 300);
  conversations.reset(); // saves what is due, as quitting does

  const auto written = JabberHistoryCodec::decode(preferences.reopen()->bytesValue(key()), nullptr);
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, handled);
  EXPECT_EQ(written->value(annJid).messages.size(), loaded + 10);
}

// While the app's start is held, the loaded history is not written back, however long the hold
// lasts; quitting meanwhile saves every message, and once the window shows its first
// transcript the write-back comes.
TEST_F(JabberConversationsTest, TheWriteBackWaitsForTheHeldStartAndQuittingStillSaves) {
  // Loads, runs the given step and waits for twice the save interval, long enough for a write to
  // come if nothing held it. Its spy lives only as long as the call, so it counts the writes of
  // this stretch alone.
  const auto heldFor = [this](const std::function<void()> &meanwhile) {
    QSignalSpy written(preferences.preferences.get(), &Preferences::changed);
    connectAccount();
    meanwhile();
    QTest::qWait(int(2 * HistorySaveTiming{}.interval.count()));
    EXPECT_EQ(historyWrites(written), 0);
  };
  const int loaded = 2 * int(JabberHistoryEncoder::sliceMessages) + 5;
  store({{annJid, conversationWith(annJid, loaded, "2024-05-01T10:00:00Z")}}, key());
  // The hour is far longer than the test, so the hold ends only through end(). It is shared by the
  // whole process and stays in force across the two conversations objects used here.
  StartupHold::shared().begin(std::chrono::hours(1));
  heldFor([this, loaded] {
    conversations->updateConversation(
        annJid,
        [loaded](JabberConversation &conversation) {
          conversation.messages.append(numberedMessage(loaded + 1, false));
        },
        JabberConversations::MessagesTouched::appended);
    conversations->publishChats();
  });
  const JabberConversationTable handled = conversations->conversations();
  conversations.reset(); // as quitting does
  // The hold delays only the timed write-back. Destroying the object saves regardless, including
  // the message added meanwhile.
  EXPECT_EQ(stored(), handled);

  conversations = make();
  // A spy of its own, made outside the helper, because the awaited write comes after the helper
  // has returned.
  QSignalSpy written(preferences.preferences.get(), &Preferences::changed);
  heldFor([] {});
  StartupHold::shared().end();
  ASSERT_TRUE(testsupport::waitUntil([&] { return historyWrites(written) > 0; }));
  EXPECT_EQ(stored(), handled);
  EXPECT_EQ(stored()->value(annJid).messages.size(), loaded + 1);
}

// A connection that stops before the new account's history was read publishes: that must not
// cover the stored history with an empty table, nor write the old account's under the new key.
TEST_F(JabberConversationsTest, AHistoryThatWasNotLoadedIsNeverSaved) {
  const JabberConversationTable first{
      {annJid, conversationWith(annJid, 2, "2024-05-01T10:00:00Z")}};
  store(first, key());
  connectAccount();
  endTurn();

  const QString otherKey = QStringLiteral("jabber-conversations-v1:other@example.net");
  const JabberConversationTable other{
      {bobJid, conversationWith(bobJid, 1, "2024-05-01T10:00:00Z")}};
  store(other, otherKey);
  // Compared as raw bytes further down, so even a rewrite that decodes to an equal table but
  // differs in its bytes would be noticed.
  const QByteArray otherBytes = preferences->bytesValue(otherKey);

  // The address changes but loadConversations() is not called, so the table in memory does not
  // stand for what is stored under the new key.
  conversations->clear();
  conversations->setAccountAddress(QStringLiteral("other@example.net"));
  conversations->publishChats(); // the stop of a connection that failed its checks
  conversations->openChat(annJid);
  // The id comes from the conversations, since the fixture's own chatID() still names the first
  // account. Saving a draft normally writes at once, so this is the most direct attempt to reach
  // the new key.
  conversations->saveDraft(QStringLiteral("draft"), conversations->chatID(annJid));
  endTurn();
  EXPECT_EQ(preferences->bytesValue(otherKey), otherBytes);
  // The fixture's account was not changed, so this reads the first account's key: clearing the
  // table in memory must not have emptied what is stored there.
  EXPECT_EQ(stored(), first);

  conversations->setAccountAddress(std::nullopt);
  // Without an account its part of the id is empty, which leaves two colons in a row.
  EXPECT_EQ(conversations->chatID(annJid), QStringLiteral("jabber::ann@example.com"));
  EXPECT_EQ(conversations->openChat(annJid), std::nullopt);
}

// Names the environment variable that hands the parent's preferences path to the child.
constexpr auto quitChildVariable = "QUORVEX_JABBER_QUIT_PREFERENCES";

// The child's part: a message arrives and the application quits in the same event-loop turn;
// the process then ends without running any destructor, so only what quitting saved reaches
// the disk.
[[noreturn]] void quitInTheTurnOfAMessage(const QString &path) {
  // Neither object is ever deleted. The destructor of the conversations saves what is due, and
  // running it would hide whether quitting does.
  auto *preferences = new Preferences(path);
  auto *conversations = new JabberConversations(*preferences);
  // The work waits for exec() to start: quit() has no effect before the event loop runs.
  QTimer::singleShot(0, [conversations] {
    conversations->setAccountAddress(QStringLiteral("me@example.com"));
    conversations->loadConversations();
    QCoreApplication::processEvents(); // the load's own save is done
    conversations->updateConversation(annJid, [](JabberConversation &conversation) {
      conversation.messages.append(numberedMessage(1, false));
    });
    conversations->publishChatsLater(); // as a received message is, after the quit
    QCoreApplication::quit();
  });
  QCoreApplication::exec();
  std::_Exit(0);
}

TEST(JabberConversationsAtQuit, AMessageHandledJustBeforeQuittingIsThereAfterARestart) {
  // The same test runs in both processes. The child is told by this variable and never returns
  // from the call, so the lines below belong to the parent.
  if (qEnvironmentVariableIsSet("QUORVEX_TEST_CHILD"))
    quitInTheTurnOfAMessage(qEnvironmentVariable(quitChildVariable));

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("prefs.conf"));
  // Waits for the child to end without an error, so the parent opens the file only when nothing
  // else is writing it.
  ASSERT_TRUE(testsupport::exitsCleanlyInChild(QStringLiteral("JabberConversationsAtQuit.*"),
                                               {{quitChildVariable, path}}));

  // New preferences on the same path share no memory with the child, so the message can come only
  // from the file.
  Preferences restarted(path);
  JabberConversations conversations(restarted);
  conversations.setAccountAddress(QStringLiteral("me@example.com"));
  conversations.loadConversations();
  ASSERT_EQ(conversations.chats().size(), 1);
  ASSERT_EQ(conversations.chats()[0].messages.size(), 1);
  EXPECT_EQ(conversations.chats()[0].messages[0].text, QStringLiteral("message 1"));
}

} // namespace
