/*
 * Checks how TDLib user objects turn into the names, avatars, roster entries and presence a
 * TelegramSession holds. A test builds a JSON object, hands it to session.users(), then reads the
 * outcome from session.state() or from the published chats, contacts and messages. Requests meant
 * for TDLib are recorded in a list and never answered, so a test can also assert that nothing was
 * asked for. Republishing of messages is queued on the session, so tests that look at it have to
 * deliver the posted events themselves first.
 */
#include "telegram/TelegramUsers.h"
#include "TelegramCaseName.h"
#include "support/telegram/TdlibSchema.h"
#include "support/telegram/TdlibTestObjects.h"
#include "telegram/TelegramHistory.h"
#include "telegram/TelegramSession.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace telegramuserstest {

constexpr qint64 ada = 501;
constexpr qint64 bob = 502;
// The same number as ada's user id, but as text: chats are keyed by strings and users by integers,
// so the link between the two still has to be put into privateChatUsers where presence needs it.
const QString adaChat = QStringLiteral("501");
const QString groupChat = QStringLiteral("-1009");

// One call of the session's send callback, kept in the order the calls were made.
struct SentRequest {
  QString type;
  QJsonObject fields;
};

// Each status type carries its own member, so the type picks the branch. A type other than online
// and offline gets by_my_privacy_settings, which suits userStatusRecently; a status with different
// members needs a branch of its own.
QJsonObject status(const QString &type) {
  if (type == "userStatusOnline")
    return schemaChecked({{"@type", type}, {"expires", 1800000000}});
  if (type == "userStatusOffline")
    return schemaChecked({{"@type", type}, {"was_online", 1700000000}});
  return schemaChecked({{"@type", type}, {"by_my_privacy_settings", false}});
}

// The path and the completed flag are independent here, so a test can describe a finished download
// whose path does not exist. The flag alone sets the byte counts: 900 of 900 when completed,
// otherwise 0.
QJsonObject file(qint64 id, const QString &path, bool completed) {
  return schemaChecked({{"@type", "file"},
                        {"id", id},
                        {"size", 900},
                        {"expected_size", 900},
                        {"local", QJsonObject{{"@type", "localFile"},
                                              {"path", path},
                                              {"can_be_downloaded", true},
                                              {"can_be_deleted", false},
                                              {"is_downloading_active", false},
                                              {"is_downloading_completed", completed},
                                              {"download_offset", 0},
                                              {"downloaded_prefix_size", completed ? 900 : 0},
                                              {"downloaded_size", completed ? 900 : 0}}}});
}

// The big file takes the small file's id plus one, so small 41 gives big 42, and a request for the
// wrong size would show up by its id. A small file without an id reads as 0 and gives big 1.
QJsonObject profilePhoto(const QJsonObject &small) {
  return schemaChecked({{"@type", "profilePhoto"},
                        {"id", "7001"},
                        {"small", small},
                        {"big", file(small.value("id").toInteger() + 1, "", false)},
                        {"has_animation", false},
                        {"is_personal", false}});
}

// A TDLib "user" with the members users are built from; `extra` adds or replaces members.
QJsonObject user(qint64 id, const QString &first, const QString &last,
                 const QJsonObject &extra = {}) {
  QJsonObject object{{"@type", "user"},     {"id", id},
                     {"first_name", first}, {"last_name", last},
                     {"phone_number", ""},  {"status", status("userStatusRecently")},
                     {"is_contact", false}};
  // insert() replaces a member that is already there, so extra wins over the defaults above. The
  // merge has to come before schemaChecked, which then sees the final object.
  for (auto member = extra.begin(); member != extra.end(); ++member)
    object.insert(member.key(), member.value());
  return schemaChecked(object);
}

// Placeholder texts derive from the id, so 501 is named "c501". Equal arguments give equal
// entries, which lets a test compare a whole roster with ==.
ContactChoice contact(qint64 id, bool online = false) {
  return ContactChoice{id, QString("c%1").arg(id), {}, "C", std::nullopt, online};
}

// Fields other than the id and the subtitle keep their defaults.
Chat chat(const QString &id, const QString &subtitle) {
  Chat result;
  result.id = id;
  result.subtitle = subtitle;
  return result;
}

class TelegramUsersTest : public testing::Test {
protected:
  // The callback only records. TDLib's side of a conversation has to be played by calling the
  // handlers directly.
  TelegramUsersTest()
      : session([this](const QString &type, const QJsonObject &fields) {
          sent.append({type, fields});
        }) {}

