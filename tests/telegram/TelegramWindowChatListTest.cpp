/*
 * Checks the chat list of a TelegramSession: the texts it shows, how it pages through TDLib's
 * lists, and how chat objects and updates change the stored chats. Tests write TDLib's JSON as
 * text, pass it to the handlers of session.chatList(), and compare the session's chats, its state
 * maps and the requests it tried to send. Nothing answers those requests, so a test plays TDLib by
 * calling the reply handler with the "@extra" object the request carried. Several tests depend on
 * call order, since orders, timestamps and mutes are also kept for chats that are not stored yet.
 */
#include "SendRequestCases.h"
#include "TelegramCaseName.h"
#include "support/telegram/TdlibRequestShape.h"
#include "telegram/TelegramChatList.h"
#include "telegram/TelegramChatTexts.h"
#include "telegram/TelegramMessageText.h"
#include "telegram/TelegramSession.h"
#include "telegram/TelegramSessionHelpers.h"
#include "telegram/TelegramUsers.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using ChatListRequest = sendcases::Request;

// A plain struct and not a GoogleTest fixture, so one test can create a second, untouched session.
// The callback holds this, so an instance has to stay where it was built.
struct ChatListFixture {
  // Has to come before session: it is then built first and destroyed last, and the callback writes
  // to it.
  QList<ChatListRequest> sent;
  TelegramSession session{[this](const QString &type, const QJsonObject &fields) {
    sent << ChatListRequest{type, fields};
  }};

  // Returns null for an unknown id. Look the chat up again after an update instead of keeping the
  // pointer, because a change to the list can move its elements.
  const Chat *chat(const QString &id) const {
    for (const Chat &candidate : session.chats()) {
      if (candidate.id == id)
        return &candidate;
    }
    return nullptr;
  }
  QStringList order() const {
    QStringList ids;
    for (const Chat &candidate : session.chats())
      ids << candidate.id;
    return ids;
  }
};

QJsonObject chatListJson(const QString &text) {
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
  // EXPECT, not ASSERT, since the function returns a value. Text that does not parse marks the
  // test as failed and yields an empty object.
  EXPECT_TRUE(document.isObject()) << text.toStdString();
  return document.object();
}

// A 1.8.65 chatPosition.
QString chatListPosition(const char *list, const QString &order, bool pinned = false) {
  // order is pasted in as raw JSON, so the caller chooses its type: "\"42\"" becomes text, as
  // TDLib writes 64-bit numbers, and "12" becomes a number.
  return QStringLiteral(R"({"@type":"chatPosition","list":{"@type":"%1"},"order":%2,)"
                        R"("is_pinned":%3,"source":null})")
      .arg(QLatin1String(list), order, pinned ? QStringLiteral("true") : QStringLiteral("false"));
}

// A 1.8.65 chat with the members this list reads; extra members are appended as given.
QJsonObject chatListChat(qint64 id, const QString &title, const QString &extra = {}) {
  // Title and extra are filled in by one arg() call, so a percent sign followed by a digit in
  // either is not taken for a placeholder. The comma is added only when extra has text, because a
  // trailing comma would be invalid JSON. The type is fixed to a basic group; tests that need
  // another one replace the member afterwards.
  return chatListJson(
      QStringLiteral(R"({"@type":"chat","id":%1,"title":"%2","type":{"@type":"chatTypeBasicGroup",)"
                     R"("basic_group_id":7}%3})")
          .arg(id)
          .arg(title, extra.isEmpty() ? QString() : QStringLiteral(",") + extra));
}

// ---- texts ----

struct ChatListTextCase {
  const char *name;
  // A std::function, so one table can cover the preview, the subtitle and the draft text.
  std::function<QString(const std::optional<QJsonObject> &)> function;
  const char *object; // empty: absent
  const char *expected;
};

void PrintTo(const ChatListTextCase &c, std::ostream *out) {
  *out << c.name;
}

class ChatListTexts : public testing::TestWithParam<ChatListTextCase> {};

TEST_P(ChatListTexts, ReadsTheObject) {
  const ChatListTextCase &c = GetParam();
  std::optional<QJsonObject> object;
  // Looks at the first character: for an empty string it is the terminator, and the object stays
  // absent. This keeps "no object" apart from an object without members.
  if (*c.object)
    object = chatListJson(QString::fromUtf8(c.object));
  EXPECT_EQ(c.function(object), QString::fromUtf8(c.expected));
}

// These three share one signature, optional object in and text out, which is what lets them sit in
// the same table.
const auto chatListPreview = &TelegramChatTexts::previewText;
const auto chatListSubtitle = &TelegramChatTexts::chatSubtitle;
const auto chatListDraft = &TelegramChatTexts::draftText;

