#include "telegram/TelegramHistory.h"
#include "core/NotificationService.h"
#include "core/SoundManager.h"
#include "support/FakeNotificationServer.h"
#include "support/TestSupport.h"
#include "support/telegram/TdlibRequestShape.h"
#include "telegram/TelegramSession.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <gtest/gtest.h>

using testsupport::FakeNotificationServer;
using testsupport::waitUntil;

namespace {

constexpr qint64 chat = -1001234;
const QString chatKey = QStringLiteral("-1001234");
constexpr qint64 otherUser = 77;
constexpr qint64 strangerUser = 78;

struct HistoryRequest {
  QString type;
  QJsonObject fields;
};

QJsonObject textContent(const QString &text) {
  return schemaChecked(
      {{"@type", "messageText"},
       {"text",
        QJsonObject{{"@type", "formattedText"}, {"text", text}, {"entities", QJsonArray{}}}}});
}

QJsonObject photoContent() {
  return schemaChecked(
      {{"@type", "messagePhoto"},
       {"photo", QJsonObject{{"@type", "photo"}, {"has_stickers", false}, {"sizes", QJsonArray{}}}},
       {"caption",
        QJsonObject{{"@type", "formattedText"}, {"text", ""}, {"entities", QJsonArray{}}}},
       {"show_caption_above_media", false},
       {"has_spoiler", false},
       {"is_secret", false}});
}

// A TDLib "message" as 1.8.65 writes it, with the members the history and conversion read.
QJsonObject historyMessage(qint64 id, qint64 date, const QString &text = QStringLiteral("hello"),
                           bool outgoing = false, qint64 chatID = chat) {
  return schemaChecked(
      {{"@type", "message"},
       {"id", id},
       {"sender_id", QJsonObject{{"@type", "messageSenderUser"}, {"user_id", otherUser}}},
       {"chat_id", chatID},
       {"is_outgoing", outgoing},
       {"is_pinned", false},
       {"date", date},
       {"edit_date", 0},
       {"content", textContent(text)}});
}

// The "reply_to" of a message answering message `messageID` of the same chat.
QJsonObject replyTo(qint64 messageID) {
  return schemaChecked({{"@type", "messageReplyToMessage"},
                        {"chat_id", chat},
                        {"message_id", messageID},
                        {"checklist_task_id", 0},
                        {"poll_option_id", ""},
                        {"origin_send_date", 0}});
}

QJsonObject messagesReply(const QList<QJsonObject> &page, const QJsonObject &extra) {
  QJsonArray array;
  for (const QJsonObject &object : page)
    array.append(object);
  return schemaChecked({{"@type", "messages"},
                        {"total_count", page.size()},
                        {"messages", array},
                        {"@extra", extra}});
}

QJsonObject initialExtra(qint64 from) {
  return {{"purpose", "initial_history"}, {"chat_id", chat}, {"from_message_id", from}};
}

QJsonObject olderExtra() {
  return {{"purpose", "older_history"}, {"chat_id", chat}};
}

// A session whose requests are recorded instead of reaching TDLib, with the history's sound and
// notification services of its own: sounds are recorded, notifications go to a notification
// server on the test's private bus.
struct HistoryFixture {
  QList<HistoryRequest> sent;
  TelegramSession session{[this](const QString &type, const QJsonObject &fields) {
    sent.append({type, fields});
  }};
  testsupport::TempPreferences preferences;
  QStringList played;
  SoundManager sounds{*preferences, [this](const QString &name) { played << name; }};
  // Without a notification server (started only by tests that read notifications) posting
  // goes nowhere.
  std::unique_ptr<FakeNotificationServer> server;
  NotificationService notifications;
  TelegramHistory &history{session.history()};

  // The usual sender is known, so that only the history's own requests are recorded.
  HistoryFixture() {
    session.setAlertServices(&sounds, &notifications);
    User sender;
    sender.name = QStringLiteral("Ada");
    session.state().telegramUsers.insert(otherUser, sender);
  }

  bool startNotificationServer() {
    server = std::make_unique<FakeNotificationServer>();
    return server->isRegistered();
  }

  QList<HistoryRequest> take() { return std::exchange(sent, {}); }