  TelegramSessionState &state() { return session.state(); }
  // Returns a copy, and a default User when the id is unknown. A test that must tell the two apart
  // checks telegramUsers.contains() first.
  User stored(qint64 id) { return state().telegramUsers.value(id); }

  // Declared before session so that it is built first and destroyed last; the session's callback
  // appends to it.
  QList<SentRequest> sent;
  TelegramSession session;
};

// members holds just the name members of the object. A key left out is absent from the JSON, which
// is a different input from an empty string.
struct NameCase {
  const char *name;
  QJsonObject members;
  QString expectedName;
  QString expectedInitials;
};

// GoogleTest picks this overload up by argument-dependent lookup and prints the case name in
// failures instead of the raw bytes of the struct.
void PrintTo(const NameCase &c, std::ostream *out) {
  *out << c.name;
}

// WithParamInterface is used rather than TestWithParam because the fixture already derives from
// testing::Test, and TestWithParam would add a second Test base.
class TelegramUserNames : public TelegramUsersTest, public testing::WithParamInterface<NameCase> {};

TEST_P(TelegramUserNames, BuildsTheSenderFromTheNames) {
  const NameCase &c = GetParam();
  QJsonObject object = user(ada, "", "");
  // Both names are taken out again so that a case without them really tests missing members. The
  // edited object is not passed through schemaChecked again, which is what allows the number 5 as
  // a first name.
  object.remove("first_name");
  object.remove("last_name");
  for (auto member = c.members.begin(); member != c.members.end(); ++member)
    object.insert(member.key(), member.value());
  session.users().storeUser(object);

  ASSERT_TRUE(state().telegramUsers.contains(ada));
  const User result = stored(ada);
  EXPECT_EQ(result.name, c.expectedName);
  EXPECT_EQ(result.initials, c.expectedInitials);
  EXPECT_EQ(result.color, TelegramUsers::userColour());
  EXPECT_FALSE(result.id.isNull());
  EXPECT_EQ(result.avatarPath, std::nullopt);
}

// The two names are joined by a space only when both have text, and the fallback "Telegram user"
// supplies its own initials. The leading space case shows that the name is stored untrimmed while
// its initial skips the space.
INSTANTIATE_TEST_SUITE_P(
    Names, TelegramUserNames,
    testing::Values(
        NameCase{"FirstAndLast",
                 {{"first_name", "Ada"}, {"last_name", "Lovelace"}},
                 "Ada Lovelace",
                 "AL"},
        NameCase{"BothEmpty", {{"first_name", ""}, {"last_name", ""}}, "Telegram user", "TU"},
        NameCase{"BothMissing", {}, "Telegram user", "TU"},
        NameCase{"FirstOnly", {{"first_name", "Ada"}}, "Ada", "A"},
        NameCase{"LeadingSpaceKept", {{"first_name", " Ada"}, {"last_name", ""}}, " Ada", "A"},
        NameCase{"LastOnly", {{"first_name", ""}, {"last_name", "Lovelace"}}, "Lovelace", "L"},
        NameCase{
            "NonTextCountsAsEmpty", {{"first_name", 5}, {"last_name", "Byron"}}, "Byron", "B"}),
    conversiontest::CaseName());

TEST_F(TelegramUsersTest, IgnoresAUserWithoutANumericID) {
  // Ada starts as a contact and the objects below say is_contact false. If one of them were
  // matched to her she would drop out of the set, so the later check shows that the id is refused
  // before the contact flag is applied.
  state().contactUserIDs.insert(ada);
  for (const QJsonValue &id : {QJsonValue(), QJsonValue("501"), QJsonValue(1.5)}) {
    QJsonObject object = user(ada, "Ada", "", {{"is_contact", false}});
    object.remove("id");
    if (!id.isUndefined())
      object.insert("id", id);
    session.users().storeUser(object);
  }
  EXPECT_TRUE(state().telegramUsers.isEmpty());
  EXPECT_TRUE(state().contactUserIDs.contains(ada));
  EXPECT_TRUE(sent.isEmpty());
}

TEST_F(TelegramUsersTest, StoringAgainReplacesTheEntryWithAFreshIdentity) {
  session.users().storeUser(user(ada, "Ada", ""));
  const User first = stored(ada);
  // The second store goes through the update handler, which takes the user from the "user" member.
  // The entry is replaced under the same key, so the count stays 1, but its User gets a new id.
  session.users().handleUpdateUser(
      schemaChecked({{"@type", "updateUser"}, {"user", user(ada, "Ada", "L")}}));
  const User second = stored(ada);
  EXPECT_NE(first.id, second.id);
  EXPECT_EQ(second.name, "Ada L");
  EXPECT_EQ(state().telegramUsers.size(), 1);
}