// A text message previews as its own text and an animated emoji as the emoji, while other content
// gets a fixed word even when it has a caption. "Message" stands in both for a text message
// without text and for a kind with no word of its own, such as a poll. Drafts are read only from
// draftMessageContentText; other shapes give an empty text rather than a placeholder.
INSTANTIATE_TEST_SUITE_P(
    TelegramChatList, ChatListTexts,
    testing::Values(
        ChatListTextCase{"PreviewNoMessage", chatListPreview, "", "No messages yet"},
        ChatListTextCase{"PreviewNoContent", chatListPreview, R"({"@type":"message","id":1})",
                         "No messages yet"},
        ChatListTextCase{"PreviewText", chatListPreview,
                         R"({"@type":"message","content":{"@type":"messageText","text":{
                           "@type":"formattedText","text":"hi there","entities":[]}}})",
                         "hi there"},
        ChatListTextCase{"PreviewTextWithoutText", chatListPreview,
                         R"({"content":{"@type":"messageText"}})", "Message"},
        ChatListTextCase{"PreviewDiceWithoutEmoji", chatListPreview,
                         R"({"content":{"@type":"messageDice","value":3}})", "Emoji"},
        ChatListTextCase{"PreviewAnimatedEmoji", chatListPreview,
                         R"({"content":{"@type":"messageAnimatedEmoji","emoji":"🎉"}})", "🎉"},
        ChatListTextCase{"PreviewPhotoHidesCaption", chatListPreview,
                         R"({"content":{"@type":"messagePhoto","caption":{
                           "@type":"formattedText","text":"look","entities":[]}}})",
                         "Photo"},
        ChatListTextCase{"PreviewVoiceNote", chatListPreview,
                         R"({"content":{"@type":"messageVoiceNote"}})", "Voice message"},
        ChatListTextCase{"PreviewPoll", chatListPreview, R"({"content":{"@type":"messagePoll"}})",
                         "Message"},
        ChatListTextCase{"SubtitlePrivate", chatListSubtitle,
                         R"({"@type":"chatTypePrivate","user_id":5})", "Private conversation"},
        ChatListTextCase{"SubtitleSupergroup", chatListSubtitle,
                         R"({"@type":"chatTypeSupergroup","supergroup_id":5,"is_channel":true})",
                         "Group or channel"},
        ChatListTextCase{"SubtitleSecret", chatListSubtitle, R"({"@type":"chatTypeSecret"})",
                         "Secret chat"},
        ChatListTextCase{"SubtitleMissingType", chatListSubtitle, "", "Telegram"},
        ChatListTextCase{"SubtitleUnknownType", chatListSubtitle, R"({"@type":"chatTypeOther"})",
                         "Telegram"},
        ChatListTextCase{"DraftContentText", chatListDraft,
                         R"({"@type":"draftMessage","reply_to":null,"date":1,"content":{
                           "@type":"draftMessageContentText","text":{"@type":"formattedText",
                           "text":"half a thought","entities":[]},"link_preview_options":null},
                           "effect_id":0})",
                         "half a thought"},
        ChatListTextCase{"DraftOldInputMessageShapeIsNotRead", chatListDraft,
                         R"({"@type":"draftMessage","input_message_text":{
                           "@type":"inputMessageText","text":{"@type":"formattedText",
                           "text":"old","entities":[]}}})",
                         ""},
        ChatListTextCase{"DraftOtherContent", chatListDraft,
                         R"({"@type":"draftMessage","content":{
                           "@type":"draftMessageContentVideoNote"}})",
                         ""},
        ChatListTextCase{"DraftAbsent", chatListDraft, "", ""}),
    conversiontest::CaseName());

// ---- loading the lists ----

QJsonObject chatListLoadFields(const char *list) {
  // TDLib sends "@extra" back unchanged with its answer. The list name is repeated there because
  // an answer to loadChats does not say which list it is about.
  return chatListJson(QStringLiteral(R"({"chat_list":{"@type":"%1"},"limit":100,)"
                                     R"("@extra":{"purpose":"load_chat_list","list":"%1"}})")
                          .arg(QLatin1String(list)));
}

// Just the echoed part, as the reply handler receives it next to the answer.
QJsonObject chatListLoadExtra(const char *list) {
  return chatListLoadFields(list).value(QStringLiteral("@extra")).toObject();
}

TEST(TelegramChatList, RequestChatsAsksForEachListNotInFlight) {
  ChatListFixture f;
  // Puts the main list in flight. The record is then cleared, so what follows is only what
  // requestChats adds: the archive list.
  f.session.chatList().loadChatList(QStringLiteral("chatListMain"));
  f.sent.clear();
  f.session.chatList().requestChats();
  ASSERT_EQ(f.sent.size(), 1);
  EXPECT_EQ(f.sent[0], (ChatListRequest{"loadChats", chatListLoadFields("chatListArchive")}));

  // With nothing in flight both lists are asked for, the main list first.
  ChatListFixture fresh;
  fresh.session.chatList().requestChats();
  EXPECT_EQ(fresh.sent,
            (QList<ChatListRequest>{{"loadChats", chatListLoadFields("chatListMain")},
                                    {"loadChats", chatListLoadFields("chatListArchive")}}));
}