  QStringList requestTypes() const {
    QStringList types;
    for (const HistoryRequest &request : sent)
      types << request.type;
    return types;
  }

  QList<qint64> storedIDs(const QString &key = chatKey) const {
    QList<qint64> ids;
    for (const QJsonObject &object : session.state().rawMessagesByChat.value(key))
      ids.append(object.value("id").toInteger());
    return ids;
  }

  QStringList publishedIDs(const QString &key = chatKey) const {
    QStringList ids;
    for (const Message &published : session.messagesByChat().value(key))
      ids << published.id;
    return ids;
  }

  const Message *published(const QString &id) const {
    const auto &list = session.messagesByChat()[chatKey];
    for (const Message &candidate : list) {
      if (candidate.id == id)
        return &candidate;
    }
    return nullptr;
  }
};

QJsonObject initialRequest(qint64 from) {
  return {{"chat_id", chat}, {"from_message_id", from}, {"offset", 0},
          {"limit", 15},     {"only_local", false},     {"@extra", initialExtra(from)}};
}

QList<QJsonObject> range(qint64 newest, qint64 count, qint64 dateOffset = 1000) {
  QList<QJsonObject> page;
  for (qint64 id = newest; id > newest - count; --id)
    page.append(historyMessage(id, dateOffset + id));
  return page;
}

QList<qint64> idRange(qint64 oldest, qint64 newest) {
  QList<qint64> ids;
  for (qint64 id = oldest; id <= newest; ++id)
    ids.append(id);
  return ids;
}

} // namespace

TEST(TelegramHistory, LoadingAskForTheNewestPageOnceAndIgnoresOtherNetworks) {
  HistoryFixture f;
  f.history.loadMessages(chatKey);
  f.history.loadMessages(chatKey);
  f.history.loadMessages(QStringLiteral("jabber:alice@example.org"));
  f.history.loadMessages(QStringLiteral("irc:libera:#qt"));
  f.history.loadMessages(QStringLiteral(" 42"));
  ASSERT_EQ(f.sent.size(), 1);
  EXPECT_EQ(f.sent[0].type, "getChatHistory");
  EXPECT_EQ(f.sent[0].fields, initialRequest(0));
  EXPECT_TRUE(f.session.state().loadingInitialHistory.contains(chatKey));
}

TEST(TelegramHistory, PagesBackwardsUntilTheWindowIsFull) {
  HistoryFixture f;
  f.history.loadMessages(chatKey);
  f.take();

  // A first page of one message is followed at once by a request from that message.
  f.history.handleMessages(messagesReply({historyMessage(100, 2000)}, initialExtra(0)));
  ASSERT_EQ(f.sent.size(), 1);
  EXPECT_EQ(f.sent[0].fields, initialRequest(100));
  EXPECT_EQ(f.publishedIDs(), QStringList{"100"});
  f.take();

  // TDLib repeats the cursor message at the top of the next page.
  f.history.handleMessages(messagesReply(range(100, 10), initialExtra(100)));
  ASSERT_EQ(f.sent.size(), 1);
  EXPECT_EQ(f.sent[0].fields, initialRequest(91));
  f.take();

  f.history.handleMessages(messagesReply(range(91, 10), initialExtra(91)));
  EXPECT_TRUE(f.sent.isEmpty()) << f.requestTypes().join(", ").toStdString();
  EXPECT_EQ(f.storedIDs(), idRange(86, 100));
  EXPECT_EQ(f.publishedIDs().size(), 15);
  EXPECT_FALSE(f.session.state().loadingInitialHistory.contains(chatKey));

  // Loading again asks once more and ends with its first page.
  f.history.loadMessages(chatKey);
  EXPECT_EQ(f.take().size(), 1);
  f.history.handleMessages(messagesReply(range(100, 15), initialExtra(0)));
  EXPECT_TRUE(f.sent.isEmpty());
  EXPECT_FALSE(f.session.state().loadingInitialHistory.contains(chatKey));
}

