#include "core/NotificationService.h"
#include "core/SoundManager.h"
#include "support/TestSupport.h"
#include "support/telegram/ScriptedTdjson.h"
#include "support/telegram/SessionStart.h"
#include "support/telegram/TdlibRequestShape.h"
#include "support/telegram/TdlibTestObjects.h"
#include "telegram/TelegramContacts.h"
#include "telegram/TelegramDispatcher.h"
#include "telegram/TelegramMessageSender.h"
#include "telegram/TelegramSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

constexpr qint64 dispatchChat = 700;
const QString dispatchChatKey = QStringLiteral("700");
constexpr qint64 dispatchPeer = 42;
// The default sound pack's names for the failure, sent-text and sent-attachment sounds.
const QString failureSound = QStringLiteral("Basso");
const QString textSentSound = QStringLiteral("Tink");

struct DispatchRequest {
  QString type;
  QJsonObject fields;
  bool operator==(const DispatchRequest &) const = default;
};

void PrintTo(const DispatchRequest &value, std::ostream *os) {
  *os << value.type.toStdString() << ' '
      << QJsonDocument(value.fields).toJson(QJsonDocument::Compact).toStdString();
}

QJsonObject backgroundTag() {
  return {{"purpose", "background"}};
}

QJsonObject privateChatObject(qint64 id, const QString &title) {
  return schemaChecked(
      {{"@type", "chat"},
       {"id", id},
       {"type", QJsonObject{{"@type", "chatTypePrivate"}, {"user_id", dispatchPeer}}},
       {"title", title},
       {"positions", QJsonArray{}},
       {"unread_count", 0}});
}

// A session whose requests are recorded and whose sounds are heard by the test; every known
// sender is stored so that only the dispatcher's own requests are recorded.
struct DispatchFixture {
  QList<DispatchRequest> sent;
  testsupport::TempPreferences preferences;
  QStringList played;
  SoundManager sounds{*preferences, [this](const QString &name) { played << name; }};
  NotificationService notifications;
  TelegramSession session{[this](const QString &type, const QJsonObject &fields) {
    sent.append({type, fields});
  }};

  DispatchFixture() {
    session.setAlertServices(&sounds, &notifications);
    User peer;
    peer.name = QStringLiteral("Ada");
    session.state().telegramUsers.insert(dispatchPeer, peer);
  }

  void handle(const QJsonObject &object) { session.handle(object); }
  // A TDLib object written to the pinned schema.
  void handleChecked(const QJsonObject &object) { session.handle(schemaChecked(object)); }
  QList<DispatchRequest> take() { return std::exchange(sent, {}); }
  QStringList sentTypes() const {
    QStringList types;
    for (const DispatchRequest &request : sent)
      types << request.type;
    return types;
  }
};

struct ErrorCase {
  const char *name;
  QJsonObject error;
  // The text the user is shown, or none when the error stays silent.
  std::optional<QString> shown;
};

void PrintTo(const ErrorCase &value, std::ostream *os) {
  *os << value.name;
}

QJsonObject errorObject(int code, const QJsonValue &extra = QJsonValue::Undefined,
                        const QString &message = QStringLiteral("Boom")) {
  QJsonObject error{{"@type", "error"}, {"code", code}, {"message", message}};
  if (!extra.isUndefined())
    error.insert("@extra", extra);
  return error;
}

class TelegramDispatcherErrors : public testing::TestWithParam<ErrorCase> {};

} // namespace