TEST(TelegramChatList, PagesUntilTheEndOfTheListAndIgnoresAStaleAnswer) {
  ChatListFixture f;
  f.session.chatList().loadChatList(QStringLiteral("chatListMain"));
  const QJsonObject ok{{"@type", "ok"}};
  // An "ok" means there may be more, so the next page of the same list is requested at once and
  // the count goes from 1 to 2.
  f.session.chatList().handleLoadChatsReply(ok, chatListLoadExtra("chatListMain"));
  EXPECT_EQ(f.sent.size(), 2);
  EXPECT_EQ(f.sent.last(), (ChatListRequest{"loadChats", chatListLoadFields("chatListMain")}));

  // Error 404 is how TDLib reports the end of a list. It stops the paging without showing an error
  // and takes the list out of loadingChatLists.
  f.session.chatList().handleLoadChatsReply(
      chatListJson(R"({"@type":"error","code":404,"message":"Not Found"})"),
      chatListLoadExtra("chatListMain"));
  EXPECT_EQ(f.sent.size(), 2);
  EXPECT_FALSE(f.session.errorMessage());
  EXPECT_FALSE(f.session.state().loadingChatLists.contains("chatListMain"));

  // The list is no longer marked as loading, so this late "ok" must not start the paging again.
  f.session.chatList().handleLoadChatsReply(ok, chatListLoadExtra("chatListMain"));
  EXPECT_EQ(f.sent.size(), 2);
}

TEST(TelegramChatList, ShowsALoadFailureOtherThanTheEnd) {
  ChatListFixture f;
  f.session.chatList().requestChats();
  // TDLib's own message is shown when there is one. The second failure has none and gets the
  // general text instead.
  f.session.chatList().handleLoadChatsReply(
      chatListJson(R"({"@type":"error","code":500,"message":"Request aborted"})"),
      chatListLoadExtra("chatListMain"));
  EXPECT_EQ(f.session.errorMessage(), std::optional<QString>("Request aborted"));
  f.session.chatList().handleLoadChatsReply(chatListJson(R"({"@type":"error","code":400})"),
                                            chatListLoadExtra("chatListArchive"));
  EXPECT_EQ(f.session.errorMessage(),
            std::optional<QString>("Could not load Telegram chats. Use Refresh Telegram."));
  // Still the two requests from requestChats: a failed list is not retried by itself.
  EXPECT_EQ(f.sent.size(), 2);

  // Needs a session of its own, since the first one already has an error message. Code 406 is kept
  // from the user, yet the list still leaves loadingChatLists, so a later refresh can ask for it
  // again.
  ChatListFixture quiet;
  quiet.session.chatList().requestChats();
  quiet.session.chatList().handleLoadChatsReply(
      chatListJson(R"({"@type":"error","code":406,"message":"UPDATE_APP_TO_LOGIN"})"),
      chatListLoadExtra("chatListMain"));
  EXPECT_FALSE(quiet.session.errorMessage());
  EXPECT_FALSE(quiet.session.state().loadingChatLists.contains("chatListMain"));
  EXPECT_EQ(quiet.sent.size(), 2);
}

TEST(TelegramChatList, RefreshWaitsForTheSignIn) {
  ChatListFixture f;
  // Before the session has reached the ready step a refresh sends nothing, and it is not
  // remembered either: the test has to call it again after setStep. The contacts are asked for
  // last.
  f.session.chatList().refreshChatLists();
  EXPECT_TRUE(f.sent.isEmpty());
  f.session.setStep(TelegramSessionStep::ready());
  f.session.chatList().refreshChatLists();
  ASSERT_EQ(f.sent.size(), 3);
  EXPECT_EQ(f.sent[2].type, "getContacts");
}

// ---- storing chat objects ----

TEST(TelegramChatList, BuildsTheChatFromAFullObject) {
  ChatListFixture f;
  // The user has to be online before the chat is stored, so that the subtitle comes out as
  // "Online". The plain "Private conversation" goes into baseChatSubtitles.
  f.session.state().onlineUsers.insert(55);
  f.session.chatList().addOrUpdateChat(
      chatListJson(QStringLiteral(
                       R"({"@type":"chat","id":-1001234567890,"title":"ada lovelace","type":{
      "@type":"chatTypePrivate","user_id":55},"last_message":{"@type":"message","id":9,
      "date":1700000000,"content":{"@type":"messageSticker"}},"unread_count":3,
      "last_read_inbox_message_id":8,"notification_settings":{"@type":"chatNotificationSettings",
      "use_default_mute_for":false,"mute_for":60},"positions":[%1],"is_marked_as_unread":true,
      "draft_message":{"@type":"draftMessage","date":1,"content":{
      "@type":"draftMessageContentText","text":{"@type":"formattedText","text":"later",
      "entities":[]}}},"can_be_deleted_only_for_self":true})")
                       .arg(chatListPosition("chatListMain", "\"42\"", true))));
  Chat expected;
  expected.id = "-1001234567890";
  expected.lastActivityTimestamp = 1700000000;
  expected.contactUserID = 55;
  expected.canDeleteForSelf = true;
  expected.title = "ada lovelace";
  expected.subtitle = "Online";
  expected.preview = "Sticker";
  expected.timestamp = TelegramMessageText::timestampText(1700000000);
  expected.unreadCount = 3;
  expected.isMuted = true;
  expected.isPinned = true;
  expected.isMarkedUnread = true;
  expected.draftText = "later";
  expected.avatarText = TelegramSessionHelpers::initials("ada lovelace");
  // Compares the complete Chat and not single fields. The chat counts as muted because it does not
  // use the default and its own mute_for of 60 is above zero.
  EXPECT_EQ(f.session.chats(), QList<Chat>{expected});
  const TelegramSessionState &state = f.session.state();
  // The order arrives as the text "42" and is stored as a number.
  EXPECT_EQ(state.chatOrders.value(expected.id), 42);
  EXPECT_EQ(state.lastReadInbox.value(expected.id), 8);
  EXPECT_EQ(state.privateChatUsers.value(expected.id), 55);
  EXPECT_EQ(state.baseChatSubtitles.value(expected.id), "Private conversation");
  EXPECT_TRUE(state.mutedChatIDs.contains(expected.id));
}