TEST(TelegramHistory, PagingEndsWhenAPageBringsNothingOlder) {
  const struct {
    const char *name;
    QList<QJsonObject> page;
  } cases[] = {
      {"empty page", {}},
      {"only the cursor message again", {historyMessage(50, 1050)}},
  };
  for (const auto &c : cases) {
    HistoryFixture f;
    f.history.loadMessages(chatKey);
    f.history.handleMessages(
        messagesReply({historyMessage(52, 1052), historyMessage(50, 1050)}, initialExtra(0)));
    ASSERT_EQ(f.take().last().fields, initialRequest(50)) << c.name;
    f.history.handleMessages(messagesReply(c.page, initialExtra(50)));
    EXPECT_TRUE(f.sent.isEmpty()) << c.name;
    EXPECT_FALSE(f.session.state().loadingInitialHistory.contains(chatKey)) << c.name;
    EXPECT_EQ(f.storedIDs(), (QList<qint64>{50, 52})) << c.name;
  }
}

TEST(TelegramHistory, StoringMergesByIdAndKeepsOnlyTheNewestFifteen) {
  HistoryFixture f;
  f.history.handleMessages(messagesReply(range(115, 15), {}));
  ASSERT_EQ(f.storedIDs(), idRange(101, 115));

  // Older than everything stored: the window does not change.
  f.history.handleMessages(messagesReply(range(100, 5), olderExtra()));
  EXPECT_EQ(f.storedIDs(), idRange(101, 115));

  // A page object replaces the stored one with the same id; objects of other chats go to their
  // own window, objects without a chat are dropped.
  QJsonObject other = historyMessage(7, 5000, "elsewhere", false, 42);
  QJsonObject noChat = historyMessage(8, 5000);
  noChat.remove("chat_id");
  f.history.handleMessages(messagesReply({historyMessage(115, 1115, "edited"), other, noChat}, {}));
  EXPECT_EQ(f.storedIDs(), idRange(101, 115));
  ASSERT_NE(f.published("115"), nullptr);
  EXPECT_EQ(f.published("115")->text, "edited");
  EXPECT_EQ(f.publishedIDs("42"), QStringList{"7"});
  EXPECT_FALSE(f.session.state().rawMessagesByChat.contains("0"));
}

TEST(TelegramHistory, OlderHistoryIsAskedOnceAtATimeUntilExhausted) {
  HistoryFixture f;
  f.history.loadOlderMessages(chatKey, "90");
  f.history.loadOlderMessages(chatKey, "90");
  f.history.loadOlderMessages("", "90");
  f.history.loadOlderMessages(chatKey, "ninety");
  f.history.loadOlderMessages("irc:libera:#qt", "90");
  ASSERT_EQ(f.sent.size(), 1);
  EXPECT_EQ(f.sent[0].type, "getChatHistory");
  EXPECT_EQ(f.sent[0].fields, (QJsonObject{{"chat_id", chat},
                                           {"from_message_id", 90},
                                           {"offset", 0},
                                           {"limit", 15},
                                           {"only_local", false},
                                           {"@extra", olderExtra()}}));
  f.take();

  // A failed request ends the load; the next one may go.
  f.history.handleHistoryError(
      {{"@type", "error"}, {"code", 400}, {"message", "Chat not found"}, {"@extra", olderExtra()}});
  EXPECT_FALSE(f.session.state().loadingOlderHistory.contains(chatKey));
  f.history.loadOlderMessages(chatKey, "90");
  EXPECT_EQ(f.take().size(), 1);

  f.history.handleMessages(messagesReply(range(89, 3), olderExtra()));
  f.history.loadOlderMessages(chatKey, "87");
  EXPECT_EQ(f.take().size(), 1);

  // An empty page: there is nothing older, and nothing more is asked.
  f.history.handleMessages(messagesReply({}, olderExtra()));
  EXPECT_TRUE(f.session.state().exhaustedHistory.contains(chatKey));
  f.history.loadOlderMessages(chatKey, "87");
  EXPECT_TRUE(f.sent.isEmpty());
}

TEST(TelegramHistory, AnInitialHistoryErrorEndsTheLoad) {
  HistoryFixture f;
  f.history.loadMessages(chatKey);
  f.history.handleHistoryError(schemaChecked({{"@type", "error"},
                                              {"code", 400},
                                              {"message", "Chat not found"},
                                              {"@extra", QJsonObject{{"purpose", "initial_history"},
                                                                     {"chat_id", chatKey},
                                                                     {"from_message_id", 0}}}}));
  EXPECT_FALSE(f.session.state().loadingInitialHistory.contains(chatKey));
  f.take();
  f.history.loadMessages(chatKey);
  EXPECT_EQ(f.sent.size(), 1);
}