// The flag has three outcomes: true adds the user to the contact set, false removes the user from
// the set and the roster, and a missing flag leaves both as they were.
TEST_F(TelegramUsersTest, ContactFlagKeepsTheContactSetAndRosterInStep) {
  session.setContacts({contact(bob), contact(ada), contact(600)});

  session.users().storeUser(user(ada, "Ada", "", {{"is_contact", true}}));
  EXPECT_TRUE(state().contactUserIDs.contains(ada));

  QJsonObject withoutFlag = user(ada, "Ada", "");
  withoutFlag.remove("is_contact");
  session.users().storeUser(withoutFlag);
  EXPECT_TRUE(state().contactUserIDs.contains(ada));
  EXPECT_EQ(session.contacts().size(), 3);

  session.users().storeUser(user(ada, "Ada", "", {{"is_contact", false}}));
  EXPECT_FALSE(state().contactUserIDs.contains(ada));
  // The other entries keep their content and relative order, including 600, for which no user was
  // ever stored.
  EXPECT_EQ(session.contacts(), (QList<ContactChoice>{contact(bob), contact(600)}));
}

TEST_F(TelegramUsersTest, ContactsArePublishedToTheRoster) {
  session.users().storeUser(user(ada, "Ada", "", {{"is_contact", true}}));
  session.users().storeUser(user(bob, "Bob", "", {{"is_contact", false}}));
  QList<qint64> published;
  for (const ContactChoice &entry : session.contacts())
    published.append(entry.id);
  EXPECT_EQ(published, QList<qint64>{ada});
}

TEST_F(TelegramUsersTest, OnlyAStatusUpdateTakesAUserOffline) {
  // The roster reorders as users are stored: find the entries by user id.
  const auto online = [&](qint64 id) {
    for (const ContactChoice &entry : session.contacts())
      if (entry.id == id)
        return entry.isOnline;
    ADD_FAILURE() << "no roster entry for " << id;
    return false;
  };
  // Presence finds the chat to relabel through this map, so the link has to exist before the user
  // is stored.
  state().privateChatUsers.insert(adaChat, ada);
  session.setChats({chat(groupChat, "Group"), chat(adaChat, "Typing…")});
  session.setContacts({contact(bob), contact(ada)});

  session.users().storeUser(
      user(ada, "Ada", "", {{"is_contact", true}, {"status", status("userStatusOnline")}}));
  EXPECT_TRUE(state().onlineUsers.contains(ada));
  EXPECT_EQ(session.chats()[1].subtitle, "Online");
  EXPECT_TRUE(online(ada));
  EXPECT_EQ(TelegramUsers::presenceSubtitle(state(), adaChat, "Private conversation"), "Online");

  // An offline or recent status inside a user object leaves the user online; only online is taken
  // from there.
  for (const char *other : {"userStatusOffline", "userStatusRecently"}) {
    session.users().storeUser(
        user(ada, "Ada", "", {{"is_contact", true}, {"status", status(other)}}));
    EXPECT_TRUE(state().onlineUsers.contains(ada)) << other;
  }

  // The same offline status sent as its own update does take effect, and it reaches the set, the
  // chat subtitle and the roster entry together. Bob and the group chat must not change.
  session.users().handleUpdateUserStatus(schemaChecked(
      {{"@type", "updateUserStatus"}, {"user_id", ada}, {"status", status("userStatusOffline")}}));
  EXPECT_FALSE(state().onlineUsers.contains(ada));
  EXPECT_EQ(session.chats()[0].subtitle, "Group");
  EXPECT_EQ(session.chats()[1].subtitle, "Private conversation");
  EXPECT_FALSE(online(ada));
  EXPECT_FALSE(online(bob));
  EXPECT_EQ(TelegramUsers::presenceSubtitle(state(), adaChat, "Private conversation"),
            "Private conversation");

  session.users().handleUpdateUserStatus(schemaChecked(
      {{"@type", "updateUserStatus"}, {"user_id", ada}, {"status", status("userStatusOnline")}}));
  EXPECT_TRUE(state().onlineUsers.contains(ada));
  EXPECT_EQ(session.chats()[1].subtitle, "Online");
}

TEST_F(TelegramUsersTest, StatusUpdateWithoutAStatusTypeCountsAsOffline) {
  state().onlineUsers.insert(ada);
  // These objects are passed without schemaChecked because they are incomplete on purpose. The
  // missing status removes ada, and the text "502" as a user id must not add anybody.
  session.users().handleUpdateUserStatus({{"@type", "updateUserStatus"}, {"user_id", ada}});
  EXPECT_FALSE(state().onlineUsers.contains(ada));
  session.users().handleUpdateUserStatus({{"@type", "updateUserStatus"}, {"user_id", "502"}});
  EXPECT_TRUE(state().onlineUsers.isEmpty());
}