TEST(TelegramChatList, IgnoresAnObjectWithoutTitleAndReplacesAStoredChat) {
  ChatListFixture f;
  // Counts changes, so the two refused objects are shown to leave the list alone and also to
  // announce nothing.
  QSignalSpy changed(&f.session, &TelegramSession::chatsChanged);
  f.session.chatList().addOrUpdateChat(chatListJson(R"({"@type":"chat","id":1})"));
  // The id has to be a JSON number; the text "1" is refused even though a title is present.
  f.session.chatList().addOrUpdateChat(
      chatListJson(R"({"@type":"chat","id":"1","title":"text id"})"));
  EXPECT_TRUE(f.session.chats().isEmpty());
  EXPECT_EQ(changed.count(), 0);

  f.session.chatList().addOrUpdateChat(chatListChat(1, "first"));
  // The same id again replaces the stored entry instead of adding a second one.
  f.session.chatList().addOrUpdateChat(chatListChat(1, "renamed"));
  ASSERT_EQ(f.session.chats().size(), 1);
  EXPECT_EQ(f.session.chats()[0].title, "renamed");
  EXPECT_EQ(f.session.chats()[0].subtitle, "Group");
  EXPECT_EQ(f.session.chats()[0].preview, "No messages yet");
}

// One set of positions with the flags and the main list order it should give.
struct ChatListPositionCase {
  const char *name;
  QString positions; // empty: no "positions" member
  bool archived;
  bool pinned;
  std::optional<qint64> mainOrder; // none: no chatOrders entry
};

void PrintTo(const ChatListPositionCase &c, std::ostream *out) {
  *out << c.name;
}

class ChatListPositions : public testing::TestWithParam<ChatListPositionCase> {};

TEST_P(ChatListPositions, GiveTheFlagsAndTheMainOrder) {
  const ChatListPositionCase &c = GetParam();
  ChatListFixture f;
  // With no positions the member is left out altogether and not sent as an empty array.
  f.session.chatList().addOrUpdateChat(chatListChat(
      7, "c",
      c.positions.isEmpty() ? QString() : QStringLiteral(R"("positions":[%1])").arg(c.positions)));
  ASSERT_EQ(f.session.chats().size(), 1);
  EXPECT_EQ(f.session.chats()[0].isArchived, c.archived);
  EXPECT_EQ(f.session.chats()[0].isPinned, c.pinned);
  const auto &orders = f.session.state().chatOrders;
  // value() gives 0 for a missing key, so contains() is asked first to tell "no entry" from a
  // stored 0.
  EXPECT_EQ(orders.contains("7") ? std::optional<qint64>(orders.value("7")) : std::nullopt,
            c.mainOrder);
}

// An archive position with a nonzero order makes the chat archived, and the pin flag is then the
// archive's: pinned in the main list only gives isPinned false, while the main order 3 is still
// recorded. An order of zero means the chat is not in that list. The long order has to be read
// from its text as an integer, since a double would turn 9223372036854775000 into
// 9223372036854774784.
INSTANTIATE_TEST_SUITE_P(
    TelegramChatList, ChatListPositions,
    testing::Values(
        ChatListPositionCase{"NoPositions", {}, false, false, std::nullopt},
        ChatListPositionCase{"MainAsText",
                             chatListPosition("chatListMain", "\"9223372036854775000\"", false),
                             false, false, Q_INT64_C(9223372036854775000)},
        ChatListPositionCase{"MainAsNumber", chatListPosition("chatListMain", "12", true), false,
                             true, 12},
        ChatListPositionCase{"PinnedInArchive", chatListPosition("chatListArchive", "\"5\"", true),
                             true, true, std::nullopt},
        ChatListPositionCase{"ArchivePinFlagOnly",
                             chatListPosition("chatListMain", "\"3\"", true) + "," +
                                 chatListPosition("chatListArchive", "\"5\"", false),
                             true, false, 3},
        ChatListPositionCase{"ArchiveOrderZero", chatListPosition("chatListArchive", "\"0\"", true),
                             false, false, std::nullopt}),
    conversiontest::CaseName());