TEST(TelegramHistory, ANewMessageStartsOrJoinsTheWindow) {
  HistoryFixture f;
  QSignalSpy changed(&f.session, &TelegramSession::messagesByChatChanged);
  QJsonObject first = historyMessage(500, 3000);
  first.insert("sender_id", QJsonObject{{"@type", "messageSenderUser"}, {"user_id", strangerUser}});
  f.history.handleNewMessage(schemaChecked({{"@type", "updateNewMessage"}, {"message", first}}));
  EXPECT_EQ(f.publishedIDs(), QStringList{"500"});
  EXPECT_EQ(changed.size(), 1);
  // Its sender is not known yet: asked for.
  ASSERT_EQ(f.requestTypes(), QStringList{"getUser"});
  EXPECT_EQ(f.sent[0].fields, (QJsonObject{{"user_id", strangerUser},
                                           {"@extra", QJsonObject{{"purpose", "background"}}}}));

  f.history.handleMessage(historyMessage(500, 3000, "again"));
  f.history.handleMessage(historyMessage(499, 2999));
  EXPECT_EQ(f.storedIDs(), (QList<qint64>{499, 500}));
  EXPECT_EQ(f.published("500")->text, "again");

  // A full window drops a message older than its fifteen newest at once.
  f.history.handleMessages(messagesReply(range(600, 15, 10000), {}));
  f.history.handleMessage(historyMessage(1, 1));
  EXPECT_EQ(f.storedIDs(), idRange(586, 600));

  // Without an integer chat id there is nothing to store.
  QJsonObject textChat = historyMessage(700, 4000);
  textChat.insert("chat_id", chatKey);
  f.history.handleMessage(textChat);
  EXPECT_EQ(f.storedIDs(), idRange(586, 600));
}

TEST(TelegramHistory, ASentMessageReplacesItsPendingCopyAndSounds) {
  const struct {
    const char *name;
    QJsonObject content;
    const char *sound;
  } cases[] = {
      {"text", textContent("hi"), "Tink"},
      {"photo", photoContent(), "Ping"},
      {"no content", {}, "Ping"},
  };
  for (const auto &c : cases) {
    HistoryFixture f;
    QJsonObject pending = historyMessage(1000, 3000, "hi", true);
    pending.insert("sending_state",
                   QJsonObject{{"@type", "messageSendingStatePending"}, {"sending_id", 1}});
    f.history.handleMessage(pending);
    EXPECT_EQ(f.published("1000")->deliveryState, MessageDeliveryState::sending) << c.name;

    QJsonObject sent = historyMessage(2001, 3000, "hi", true);
    if (c.content.isEmpty())
      sent.remove("content");
    else
      sent.insert("content", c.content);
    f.history.handleMessageSendSucceeded(
        {{"@type", "updateMessageSendSucceeded"}, {"message", sent}, {"old_message_id", 1000}});
    EXPECT_EQ(f.storedIDs(), QList<qint64>{2001}) << c.name;
    EXPECT_EQ(f.played, QStringList{c.sound}) << c.name;
  }
}

TEST(TelegramHistory, AFailedSendReplacesItsPendingCopyAndShowsFailed) {
  HistoryFixture f;
  QJsonObject pending = historyMessage(1000, 3000, "hi", true);
  pending.insert("sending_state",
                 QJsonObject{{"@type", "messageSendingStatePending"}, {"sending_id", 1}});
  f.history.handleMessage(pending);

  QJsonObject failed = historyMessage(1001, 3000, "hi", true);
  const QJsonObject error{{"@type", "error"}, {"code", 400}, {"message", "CHAT_WRITE_FORBIDDEN"}};
  failed.insert("sending_state", QJsonObject{{"@type", "messageSendingStateFailed"},
                                             {"error", error},
                                             {"can_retry", false},
                                             {"need_another_sender", false},
                                             {"need_another_reply_quote", false},
                                             {"need_drop_reply", false},
                                             {"required_paid_message_star_count", 0},
                                             {"retry_after", 0.0}});
  f.history.handleMessageSendFailed(schemaChecked({{"@type", "updateMessageSendFailed"},
                                                   {"message", failed},
                                                   {"old_message_id", 1000},
                                                   {"error", error}}));
  EXPECT_EQ(f.publishedIDs(), QStringList{"1001"});
  EXPECT_EQ(f.published("1001")->deliveryState, MessageDeliveryState::failed);
  EXPECT_TRUE(f.played.isEmpty());
}