// An error reaches the user (its text and the failure sound) only when it answers something the
// user asked for; background requests and TDLib's 406 leave the earlier text alone and stay quiet.
TEST_P(TelegramDispatcherErrors, ShowAndSoundOnlyWhatTheUserAskedFor) {
  const ErrorCase &c = GetParam();
  DispatchFixture f;
  f.session.setErrorMessage(QStringLiteral("earlier"));
  f.handleChecked(c.error);
  if (c.shown) {
    EXPECT_EQ(f.session.errorMessage(), c.shown);
    EXPECT_EQ(f.played, QStringList{failureSound});
  } else {
    EXPECT_EQ(f.session.errorMessage(), QStringLiteral("earlier"));
    EXPECT_TRUE(f.played.isEmpty());
  }
  EXPECT_EQ(f.session.step(), TelegramSession::Step::idle());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TelegramDispatcherErrors,
    testing::Values(
        ErrorCase{"RefusedSubmission", errorObject(400, {}, "PHONE_CODE_INVALID"),
                  QStringLiteral("PHONE_CODE_INVALID")},
        ErrorCase{"WithoutMessage", QJsonObject{{"@type", "error"}, {"code", 500}},
                  QStringLiteral("Telegram returned an unknown error.")},
        ErrorCase{"HistoryRequest",
                  errorObject(400, QJsonObject{{"purpose", "initial_history"},
                                               {"chat_id", dispatchChat}}),
                  QStringLiteral("Boom")},
        ErrorCase{"Code406", errorObject(406), std::nullopt},
        ErrorCase{"BackgroundDownloadOrUserOrChat", errorObject(400, backgroundTag()),
                  std::nullopt},
        ErrorCase{"Roster", errorObject(400, QJsonObject{{"purpose", "contact_roster"}}),
                  std::nullopt},
        ErrorCase{"RosterUser", errorObject(404, QJsonObject{{"purpose", "contact_roster_result"}}),
                  std::nullopt},
        ErrorCase{"CurrentUser", errorObject(400, QJsonObject{{"purpose", "current_user"}}),
                  std::nullopt},
        ErrorCase{"ChatLookup",
                  errorObject(400, QJsonObject{{"purpose", "chat_lookup"}, {"chat_id", "5"}}),
                  std::nullopt},
        ErrorCase{"ScopeSettings",
                  errorObject(400, QJsonObject{{"purpose", "scope_notification_settings"},
                                               {"scope", "notificationSettingsScopeGroupChats"}}),
                  std::nullopt}),
    [](const testing::TestParamInfo<ErrorCase> &caseInfo) {
      return std::string(caseInfo.param.name);
    });

// A forward's refusal is the forward's to report: TDLib's error answering it, or null where it
// would not forward the message, becomes forwardError, and the sign-in's errorMessage stays.
TEST(TelegramDispatcher, RefusedForwardsBecomeTheForwardError) {
  DispatchFixture f;
  f.session.messageSender().forwardMessage("5", dispatchChatKey, "800");
  const QJsonObject extra = f.take().value(0).fields.value("@extra").toObject();
  ASSERT_EQ(extra, (QJsonObject{{"purpose", TelegramMessageSender::forwardPurpose}}));

  f.handleChecked(errorObject(400, extra, "MESSAGE_ID_INVALID"));
  EXPECT_EQ(f.session.forwardError(), QStringLiteral("MESSAGE_ID_INVALID"));
  EXPECT_FALSE(f.session.errorMessage());
  EXPECT_EQ(f.played, QStringList{failureSound});

  const auto forwarded = [&](const QJsonValue &message) {
    f.session.setForwardError(std::nullopt);
    f.handle({{"@type", "messages"},
              {"total_count", 1},
              {"messages", QJsonArray{message}},
              {"@extra", extra}});
    return f.session.forwardError();
  };
  EXPECT_EQ(forwarded(QJsonValue::Null),
            QString::fromLatin1(TelegramMessageSender::forwardRefusedText));
  EXPECT_EQ(forwarded(incomingTextMessage(9, dispatchPeer, "800")), std::nullopt);
  EXPECT_FALSE(f.session.errorMessage());
}

TEST(TelegramDispatcher, ErrorsEndHistoryLoadsAndRefusedParametersMakeTelegramUnavailable) {
  DispatchFixture f;
  f.session.state().loadingInitialHistory.insert(dispatchChatKey);
  f.session.state().loadingOlderHistory.insert(dispatchChatKey);
  // Even a silent error ends the load it answers.
  f.handleChecked(errorObject(406, QJsonObject{{"purpose", "initial_history"},
                                               {"chat_id", QString::number(dispatchChat)}}));
  f.handleChecked(
      errorObject(400, QJsonObject{{"purpose", "older_history"}, {"chat_id", dispatchChat}}));
  EXPECT_TRUE(f.session.state().loadingInitialHistory.isEmpty());
  EXPECT_TRUE(f.session.state().loadingOlderHistory.isEmpty());

  f.played.clear();
  f.handleChecked(errorObject(400, "tdlib_parameters", "Valid api_id must be provided"));
  EXPECT_EQ(f.session.step(),
            TelegramSession::Step::unavailable(QStringLiteral("Valid api_id must be provided")));
  EXPECT_EQ(f.session.errorMessage(), QStringLiteral("Valid api_id must be provided"));
  EXPECT_EQ(f.played, QStringList{failureSound});
}