TEST(TelegramChatList, AvatarIsTheFinishedFileOrADownload) {
  QTemporaryDir dir;
  const QString picture = dir.filePath("small.jpg");
  // An empty file is enough, because only its existence matters for the avatar.
  QFile file(picture);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  ChatListFixture f;
  const QString done =
      QStringLiteral(
          R"("photo":{"@type":"chatPhotoInfo","small":{"@type":"file","id":31,"local":{
      "@type":"localFile","path":"%1","is_downloading_completed":true}}})")
          .arg(picture);
  const QString pending = QStringLiteral(
      R"("photo":{"@type":"chatPhotoInfo","small":{"@type":"file","id":32,"local":{
      "@type":"localFile","path":"","is_downloading_completed":false}}})");
  f.session.chatList().addOrUpdateChat(chatListChat(1, "a", done));
  EXPECT_EQ(f.chat("1")->avatarPath, std::optional<QString>(picture));
  EXPECT_TRUE(f.sent.isEmpty());

  f.session.chatList().addOrUpdateChat(chatListChat(1, "a", pending));
  // While the new picture is pending the old one stays, and file 32 is requested with chat "1"
  // noted as the owner that waits for it.
  EXPECT_EQ(f.chat("1")->avatarPath, std::optional<QString>(picture));
  ASSERT_EQ(f.sent.size(), 1);
  EXPECT_EQ(f.sent[0].type, "downloadFile");
  EXPECT_EQ(f.session.state().chatAvatarOwners.owners(32), QList<QString>{"1"});

  // Chat 2 has no earlier picture to keep, so it shows none. The same file is requested again for
  // it, although the first request is still open.
  f.session.chatList().addOrUpdateChat(chatListChat(2, "b", pending));
  EXPECT_EQ(f.chat("2")->avatarPath, std::nullopt);
  EXPECT_EQ(f.sent.size(), 2);
}

// ---- ordering and updates ----

QJsonObject chatListPositionUpdate(qint64 chatID, const QString &position) {
  return chatListJson(QStringLiteral(R"({"@type":"updateChatPosition","chat_id":%1,"position":%2})")
                          .arg(chatID)
                          .arg(position));
}

// Gives a single member and not a whole object, meant for the extra argument of chatListChat.
QString chatListWithMessageAt(qint64 date) {
  return QStringLiteral(
             R"("last_message":{"@type":"message","id":1,"date":%1,"content":{"@type":"messagePhoto"}})")
      .arg(date);
}

TEST(TelegramChatList, SortsByMainOrderThenNewestMessageKeepingTies) {
  ChatListFixture f;
  f.session.chatList().addOrUpdateChat(chatListChat(1, "old", chatListWithMessageAt(100)));
  f.session.chatList().addOrUpdateChat(chatListChat(2, "tie a", chatListWithMessageAt(200)));
  f.session.chatList().addOrUpdateChat(chatListChat(3, "tie b", chatListWithMessageAt(200)));
  f.session.chatList().addOrUpdateChat(chatListChat(
      4, "listed",
      QStringLiteral(R"("positions":[%1])").arg(chatListPosition("chatListMain", "\"5\""))));
  // Chat 4 leads because it alone has a main order. The rest have none and go by date, 200, 200,
  // then 100, and chats 2 and 3 keep the order in which they were added.
  EXPECT_EQ(f.order(), QStringList({"4", "2", "3", "1"}));

  // Order 9 beats the 5 of chat 4, so the oldest chat moves to the top: its date no longer counts
  // against it.
  f.session.chatList().handleUpdateChatPosition(
      chatListPositionUpdate(1, chatListPosition("chatListMain", "\"9\"")));
  EXPECT_EQ(f.order(), QStringList({"1", "4", "2", "3"}));

  // Date 300 lifts chat 3 over chat 2 but not over the chats that have an order. The empty
  // positions array leaves the stored orders as they are.
  f.session.chatList().handleUpdateChatLastMessage(chatListJson(
      R"({"@type":"updateChatLastMessage","chat_id":3,"last_message":{"@type":"message",
      "id":2,"date":300,"content":{"@type":"messageDocument"}},"positions":[]})"));
  EXPECT_EQ(f.order(), QStringList({"1", "4", "3", "2"}));
  EXPECT_EQ(f.chat("3")->preview, "Document");
  EXPECT_EQ(f.chat("3")->lastActivityTimestamp, 300.0);
  EXPECT_EQ(f.chat("3")->timestamp, TelegramMessageText::timestampText(300));
}

TEST(TelegramChatList, PositionUpdatesMoveChatsBetweenMainAndArchive) {
  ChatListFixture f;
  f.session.chatList().addOrUpdateChat(
      chatListChat(1, "c",
                   QStringLiteral(R"("positions":[%1])")
                       .arg(chatListPosition("chatListArchive", "\"5\"", true))));
  ASSERT_TRUE(f.chat("1")->isArchived);

  // Order zero for the archive alone moves nothing: the chat keeps both its archive and its pin
  // flag until a main list position arrives.
  f.session.chatList().handleUpdateChatPosition(
      chatListPositionUpdate(1, chatListPosition("chatListArchive", "\"0\"")));
  EXPECT_TRUE(f.chat("1")->isArchived);
  EXPECT_TRUE(f.chat("1")->isPinned);

  // A folder is neither of the two lists, so its position is ignored: order 8 must not be stored
  // as the main order.
  f.session.chatList().handleUpdateChatPosition(chatListJson(
      R"({"@type":"updateChatPosition","chat_id":1,"position":{"@type":"chatPosition",
      "list":{"@type":"chatListFolder","chat_folder_id":2},"order":"8","is_pinned":false}})"));
  EXPECT_TRUE(f.chat("1")->isArchived);
  EXPECT_FALSE(f.session.state().chatOrders.contains("1"));

  // A nonzero main order takes the chat out of the archive, and the pin flag now comes from this
  // position, which is not pinned.
  f.session.chatList().handleUpdateChatPosition(
      chatListPositionUpdate(1, chatListPosition("chatListMain", "\"6\"")));
  EXPECT_FALSE(f.chat("1")->isArchived);
  EXPECT_FALSE(f.chat("1")->isPinned);
  EXPECT_EQ(f.session.state().chatOrders.value("1"), 6);
  // The chat was known throughout, so none of the updates had to look it up.
  EXPECT_TRUE(f.sent.isEmpty());
}