TEST(TelegramHistory, ContentAndReactionsChangeInPlace) {
  HistoryFixture f;
  f.history.handleMessages(messagesReply(range(10, 3), {}));
  QSignalSpy changed(&f.session, &TelegramSession::messagesByChatChanged);

  f.history.handleMessageContent(schemaChecked({{"@type", "updateMessageContent"},
                                                {"chat_id", chat},
                                                {"message_id", 9},
                                                {"new_content", textContent("corrected")}}));
  EXPECT_EQ(f.published("9")->text, "corrected");
  EXPECT_EQ(changed.size(), 1);

  const QJsonObject thumbsUp{{"@type", "messageReaction"},
                             {"type", QJsonObject{{"@type", "reactionTypeEmoji"}, {"emoji", "👍"}}},
                             {"total_count", 3},
                             {"is_chosen", true},
                             {"recent_sender_ids", QJsonArray{}}};
  const QJsonObject info{{"@type", "messageInteractionInfo"},
                         {"view_count", 0},
                         {"forward_count", 0},
                         {"reactions", QJsonObject{{"@type", "messageReactions"},
                                                   {"reactions", QJsonArray{thumbsUp}},
                                                   {"are_tags", false},
                                                   {"paid_reactors", QJsonArray{}},
                                                   {"can_get_added_reactions", true}}}};
  f.history.handleMessageInteractionInfo(schemaChecked({{"@type", "updateMessageInteractionInfo"},
                                                        {"chat_id", chat},
                                                        {"message_id", 9},
                                                        {"interaction_info", info}}));
  EXPECT_EQ(f.published("9")->reactions, (QList<MessageReaction>{{QStringLiteral("👍"), 3, true}}));

  // Without interaction info the message shows no reactions.
  f.history.handleMessageInteractionInfo(
      {{"@type", "updateMessageInteractionInfo"}, {"chat_id", chat}, {"message_id", 9}});
  EXPECT_TRUE(f.published("9")->reactions.isEmpty());
  EXPECT_EQ(changed.size(), 3);

  // Messages outside the window, and chats without one, change nothing and publish nothing.
  f.history.handleMessageContent(schemaChecked({{"@type", "updateMessageContent"},
                                                {"chat_id", chat},
                                                {"message_id", 3},
                                                {"new_content", textContent("old")}}));
  f.history.handleMessageContent(schemaChecked({{"@type", "updateMessageContent"},
                                                {"chat_id", 4242},
                                                {"message_id", 9},
                                                {"new_content", textContent("old")}}));
  f.history.handleMessageInteractionInfo(
      {{"@type", "updateMessageInteractionInfo"}, {"chat_id", chat}, {"message_id", 3}});
  EXPECT_EQ(changed.size(), 3);
  EXPECT_FALSE(f.session.state().rawMessagesByChat.contains("4242"));
}

TEST(TelegramHistory, DeletionsRemoveMessagesUnlessTheyLeaveOnlyTheCache) {
  HistoryFixture f;
  f.history.handleMessages(messagesReply(range(10, 5), {}));
  QSignalSpy changed(&f.session, &TelegramSession::messagesByChatChanged);

  QJsonObject update{{"@type", "updateDeleteMessages"},
                     {"chat_id", chat},
                     {"message_ids", QJsonArray{7, 9}},
                     {"is_permanent", false},
                     {"from_cache", true}};
  f.history.handleDeleteMessages(update);
  EXPECT_EQ(f.storedIDs(), idRange(6, 10));
  EXPECT_EQ(changed.size(), 0);

  update.insert("from_cache", false);
  update.insert("is_permanent", true);
  f.history.handleDeleteMessages(update);
  EXPECT_EQ(f.storedIDs(), (QList<qint64>{6, 8, 10}));
  EXPECT_EQ(f.publishedIDs(), (QStringList{"6", "8", "10"}));
  EXPECT_EQ(changed.size(), 1);
}