// Replies recognised by the tag their request carried, before their type is looked at.
TEST(TelegramDispatcher, TaggedRepliesGoToTheirRequestOnly) {
  DispatchFixture f;
  const QJsonObject mainTag{{"purpose", "load_chat_list"}, {"list", "chatListMain"}};

  // A page answer for a list that is not loading asks for nothing more.
  f.handleChecked({{"@type", "ok"}, {"@extra", mainTag}});
  EXPECT_TRUE(f.sent.isEmpty());
  // A loading list asks for its next page; TDLib's 404 ends it without a word.
  f.session.state().loadingChatLists.insert("chatListMain");
  f.handleChecked({{"@type", "ok"}, {"@extra", mainTag}});
  EXPECT_EQ(f.sentTypes(), QStringList{"loadChats"});
  f.handleChecked(errorObject(404, mainTag));
  EXPECT_EQ(f.session.errorMessage(), std::nullopt);
  EXPECT_FALSE(f.session.state().loadingChatLists.contains("chatListMain"));
  // Any other failure is shown, with its own text or the list's sentence, and never reaches
  // the general error branch (no failure sound).
  f.session.state().loadingChatLists.insert("chatListMain");
  f.handleChecked({{"@type", "error"}, {"code", 500}, {"@extra", mainTag}});
  EXPECT_EQ(f.session.errorMessage(),
            QStringLiteral("Could not load Telegram chats. Use Refresh Telegram."));
  EXPECT_TRUE(f.played.isEmpty());

  // A reply quote's answer of any type republishes the chat's messages.
  f.session.state().rawMessagesByChat.insert(
      dispatchChatKey, {incomingTextMessage(5, dispatchPeer, dispatchChatKey)});
  QSignalSpy republished(&f.session, &TelegramSession::messagesByChatChanged);
  f.handleChecked({{"@type", "ok"},
                   {"@extra", QJsonObject{{"purpose", "reply_preview"},
                                          {"chat_id", dispatchChatKey},
                                          {"reply_key", "700:5"}}}});
  EXPECT_EQ(republished.size(), 1);
  EXPECT_FALSE(f.session.state().unavailableReplies.contains("700:5"));

  // An answer of a superseded sticker request changes nothing, even an error.
  f.handleChecked(errorObject(400, QJsonObject{{"sticker_request", "older"}}));
  EXPECT_EQ(f.session.stickerError(), std::nullopt);
  EXPECT_FALSE(f.session.recentStickersLoaded());
  // The current request's error is the sticker picker's, not the window's.
  f.session.setErrorMessage(std::nullopt);
  f.handleChecked(errorObject(
      400, QJsonObject{{"sticker_request", f.session.state().stickerRequestID}}, "No stickers"));
  EXPECT_EQ(f.session.stickerError(), QStringLiteral("No stickers"));
  EXPECT_TRUE(f.session.recentStickersLoaded());
  EXPECT_EQ(f.session.errorMessage(), std::nullopt);

  // An object without a type is ignored once no tag has claimed it.
  f.take();
  f.handle({{"chat_ids", QJsonArray{1, 2}}});
  EXPECT_TRUE(f.sent.isEmpty());
}