TEST(TelegramChatList, AnUpdateForAnUnknownChatAsksForItOnceAndStoresTheAnswer) {
  ChatListFixture f;
  f.session.chatList().handleUpdateChatLastMessage(chatListJson(
      R"({"@type":"updateChatLastMessage","chat_id":-100,"last_message":{"@type":"message",
      "id":2,"date":300,"content":{"@type":"messageVideo"}},"positions":[]})"));
  // A second update for the same unknown chat. The lookup is already under way, so it must not
  // send another getChat.
  f.session.chatList().handleUpdateChatPosition(
      chatListPositionUpdate(-100, chatListPosition("chatListMain", "\"4\"")));
  const QList<ChatListRequest> expected{
      {"getChat",
       chatListJson(R"({"chat_id":-100,"@extra":{"purpose":"chat_lookup","chat_id":"-100"}})")}};
  EXPECT_EQ(f.sent, expected);
  // What the updates said is kept although there is no chat to show it on yet.
  EXPECT_EQ(f.session.state().chatTimestamps.value("-100"), 300);
  EXPECT_EQ(f.session.state().chatOrders.value("-100"), 4);

  // The answer to the lookup has no positions, so the order 4 from the earlier update has to
  // survive storing it.
  f.session.chatList().addOrUpdateChat(chatListChat(-100, "found", chatListWithMessageAt(300)));
  ASSERT_NE(f.chat("-100"), nullptr);
  EXPECT_EQ(f.session.state().chatOrders.value("-100"), 4);
  // The chat is stored now, so this update applies to it directly and the request count stays at
  // 1.
  f.session.chatList().handleUpdateChatPosition(
      chatListPositionUpdate(-100, chatListPosition("chatListMain", "\"5\"")));
  EXPECT_EQ(f.sent.size(), 1);
}

TEST(TelegramChatList, InPlaceUpdatesChangeOneField) {
  ChatListFixture f;
  f.session.chatList().addOrUpdateChat(chatListChat(1, "before", QStringLiteral(R"("draft_message":{
      "@type":"draftMessage","date":1,"content":{"@type":"draftMessageContentText","text":{
      "@type":"formattedText","text":"d","entities":[]}}})")));
  f.session.chatList().handleUpdateChatTitle(
      chatListJson(R"({"@type":"updateChatTitle","chat_id":1,"title":"after"})"));
  f.session.chatList().handleUpdateChatReadInbox(chatListJson(
      R"({"@type":"updateChatReadInbox","chat_id":1,"last_read_inbox_message_id":5,"unread_count":4})"));
  f.session.chatList().handleUpdateChatIsMarkedAsUnread(chatListJson(
      R"({"@type":"updateChatIsMarkedAsUnread","chat_id":1,"is_marked_as_unread":true})"));
  // Makes sure there is a draft to lose; otherwise the empty text at the end would prove nothing.
  ASSERT_EQ(f.chat("1")->draftText, "d");
  // The update carries no draft_message, which means the draft was removed.
  f.session.chatList().handleUpdateChatDraftMessage(
      chatListJson(R"({"@type":"updateChatDraftMessage","chat_id":1,"positions":[]})"));
  // Taken after the last update, so the reference cannot be left pointing at a list element that
  // has since moved.
  const Chat &chat = *f.chat("1");
  EXPECT_EQ(chat.title, "after");
  // The title update changes the title alone; the avatar text is still the one made from "before"
  // when the chat was stored.
  EXPECT_EQ(chat.avatarText, TelegramSessionHelpers::initials("before"));
  EXPECT_EQ(chat.unreadCount, 4);
  EXPECT_TRUE(chat.isMarkedUnread);
  EXPECT_EQ(chat.draftText, "");
}

// ---- notifications ----

QJsonObject chatListNotificationUpdate(qint64 chatID, bool useDefault, qint64 muteFor) {
  return chatListJson(QStringLiteral(R"({"@type":"updateChatNotificationSettings","chat_id":%1,
      "notification_settings":{"@type":"chatNotificationSettings","use_default_mute_for":%2,
      "mute_for":%3}})")
                          .arg(chatID)
                          .arg(useDefault ? "true" : "false")
                          .arg(muteFor));
}

// The update names its scope, unlike the answer to getScopeNotificationSettings, which holds only
// the settings.
QJsonObject chatListScopeUpdate(const char *scope, qint64 muteFor) {
  return chatListJson(QStringLiteral(R"({"@type":"updateScopeNotificationSettings","scope":{
      "@type":"%1"},"notification_settings":{"@type":"scopeNotificationSettings","mute_for":%2}})")
                          .arg(QLatin1String(scope))
                          .arg(muteFor));
}