TEST(TelegramHistory, RepliedMessagesAreFetchedOnceAndQuoted) {
  HistoryFixture f;
  QJsonObject reply = historyMessage(20, 2000, "indeed");
  reply.insert("reply_to", replyTo(5));
  QJsonObject local = historyMessage(21, 2001, "and this");
  local.insert("reply_to", replyTo(20));
  f.history.handleMessages(messagesReply({reply, local}, {}));

  // Only the target outside the window is asked for.
  const QString replyKey = chatKey + ":20";
  ASSERT_EQ(f.requestTypes(), QStringList{"getRepliedMessage"});
  EXPECT_EQ(f.sent[0].fields, (QJsonObject{{"chat_id", chat},
                                           {"message_id", 20},
                                           {"@extra", QJsonObject{{"purpose", "reply_preview"},
                                                                  {"chat_id", chatKey},
                                                                  {"reply_key", replyKey}}}}));
  ASSERT_TRUE(f.published("20")->reply.has_value());
  EXPECT_EQ(f.published("20")->reply->text, QStringLiteral("Loading original message…"));
  EXPECT_EQ(f.published("21")->reply->text, "indeed");
  f.take();

  // Publishing again does not ask again.
  f.history.publishMessages(chatKey);
  EXPECT_TRUE(f.sent.isEmpty());

  QJsonObject target = historyMessage(5, 1000, "the original");
  target.insert(
      "@extra",
      QJsonObject{{"purpose", "reply_preview"}, {"chat_id", chatKey}, {"reply_key", replyKey}});
  EXPECT_TRUE(f.history.handleReplyPreview(target));
  EXPECT_EQ(f.published("20")->reply->text, "the original");
  EXPECT_TRUE(f.session.state().replyTargets.contains(replyKey));

  EXPECT_FALSE(f.history.handleReplyPreview(historyMessage(5, 1000)));
}

TEST(TelegramHistory, AFailedReplyFetchReadsUnavailable) {
  HistoryFixture f;
  QJsonObject reply = historyMessage(20, 2000, "indeed");
  reply.insert("reply_to", replyTo(5));
  f.history.handleNewMessage(schemaChecked({{"@type", "updateNewMessage"}, {"message", reply}}));
  QSignalSpy changed(&f.session, &TelegramSession::messagesByChatChanged);
  EXPECT_TRUE(f.history.handleReplyPreview(
      schemaChecked({{"@type", "error"},
                     {"code", 404},
                     {"message", "Message not found"},
                     {"@extra", QJsonObject{{"purpose", "reply_preview"},
                                            {"chat_id", chatKey},
                                            {"reply_key", chatKey + ":20"}}}})));
  EXPECT_EQ(changed.size(), 1);
  EXPECT_EQ(f.published("20")->reply->text, "Original message unavailable");
  f.take();
  f.history.publishMessages(chatKey);
  EXPECT_FALSE(f.requestTypes().contains("getRepliedMessage"));
}