TEST(TelegramDispatcher, NewConversationRepliesBelongToTheirCurrentRequestOnly) {
  DispatchFixture f;
  const QString requestID = f.session.contactDirectory().beginConversation();
  const QJsonObject openTag{{"purpose", "open_private_chat"}, {"conversation_request", requestID}};

  // A stale request's chat is not even listed.
  QJsonObject stale = privateChatObject(900, "Stale");
  stale.insert("@extra",
               QJsonObject{{"purpose", "open_private_chat"}, {"conversation_request", "older"}});
  f.handle(stale);
  EXPECT_TRUE(f.session.chats().isEmpty());

  // A chat without a readable id is not listed and does not end the request.
  QJsonObject noID = privateChatObject(901, "No id");
  noID.remove("id");
  noID.insert("@extra", openTag);
  f.handle(noID);
  EXPECT_TRUE(f.session.chats().isEmpty());
  EXPECT_EQ(f.session.newlyOpenedChatID(), std::nullopt);
  EXPECT_EQ(f.session.state().conversationRequestID, requestID);

  // The answer: listed first, then announced, and the request ends.
  QJsonObject opened = privateChatObject(dispatchChat, "Ada");
  opened.insert("@extra", openTag);
  f.handle(opened);
  ASSERT_EQ(f.session.chats().size(), 1);
  EXPECT_EQ(f.session.chats().first().id, dispatchChatKey);
  EXPECT_EQ(f.session.newlyOpenedChatID(), dispatchChatKey);
  EXPECT_EQ(f.session.state().conversationRequestID, std::nullopt);

  // A new contact that no account answers to.
  const QString contactRequest = f.session.contactDirectory().beginConversation();
  f.handleChecked({{"@type", "importedContacts"},
                   {"user_ids", QJsonArray{0}},
                   {"importer_count", QJsonArray{0}},
                   {"@extra", QJsonObject{{"purpose", "new_contact"},
                                          {"conversation_request", contactRequest}}}});
  EXPECT_EQ(f.session.conversationError(),
            QStringLiteral("No Telegram account could be found for that number. Check the country "
                           "code or try their username; privacy settings can prevent phone "
                           "lookup."));
  EXPECT_EQ(f.session.state().conversationRequestID, std::nullopt);
  // An error for it now arrives too late and changes nothing.
  f.handleChecked(errorObject(
      400, QJsonObject{{"purpose", "new_contact"}, {"conversation_request", contactRequest}}));
  EXPECT_EQ(f.session.errorMessage(), std::nullopt);
  EXPECT_TRUE(f.played.isEmpty());
}

TEST(TelegramDispatcher, UsersRepliesAskForEachUserWithTheirPurpose) {
  DispatchFixture f;
  ContactChoice old;
  old.id = 5;
  f.session.setContacts({old});
  f.handleChecked({{"@type", "users"},
                   {"total_count", 0},
                   {"user_ids", QJsonArray{}},
                   {"@extra", QJsonObject{{"purpose", "contact_roster"}}}});
  EXPECT_TRUE(f.session.contacts().isEmpty());
  EXPECT_TRUE(f.sent.isEmpty());

  f.handleChecked({{"@type", "users"},
                   {"total_count", 2},
                   {"user_ids", QJsonArray{8, 9}},
                   {"@extra", QJsonObject{{"purpose", "contact_roster"}}}});
  const QJsonObject rosterUserTag{{"purpose", "contact_roster_result"}};
  EXPECT_EQ(f.take(),
            (QList<DispatchRequest>{{"getUser", {{"user_id", 8}, {"@extra", rosterUserTag}}},
                                    {"getUser", {{"user_id", 9}, {"@extra", rosterUserTag}}}}));

  // The ids of a "chats" answer are fetched one by one, in the background.
  f.handleChecked({{"@type", "chats"}, {"total_count", 2}, {"chat_ids", QJsonArray{11, -12}}});
  EXPECT_EQ(f.take(),
            (QList<DispatchRequest>{{"getChat", {{"chat_id", 11}, {"@extra", backgroundTag()}}},
                                    {"getChat", {{"chat_id", -12}, {"@extra", backgroundTag()}}}}));

  // What the dispatcher sends itself is well-formed for TDLib.
  for (const DispatchRequest &request :
       {DispatchRequest{"getUser", {{"user_id", 8}, {"@extra", rosterUserTag}}},
        DispatchRequest{"getChat", {{"chat_id", -12}, {"@extra", backgroundTag()}}}})
    EXPECT_TRUE(fitsTdlib(request.type, request.fields));

  // The account's own user is remembered.
  f.handleChecked({{"@type", "user"},
                   {"id", 77},
                   {"first_name", "Me"},
                   {"last_name", ""},
                   {"@extra", QJsonObject{{"purpose", "current_user"}}}});
  EXPECT_EQ(f.session.state().currentUserID, 77);
  EXPECT_TRUE(f.session.state().telegramUsers.contains(77));
}