// A duration above zero mutes the chat and zero unmutes it, and the flag on the chat and the set
// in the state have to agree each time.
TEST(TelegramChatList, OwnMuteDurationMutesWhenPositive) {
  ChatListFixture f;
  f.session.chatList().addOrUpdateChat(chatListChat(1, "c"));
  f.session.chatList().handleUpdateChatNotificationSettings(
      chatListNotificationUpdate(1, false, 3600));
  EXPECT_TRUE(f.chat("1")->isMuted);
  EXPECT_TRUE(f.session.state().mutedChatIDs.contains("1"));
  f.session.chatList().handleUpdateChatNotificationSettings(
      chatListNotificationUpdate(1, false, 0));
  EXPECT_FALSE(f.chat("1")->isMuted);
  EXPECT_FALSE(f.session.state().mutedChatIDs.contains("1"));
  // Not stored yet: the set still follows.
  f.session.chatList().handleUpdateChatNotificationSettings(
      chatListNotificationUpdate(2, false, 10));
  EXPECT_TRUE(f.session.state().mutedChatIDs.contains("2"));
}

TEST(TelegramChatList, DefaultMuteFollowsTheScopeOfTheChat) {
  ChatListFixture f;
  const QString useDefault = QStringLiteral(R"("notification_settings":{
      "@type":"chatNotificationSettings","use_default_mute_for":true,"mute_for":0})");
  // The group scope is known before any chat is stored, so chat 1 comes out muted at once and no
  // request is needed.
  f.session.chatList().handleUpdateScopeNotificationSettings(
      chatListScopeUpdate("notificationSettingsScopeGroupChats", 2147483647));
  f.session.chatList().addOrUpdateChat(chatListChat(1, "group", useDefault));
  EXPECT_TRUE(f.chat("1")->isMuted);
  EXPECT_TRUE(f.sent.isEmpty());

  // A channel's scope is not known yet: asked for once, applied when it answers.
  QJsonObject channel = chatListChat(2, "channel", useDefault);
  // insert() overwrites the basic group type that chatListChat put in; is_channel is what leads to
  // the channel scope.
  channel.insert(
      "type",
      chatListJson(R"({"@type":"chatTypeSupergroup","supergroup_id":3,"is_channel":true})"));
  f.session.chatList().addOrUpdateChat(channel);
  // Stored a second time while the scope is still unknown, to show that only one request goes out.
  f.session.chatList().addOrUpdateChat(channel);
  // Until the scope is known a chat that follows it counts as not muted.
  EXPECT_FALSE(f.chat("2")->isMuted);
  // The answer holds no scope name, so the handler learns from this object which scope it is for.
  const QJsonObject extra{{"purpose", "scope_notification_settings"},
                          {"scope", "notificationSettingsScopeChannelChats"}};
  const QList<ChatListRequest> expected{
      {"getScopeNotificationSettings",
       QJsonObject{{"scope", QJsonObject{{"@type", "notificationSettingsScopeChannelChats"}}},
                   {"@extra", extra}}}};
  EXPECT_EQ(f.sent, expected);
  // The answer has to reach chats stored earlier: 600 is above zero, so chat 2 becomes muted
  // without being stored again. Chat 1 belongs to another scope and is not touched.
  f.session.chatList().handleScopeNotificationSettingsReply(
      chatListJson(R"({"@type":"scopeNotificationSettings","mute_for":600})"), extra);
  EXPECT_TRUE(f.chat("2")->isMuted);
  EXPECT_TRUE(f.session.state().mutedChatIDs.contains("2"));
  EXPECT_TRUE(f.chat("1")->isMuted);

  // Zero for the group scope unmutes chat 1 only; chat 2 follows the channel scope, which is still
  // at 600.
  f.session.chatList().handleUpdateScopeNotificationSettings(
      chatListScopeUpdate("notificationSettingsScopeGroupChats", 0));
  EXPECT_FALSE(f.chat("1")->isMuted);
  EXPECT_TRUE(f.chat("2")->isMuted);

  // The chat's own duration again: the scope no longer decides.
  f.session.chatList().handleUpdateChatNotificationSettings(
      chatListNotificationUpdate(1, false, 60));
  // The same scope value that unmuted chat 1 before. Now its own 60 seconds count, so it has to
  // stay muted.
  f.session.chatList().handleUpdateScopeNotificationSettings(
      chatListScopeUpdate("notificationSettingsScopeGroupChats", 0));
  EXPECT_TRUE(f.chat("1")->isMuted);
}

// ---- typing and presence ----

struct ChatListTypingCase {
  const char *name;
  bool privateChat;
  bool senderKnown;
  const char *action;
  const char *expected;
};

void PrintTo(const ChatListTypingCase &c, std::ostream *out) {
  *out << c.name;
}

class ChatListTyping : public testing::TestWithParam<ChatListTypingCase> {};