TEST_F(TelegramUsersTest, APictureOnDiskIsUsedAtOnce) {
  QTemporaryDir folder;
  const QString path = folder.filePath("ada.jpg");
  // The file has to exist, since the avatar is taken from the path only if the picture is really
  // on disk. The content does not matter.
  QFile picture(path);
  ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
  picture.write("jpeg");
  picture.close();

  session.users().storeUser(
      user(ada, "Ada", "", {{"profile_photo", profilePhoto(file(41, path, true))}}));
  EXPECT_EQ(stored(ada).avatarPath, path);
  EXPECT_TRUE(sent.isEmpty());
  // Owners are recorded for pictures still awaited, so a picture that is already there leaves the
  // map empty.
  EXPECT_TRUE(state().userAvatarOwners.isEmpty());

  // A picture still downloading leaves the earlier one shown; a user object without a profile
  // photo says the user removed theirs.
  session.users().storeUser(
      user(ada, "Ada", "", {{"profile_photo", profilePhoto(file(43, "", false))}}));
  EXPECT_EQ(stored(ada).avatarPath, path);
  session.users().storeUser(user(ada, "Ada", ""));
  EXPECT_EQ(stored(ada).avatarPath, std::nullopt);
}

TEST_F(TelegramUsersTest, APictureNotOnDiskIsDownloadedEachTimeTheUserIsStored) {
  // Marked as completed, yet the path does not exist, so it is treated as not downloaded.
  const QJsonObject photo = profilePhoto(file(42, "/nonexistent/ada.jpg", true));
  session.users().storeUser(user(ada, "Ada", "", {{"profile_photo", photo}}));
  session.users().storeUser(user(ada, "Ada", "", {{"profile_photo", photo}}));

  EXPECT_EQ(stored(ada).avatarPath, std::nullopt);
  // Two stores send two requests, but ada is listed as an owner of file 42 just once.
  EXPECT_EQ(state().userAvatarOwners.owners(42), QList<qint64>{ada});
  ASSERT_EQ(sent.size(), 2);
  for (const SentRequest &request : sent) {
    EXPECT_EQ(request.type, "downloadFile");
    EXPECT_EQ(request.fields.value("file_id").toInteger(), 42);
    EXPECT_TRUE(fitsTdlib(request.type, request.fields));
  }
}

TEST_F(TelegramUsersTest, PrepareUserAvatarNeedsASmallFileWithAnID) {
  QJsonObject small = file(44, "", false);
  small.remove("id");
  // In turn: no photo at all, a photo without a small file, and a small file without an id. None
  // of them gives a file to ask for, so no request and no owner may result.
  const std::optional<QJsonObject> photos[] = {std::nullopt, QJsonObject{{"@type", "profilePhoto"}},
                                               profilePhoto(small)};
  for (const auto &photo : photos)
    EXPECT_EQ(session.users().prepareUserAvatar(photo, ada), std::nullopt);
  EXPECT_TRUE(sent.isEmpty());
  EXPECT_TRUE(state().userAvatarOwners.isEmpty());
}

TEST_F(TelegramUsersTest, StoredUsersRenameShownMessagesOnceOnTheNextTurn) {
  state().rawMessagesByChat.insert(adaChat, {incomingTextMessage(1, ada, adaChat)});
  state().rawMessagesByChat.insert(
      groupChat, {incomingTextMessage(2, bob, groupChat), incomingTextMessage(3, ada, groupChat)});
  // Stored messages are published as they arrive.
  session.history().publishMessages(adaChat);
  session.history().publishMessages(groupChat);
  // The spy is attached after the first publication, so its count covers only what storing users
  // causes.
  QSignalSpy published(&session, &TelegramSession::messagesByChatChanged);

  session.users().storeUser(user(ada, "Ada", ""));
  session.users().storeUser(user(bob, "Bob", ""));
  session.users().storeUser(user(ada, "Ada", "Lovelace"));
  EXPECT_EQ(published.count(), 0);

  // Delivers the queued calls for this session without running an event loop.
  QCoreApplication::sendPostedEvents(&session, QEvent::MetaCall);
  // Three stores give two signals, one for each chat: repeated work for a chat is merged, although
  // ada was stored twice and the group shows both users.
  EXPECT_EQ(published.count(), 2);
  const auto messages = session.messagesByChat();
  ASSERT_EQ(messages.value(adaChat).size(), 1);
  // Compares the whole User, so the message has to carry the latest stored entry and not the one
  // ada's first store made.
  EXPECT_EQ(messages.value(adaChat)[0].sender, stored(ada));
  ASSERT_EQ(messages.value(groupChat).size(), 2);
  EXPECT_EQ(messages.value(groupChat)[0].sender.name, "Bob");
  EXPECT_EQ(messages.value(groupChat)[1].sender.name, "Ada Lovelace");

  // Only the chat that shows Bob is published again.
  session.users().storeUser(user(bob, "Robert", ""));
  QCoreApplication::sendPostedEvents(&session, QEvent::MetaCall);
  EXPECT_EQ(published.count(), 3);
  EXPECT_EQ(session.messagesByChat().value(groupChat)[0].sender.name, "Robert");
}