TEST(TelegramDispatcher, UpdatesChangeOnlyTheChatTheyName) {
  DispatchFixture f;
  f.handleChecked({{"@type", "updateNewChat"}, {"chat", privateChatObject(dispatchChat, "Ada")}});
  ASSERT_EQ(f.session.chats().size(), 1);

  f.handleChecked({{"@type", "updateChatTitle"}, {"chat_id", dispatchChat}, {"title", "Ada L."}});
  // Not among TDLib 1.8.65's updates (the count comes with the read position), but handled
  // should a later TDLib send it again.
  f.handle({{"@type", "updateChatUnreadCount"}, {"chat_id", dispatchChat}, {"unread_count", 4}});
  f.handleChecked({{"@type", "updateChatIsMarkedAsUnread"},
                   {"chat_id", dispatchChat},
                   {"is_marked_as_unread", true}});
  EXPECT_EQ(f.session.chats().first().title, QStringLiteral("Ada L."));
  EXPECT_EQ(f.session.chats().first().unreadCount, 4);
  EXPECT_TRUE(f.session.chats().first().isMarkedUnread);

  // Updates for a chat that is not listed change no chat, but read positions are kept.
  f.session.state().rawMessagesByChat.insert("1", {incomingTextMessage(29, dispatchPeer, "1")});
  const QList<Chat> before = f.session.chats();
  QSignalSpy republished(&f.session, &TelegramSession::messagesByChatChanged);
  f.handleChecked({{"@type", "updateChatTitle"}, {"chat_id", 1}, {"title", "Other"}});
  f.handleChecked({{"@type", "updateChatReadInbox"},
                   {"chat_id", 1},
                   {"last_read_inbox_message_id", 30},
                   {"unread_count", 2}});
  f.handleChecked(
      {{"@type", "updateChatReadOutbox"}, {"chat_id", 1}, {"last_read_outbox_message_id", 31}});
  EXPECT_EQ(f.session.chats(), before);
  EXPECT_EQ(f.session.state().lastReadInbox.value("1"), 30);
  EXPECT_EQ(f.session.state().lastReadOutbox.value("1"), 31);
  EXPECT_EQ(republished.size(), 2);

  // Messages TDLib deletes only from its cache stay.
  f.session.state().rawMessagesByChat.insert(
      dispatchChatKey, {incomingTextMessage(5, dispatchPeer, dispatchChatKey)});
  f.handleChecked({{"@type", "updateDeleteMessages"},
                   {"chat_id", dispatchChat},
                   {"message_ids", QJsonArray{5}},
                   {"is_permanent", false},
                   {"from_cache", true}});
  EXPECT_EQ(f.session.state().rawMessagesByChat.value(dispatchChatKey).size(), 1);

  // Presence: only "online" keeps a user in the online set.
  f.session.state().onlineUsers.insert(dispatchPeer);
  f.handleChecked({{"@type", "updateUserStatus"},
                   {"user_id", dispatchPeer},
                   {"status", QJsonObject{{"@type", "userStatusRecently"},
                                          {"by_my_privacy_settings", false}}}});
  EXPECT_FALSE(f.session.state().onlineUsers.contains(dispatchPeer));

  // Back online: the chat lists are refreshed only once signed in.
  const QJsonObject online{{"@type", "updateConnectionState"},
                           {"state", QJsonObject{{"@type", "connectionStateReady"}}}};
  f.take();
  f.handleChecked(online);
  EXPECT_TRUE(f.sent.isEmpty());
  f.session.setStep(TelegramSession::Step::ready());
  f.handleChecked(online);
  EXPECT_TRUE(f.sentTypes().contains("loadChats"));
}