TEST(TelegramHistory, ReadReportsNameTheIncomingMessagesOnceANewerOneArrives) {
  const auto incoming = [](const QString &id) {
    Message m;
    m.id = id;
    return m;
  };
  const auto outgoing = [](const QString &id) {
    Message m;
    m.id = id;
    m.isOutgoing = true;
    return m;
  };
  const auto viewRequest = [](const QJsonArray &ids) {
    return QJsonObject{{"chat_id", chat},
                       {"message_ids", ids},
                       {"source", QJsonValue::Null},
                       {"force_read", true},
                       {"@extra", QJsonObject{{"purpose", "background"}}}};
  };

  HistoryFixture f;
  QList<Message> window{incoming("10"), outgoing("10.5"), incoming("11"), outgoing("12x"),
                        incoming("12")};
  f.history.markMessagesRead(window, chatKey);
  ASSERT_EQ(f.sent.size(), 1);
  EXPECT_EQ(f.sent[0].type, "viewMessages");
  EXPECT_EQ(f.sent[0].fields, viewRequest({10, 11, 12}));
  EXPECT_EQ(f.session.state().lastViewedMessage.value(chatKey), 12);
  f.take();

  f.history.markMessagesRead(window, chatKey);
  EXPECT_TRUE(f.sent.isEmpty());

  window.append(incoming("13"));
  f.history.markMessagesRead(window, chatKey);
  ASSERT_EQ(f.sent.size(), 1);
  EXPECT_EQ(f.sent[0].fields, viewRequest({10, 11, 12, 13}));
  f.take();

  const struct {
    const char *name;
    QList<Message> messages;
    QString chatID;
  } silent[] = {
      {"only outgoing", {outgoing("20"), outgoing("21")}, QStringLiteral("5")},
      {"no readable id", {incoming("abc")}, QStringLiteral("5")},
      {"id zero", {incoming("0")}, QStringLiteral("5")},
      {"jabber chat", {incoming("20")}, QStringLiteral("jabber:bob@example.org")},
      {"empty", {}, QStringLiteral("5")},
  };
  for (const auto &c : silent) {
    f.history.markMessagesRead(c.messages, c.chatID);
    EXPECT_TRUE(f.sent.isEmpty()) << c.name;
  }

  // At most the last hundred messages are named.
  QList<Message> long_;
  for (int id = 1; id <= 120; ++id)
    long_.append(incoming(QString::number(id)));
  f.history.markMessagesRead(long_, QStringLiteral("6"));
  ASSERT_EQ(f.sent.size(), 1);
  const QJsonArray named = f.sent[0].fields.value("message_ids").toArray();
  EXPECT_EQ(named.size(), 100);
  EXPECT_EQ(named.first().toInteger(), 21);
}

TEST(TelegramHistory, IncomingMessagesSoundAndNotifyUnlessMutedOrOwn) {
  HistoryFixture f;
  if (!f.startNotificationServer()) {
    if (qEnvironmentVariableIsSet("QUORVEX_TEST_SANDBOX"))
      FAIL() << "the fake notification server could not own its name";
    GTEST_SKIP() << "needs a private session bus (run through scripts/test-env)";
  }
  Chat named;
  named.id = chatKey;
  named.title = QStringLiteral("Book club");
  f.session.setChats({named});
  f.session.state().mutedChatIDs.insert(QStringLiteral("300"));

  const auto newMessage = [&](const QJsonObject &object) {
    f.history.handleNewMessage(schemaChecked({{"@type", "updateNewMessage"}, {"message", object}}));
  };
  newMessage(historyMessage(1, 100, "Chapter 3 tonight?"));
  newMessage(historyMessage(2, 101, "muted", false, 300));
  newMessage(historyMessage(3, 102, "mine", true));
  newMessage(historyMessage(4, 103, "who is this", false, 400));
  QJsonObject noContent = historyMessage(5, 104);
  noContent.remove("content");
  newMessage(noContent);

  ASSERT_TRUE(waitUntil([&] { return f.server->notifyCalls.size() == 2; }));
  EXPECT_EQ(f.server->notifyCalls[0].summary, "Book club");
  EXPECT_EQ(f.server->notifyCalls[0].body, "Chapter 3 tonight?");
  EXPECT_EQ(f.server->notifyCalls[1].summary, "New Telegram message");
  EXPECT_EQ(f.server->notifyCalls[1].body, "who is this");
  EXPECT_EQ(f.played, (QStringList{"Glass", "Glass"}));
  // The muted chat's message is still stored and shown.
  EXPECT_EQ(f.publishedIDs("300"), QStringList{"2"});
}

TEST(TelegramHistory, TheSessionOffersTheHistoryOperations) {
  HistoryFixture f;
  f.session.history().loadMessages(chatKey);
  ASSERT_EQ(f.requestTypes(), QStringList{"getChatHistory"});
  f.session.history().storeMessages({historyMessage(3, 300), historyMessage(4, 400)},
                                    initialExtra(0));
  f.session.history().storeNewMessage(historyMessage(5, 500, "newest", true));
  f.session.history().updateMessageContent(textContent("changed"), 3, chat);
  EXPECT_EQ(f.publishedIDs(), (QStringList{"3", "4", "5"}));
  EXPECT_EQ(f.published("3")->text, "changed");
  ASSERT_EQ(f.requestTypes(), (QStringList{"getChatHistory", "getChatHistory"}));
  EXPECT_EQ(f.sent[1].fields, initialRequest(3));
}