TEST_P(ChatListTyping, SetsTheSubtitle) {
  const ChatListTypingCase &c = GetParam();
  ChatListFixture f;
  QJsonObject chat = chatListChat(1, "c");
  if (c.privateChat)
    chat.insert("type", chatListJson(R"({"@type":"chatTypePrivate","user_id":77})"));
  f.session.chatList().addOrUpdateChat(chat);
  if (c.senderKnown) {
    // Only the name is set, since that is what the group subtitle shows.
    User user;
    user.name = "Grace";
    f.session.state().telegramUsers.insert(88, user);
  }
  f.session.chatList().handleUpdateChatAction(
      chatListJson(QStringLiteral(R"({"@type":"updateChatAction","chat_id":1,"message_thread_id":0,
      "sender_id":{"@type":"messageSenderUser","user_id":88},"action":{"@type":"%1"}})")
                       .arg(QLatin1String(c.action))));
  // A group names the sender, or says "Someone" if the user is unknown. A private chat shows just
  // "Typing…" even for a known sender.
  EXPECT_EQ(f.chat("1")->subtitle, QString::fromUtf8(c.expected));
  // Only these cases have changed the subtitle, so only they can show that a cancel brings the
  // usual one back. The cancel names no sender, so it has to work without one.
  if (QByteArray(c.action) == "chatActionTyping") {
    f.session.chatList().handleUpdateChatAction(chatListJson(
        R"({"@type":"updateChatAction","chat_id":1,"action":{"@type":"chatActionCancel"}})"));
    EXPECT_EQ(f.chat("1")->subtitle, c.privateChat ? "Private conversation" : "Group");
  }
}

// Actions other than typing leave the subtitle alone, and a cancel with nothing to cancel does the
// same.
INSTANTIATE_TEST_SUITE_P(
    TelegramChatList, ChatListTyping,
    testing::Values(ChatListTypingCase{"GroupKnownSender", false, true, "chatActionTyping",
                                       "Grace is typing\u2026"},
                    ChatListTypingCase{"GroupUnknownSender", false, false, "chatActionTyping",
                                       "Someone is typing\u2026"},
                    ChatListTypingCase{"PrivateAnySender", true, true, "chatActionTyping",
                                       "Typing\u2026"},
                    ChatListTypingCase{"RecordingChangesNothing", false, true,
                                       "chatActionRecordingVoiceNote", "Group"},
                    ChatListTypingCase{"CancelInGroup", false, false, "chatActionCancel", "Group"}),
    conversiontest::CaseName());

TEST(TelegramChatList, PresenceReplacesATypingSubtitle) {
  ChatListFixture f;
  QJsonObject chat = chatListChat(1, "c");
  chat.insert("type", chatListJson(R"({"@type":"chatTypePrivate","user_id":77})"));
  f.session.chatList().addOrUpdateChat(chat);
  f.session.chatList().handleUpdateChatAction(chatListJson(
      R"({"@type":"updateChatAction","chat_id":1,"action":{"@type":"chatActionTyping"}})"));
  // Changing the set does not touch the chats by itself; refreshPresence is the step that
  // recomputes the subtitle for user 77.
  f.session.state().onlineUsers.insert(77);
  f.session.users().refreshPresence(77);
  EXPECT_EQ(f.chat("1")->subtitle, "Online");
  f.session.chatList().handleUpdateChatAction(chatListJson(
      R"({"@type":"updateChatAction","chat_id":1,"action":{"@type":"chatActionTyping"}})"));
  // The chat shows the typing text again at this point. Going offline has to replace it with the
  // ordinary subtitle and not leave it standing.
  f.session.state().onlineUsers.remove(77);
  f.session.users().refreshPresence(77);
  EXPECT_EQ(f.chat("1")->subtitle, "Private conversation");
}

// ---- every request against TDLib 1.8.65 ----

TEST(TelegramChatList, EveryRequestFitsTdlib) {
  ChatListFixture f;
  f.session.chatList().requestChats();
  // Chat -42 is not stored, so its position update makes the list send a getChat.
  f.session.chatList().handleUpdateChatPosition(
      chatListPositionUpdate(-42, chatListPosition("chatListMain", "\"1\"")));
  const QString useDefault = QStringLiteral(R"("notification_settings":{
      "@type":"chatNotificationSettings","use_default_mute_for":true,"mute_for":0})");
  // Each type falls under a different notification scope, none of which is known yet, so each chat
  // causes one settings request.
  const char *types[] = {R"({"@type":"chatTypePrivate","user_id":1})",
                         R"({"@type":"chatTypeBasicGroup","basic_group_id":1})",
                         R"({"@type":"chatTypeSupergroup","supergroup_id":1,"is_channel":true})"};
  qint64 id = 1;
  for (const char *type : types) {
    QJsonObject chat = chatListChat(id++, "c", useDefault);
    chat.insert("type", chatListJson(QString::fromUtf8(type)));
    f.session.chatList().addOrUpdateChat(chat);
  }
  QStringList kinds;
  // as_const keeps the range loop from detaching the shared list.
  for (const ChatListRequest &request : std::as_const(f.sent)) {
    kinds << request.type;
    EXPECT_TRUE(fitsTdlib(request.type, request.fields));
  }
  // The exact list, two loads, one lookup and three scopes, also guards the loop above, which
  // would pass without checking anything if no request had been recorded.
  EXPECT_EQ(kinds, QStringList({"loadChats", "loadChats", "getChat", "getScopeNotificationSettings",
                                "getScopeNotificationSettings", "getScopeNotificationSettings"}));
}

} // namespace