// A sent message replaces its pending copy; a failed one does too, shown as failed, and its
// error reaches the user instead of the message staying "sending" for ever.
TEST(TelegramDispatcher, SentAndFailedMessagesReplaceTheirPendingCopy) {
  const auto outgoing = [](qint64 id, const char *sendingState) {
    QJsonObject message = incomingTextMessage(id, dispatchPeer, dispatchChatKey);
    message.insert("is_outgoing", true);
    if (sendingState)
      message.insert("sending_state", QJsonObject{{"@type", sendingState}});
    return message;
  };
  DispatchFixture f;
  f.handleChecked(
      {{"@type", "updateNewMessage"}, {"message", outgoing(1, "messageSendingStatePending")}});
  f.handleChecked({{"@type", "updateMessageSendSucceeded"},
                   {"message", outgoing(2, nullptr)},
                   {"old_message_id", 1}});
  EXPECT_EQ(f.session.messagesByChat().value(dispatchChatKey).size(), 1);
  EXPECT_EQ(f.session.messagesByChat().value(dispatchChatKey).first().id, QStringLiteral("2"));
  EXPECT_EQ(f.played, QStringList{textSentSound});

  f.played.clear();
  f.handleChecked(
      {{"@type", "updateNewMessage"}, {"message", outgoing(3, "messageSendingStatePending")}});
  QJsonObject failedMessage = outgoing(4, nullptr);
  failedMessage.insert("sending_state",
                       QJsonObject{{"@type", "messageSendingStateFailed"},
                                   {"error", errorObject(400, {}, "CHAT_WRITE_FORBIDDEN")},
                                   {"can_retry", false},
                                   {"need_another_sender", false},
                                   {"need_another_reply_quote", false},
                                   {"need_drop_reply", false},
                                   {"retry_after", 0}});
  f.handleChecked({{"@type", "updateMessageSendFailed"},
                   {"message", failedMessage},
                   {"old_message_id", 3},
                   {"error", errorObject(400, {}, "CHAT_WRITE_FORBIDDEN")}});
  const QList<Message> shown = f.session.messagesByChat().value(dispatchChatKey);
  ASSERT_EQ(shown.size(), 2);
  EXPECT_EQ(shown.last().id, QStringLiteral("4"));
  EXPECT_EQ(shown.last().deliveryState, MessageDeliveryState::failed);
  EXPECT_EQ(f.session.errorMessage(), QStringLiteral("CHAT_WRITE_FORBIDDEN"));
  EXPECT_EQ(f.played, QStringList{failureSound});
}

// The receive loop hands over a tick's objects as one batch: whatever they change, the chat
// list is announced once and in order, and each chat's messages are published once.
TEST(TelegramDispatcher, OneDrainAnnouncesTheChatsOnceSortedAndEachChatOnce) {
  ScriptedTdjson tdlib;
  testsupport::TempPreferences preferences;
  SoundManager sounds{*preferences, [](const QString &) {}};
  NotificationService notifications;
  TelegramSession session;
  session.setLibraryFolder(ScriptedTdjson::folder());
  session.setAlertServices(&sounds, &notifications);
  const auto listedChat = [](qint64 id, const char *order) {
    QJsonObject chat = privateChatObject(id, QStringLiteral("Chat %1").arg(id));
    chat.insert("positions",
                QJsonArray{QJsonObject{{"@type", "chatPosition"},
                                       {"list", QJsonObject{{"@type", "chatListMain"}}},
                                       {"order", order},
                                       {"is_pinned", false}}});
    return schemaChecked({{"@type", "updateNewChat"}, {"chat", chat}});
  };
  tdlib.queue(listedChat(1, "100"));
  tdlib.queue(listedChat(2, "300"));
  tdlib.queue(listedChat(3, "200"));
  for (qint64 id = 10; id < 13; ++id) {
    tdlib.queue(schemaChecked(
        {{"@type", "updateNewMessage"}, {"message", incomingTextMessage(id, dispatchPeer, "1")}}));
  }
  QSignalSpy chats(&session, &TelegramSession::chatsChanged);
  QSignalSpy messages(&session, &TelegramSession::messagesByChatChanged);
  QStringList orderWhenAnnounced;
  QObject::connect(&session, &TelegramSession::chatsChanged, [&] {
    orderWhenAnnounced.clear();
    for (const Chat &chat : session.chats())
      orderWhenAnnounced << chat.id;
  });
  ASSERT_TRUE(startAndOpen(session, 94575, QStringLiteral("0123456789abcdef0123456789abcdef")));

  EXPECT_EQ(chats.size(), 1);
  EXPECT_EQ(orderWhenAnnounced, (QStringList{"2", "3", "1"}));
  EXPECT_EQ(messages.size(), 1);
  EXPECT_EQ(session.messagesByChat().value("1").size(), 3);
  // Outside the receive loop every change is announced at once.
  session.handle(
      schemaChecked({{"@type", "updateChatTitle"}, {"chat_id", 1}, {"title", "Renamed"}}));
  EXPECT_EQ(chats.size(), 2);
}