// A chat shows a user not only as a sender: as the author its replies quote, and as the
// signed-in user its own messages show.
TEST_F(TelegramUsersTest, StoredUsersRepublishTheChatsQuotingThemOrShowingOwnMessages) {
  constexpr qint64 me = 503;
  const QString quoteChat = QStringLiteral("-1010");
  const QString ownChat = QStringLiteral("-1011");
  QJsonObject reply = incomingTextMessage(4, bob, quoteChat);
  reply.insert("reply_to", QJsonObject{{"@type", "messageReplyToMessage"},
                                       {"chat_id", adaChat.toLongLong()},
                                       {"message_id", 1}});
  // The quoted message is found under the id of the replying chat, a colon and the id of the
  // replying message, here "-1010:4". Its sender is ada, while the reply itself comes from bob.
  state().replyTargets.insert(quoteChat + ":4", incomingTextMessage(1, ada, adaChat));
  QJsonObject own = incomingTextMessage(5, me, ownChat);
  own.insert("is_outgoing", true);
  state().rawMessagesByChat.insert(quoteChat, {reply});
  state().rawMessagesByChat.insert(ownChat, {own});
  // The control: this chat shows only bob, so neither store below may publish it. That is why the
  // count goes to 1 and then to 2.
  state().rawMessagesByChat.insert(groupChat, {incomingTextMessage(2, bob, groupChat)});
  state().currentUserID = me;
  for (const QString &chatID : {quoteChat, ownChat, groupChat})
    session.history().publishMessages(chatID);
  QSignalSpy published(&session, &TelegramSession::messagesByChatChanged);

  session.users().storeUser(user(ada, "Ada", "Lovelace"));
  QCoreApplication::sendPostedEvents(&session, QEvent::MetaCall);
  ASSERT_EQ(published.count(), 1);
  // Has to be an ASSERT, because the next line dereferences the optional reply.
  ASSERT_TRUE(session.messagesByChat().value(quoteChat)[0].reply);
  EXPECT_EQ(session.messagesByChat().value(quoteChat)[0].reply->author, "Ada Lovelace");

  session.users().storeUser(user(me, "Grace", "Hopper"));
  QCoreApplication::sendPostedEvents(&session, QEvent::MetaCall);
  EXPECT_EQ(published.count(), 2);
  EXPECT_EQ(session.messagesByChat().value(ownChat)[0].sender.initials, stored(me).initials);
}

TEST_F(TelegramUsersTest, AQueuedRepublicationOutlivesNoSession) {
  auto doomed = std::make_unique<TelegramSession>([](const QString &, const QJsonObject &) {});
  doomed->state().rawMessagesByChat.insert(adaChat, {incomingTextMessage(1, ada, adaChat)});
  doomed->users().storeUser(user(ada, "Ada", ""));
  // The session goes away while its republication is still queued. Qt drops events posted to a
  // destroyed QObject, so a call bound to the session as its receiver goes with it.
  doomed.reset();
  // A null receiver delivers the pending calls of all objects, so one that outlived the session
  // would run here. Getting past this line is the whole check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  SUCCEED();
}

// Through the session a stored contact reaches the roster, and one that is no longer a contact
// leaves it.
TEST_F(TelegramUsersTest, AStoredContactReachesTheRosterThroughTheSession) {
  session.users().storeUser(user(ada, "Ada", "Lovelace", {{"is_contact", true}}));
  ASSERT_EQ(session.contacts().size(), 1);
  EXPECT_EQ(session.contacts()[0].id, ada);
  // The roster name is built from the stored user's two names.
  EXPECT_EQ(session.contacts()[0].name, "Ada Lovelace");

  session.users().storeUser(user(ada, "Ada", "Lovelace", {{"is_contact", false}}));
  EXPECT_TRUE(session.contacts().isEmpty());
}

} // namespace telegramuserstest
