/*
 * Drives the deletion of a contact together with its private chat against a session whose outgoing
 * requests are only captured, so each test plays the Telegram side by hand. A chat deletion runs
 * in two steps, removing the contact and then the chat history, and each answer is matched to its
 * deletion by the purpose and token in "@extra". A deletion started from the contact uses the
 * listed chat, or first asks for the chat with "createPrivateChat" and continues when that answer
 * arrives. The answer helper tags its body with the newest captured request, so the order of
 * requests and answers matters. Tables of refusals, errors, stray tags and lookup answers cover
 * how a deletion ends or is left untouched.
 */
#include "SendRequestCases.h"
#include "TelegramCaseName.h"
#include "support/telegram/TdlibRequestShape.h"
#include "telegram/TdlibValues.h"
#include "telegram/TelegramChatDeletion.h"
#include "telegram/TelegramSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

namespace {

using DeletionRequest = sendcases::Request;
using DeletionOutcomes = QList<std::optional<QString>>;

// The friend's user ID and chat ID are the same number, 7001, once as an integer and once as text.
// The requests use the integer form, while the session's per-chat maps and sets are keyed by the
// text.
constexpr qint64 deletionFriendID = 7001;
constexpr qint64 deletionOwnID = 42;
const QString deletionFriendChat = QStringLiteral("7001");

// Text that does not parse gives an empty object rather than an error, so a typo in a literal
// shows up as a failed comparison or an answer that is not consumed.
QJsonObject deletionJson(const char *text) {
  return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Without a user ID the chat stands for a group or channel, which has no contact to remove.
// Deletable for oneself is the default, so a test passes false only when that flag is the reason
// for a refusal.
Chat deletionPrivateChat(const QString &id, std::optional<qint64> userID,
                         bool canDeleteForSelf = true) {
  Chat chat;
  chat.id = id;
  chat.title = u"Chat "_qs + id;
  chat.contactUserID = userID;
  chat.canDeleteForSelf = canDeleteForSelf;
  return chat;
}

ContactChoice deletionContact(qint64 id, const QString &name) {
  ContactChoice choice;
  choice.id = id;
  choice.name = name;
  return choice;
}

// A TDLib 1.8.65 answer carrying the tag of the request it answers.
QJsonObject deletionReply(const char *body, const QJsonObject &extra) {
  QJsonObject reply = deletionJson(body);
  // Inserting replaces an "@extra" the body may already hold, so the tag passed in is the one that
  // counts.
  reply.insert(u"@extra"_qs, extra);
  return reply;
}

// The "chat" object "createPrivateChat" answers with, in the 1.8.65 shape (members that do not
// matter here left out).
QJsonObject deletionTdlibChat(qint64 chatID, const QJsonObject &type) {
  QJsonObject chat = deletionJson(R"({"@type": "chat", "title": "Friend",
      "permissions": {"@type": "chatPermissions", "can_send_basic_messages": true},
      "can_be_deleted_only_for_self": true, "can_be_deleted_for_all_users": true,
      "unread_count": 0, "positions": [], "chat_lists": []})");
  // The chat ID and the type are set separately because the lookup cases vary them independently:
  // a secret chat has the ID -7001 but still names user 7001.
  chat.insert(u"id"_qs, chatID);
  chat.insert(u"type"_qs, type);
  return chat;
}

// Takes a JSON value instead of an integer so that a case can give the user ID as the number 7001
// or as the text "7001".
QJsonObject deletionPrivateType(QJsonValue userID) {
  return QJsonObject{{u"@type"_qs, u"chatTypePrivate"_qs}, {u"user_id"_qs, userID}};
}

// A session whose requests are captured, with the friend's chat listed, the friend among the
// contacts and the signed-in user known.
struct DeletionFixture {
  // Both lists are declared before the session, so they exist before it is built and outlive it.
  // The request sender writes into the first one.
  QList<DeletionRequest> sent;
  DeletionOutcomes outcomes;
  // The sender captures this fixture's address, so the fixture has to stay where it was built. A
  // copy's session would go on appending to the original's list.
  TelegramSession session{[this](const QString &type, const QJsonObject &fields) {
    sent << DeletionRequest{type, fields};
  }};

  // Contacts are held in three places: the full list, the search results and the set of user IDs.
  // The friend is in all three, so a test can see whether removal reaches each one. The results
  // leave Ann out, which keeps the two lists distinguishable.
  DeletionFixture() {
    session.state().currentUserID = deletionOwnID;
    session.setChats({deletionPrivateChat(u"-100"_qs, std::nullopt),
                      deletionPrivateChat(deletionFriendChat, deletionFriendID)});
    const QList<ContactChoice> roster{deletionContact(5, u"Ann"_qs),
                                      deletionContact(deletionFriendID, u"Friend"_qs),
                                      deletionContact(9, u"Zoe"_qs)};
    session.setContacts(roster);
    session.setContactResults(
        {deletionContact(deletionFriendID, u"Friend"_qs), deletionContact(9, u"Zoe"_qs)});
    session.state().contactUserIDs = {5, deletionFriendID, 9};
  }

  // An empty entry in the outcomes means success and a text means failure, while an empty list
  // means that no completion has been called yet. The returned callback points into the fixture
  // and must not be called after it is gone.
  TelegramChatDeletion::Completion record() {
    return [this](const std::optional<QString> &failure) { outcomes << failure; };
  }
  // Needs at least one captured request, since the last element of an empty list may not be read.
  QJsonObject lastExtra() const { return sent.last().fields.value(u"@extra"_qs).toObject(); }
  // Answers the newest request and returns whether the handler consumed the answer. If the
  // previous answer led to no new request, calling this again repeats the same tag, which the
  // failure tests use to play a late answer.
  bool answer(const char *body) {
    return session.chatDeletion().handleChatDeletion(deletionReply(body, lastExtra()));
  }
  QStringList chatIDs() const {
    QStringList ids;
    for (const Chat &chat : session.chats())
      ids << chat.id;
    return ids;
  }
};

// The token cannot be known in advance, so the tag is copied from the captured request. Comparing
// with the result then checks the remaining fields exactly, and the tests look at the tag's
// purpose and token separately.
QJsonObject deletionExpected(const char *fields, const QJsonObject &extra) {
  QJsonObject object = deletionJson(fields);
  object.insert(u"@extra"_qs, extra);
  return object;
}

// Fills every per-chat store for the friend before deleting, because an entry that survives would
// otherwise go unnoticed. The group "-100" also gets messages and exhausted history, which shows
// that only the deleted chat's entries are dropped.
TEST(TelegramChatDeletion, DeletesTheContactThenTheChatAndForgetsTheChat) {
  DeletionFixture f;
  TelegramSessionState &state = f.session.state();
  f.session.setMessagesByChat({{deletionFriendChat, {Message{}}}, {u"-100"_qs, {Message{}}}});
  state.rawMessagesByChat[deletionFriendChat] = {QJsonObject{}};
  state.loadingInitialHistory << deletionFriendChat;
  state.loadingOlderHistory << deletionFriendChat;
  state.exhaustedHistory << deletionFriendChat << u"-100"_qs;
  state.privateChatUsers[deletionFriendChat] = deletionFriendID;
  state.chatOrders[deletionFriendChat] = 1;
  state.chatTimestamps[deletionFriendChat] = 2;
  state.lastReadInbox[deletionFriendChat] = 3;
  state.lastReadOutbox[deletionFriendChat] = 4;
  state.lastViewedMessage[deletionFriendChat] = 5;
  state.mutedChatIDs << deletionFriendChat;
  state.baseChatSubtitles[deletionFriendChat] = u"last seen recently"_qs;
  f.session.setNewlyOpenedChatID(deletionFriendChat);

  // Notes which chats are listed at the moment the completion runs, not afterwards. That fixes the
  // order: the caller is told first, while the friend's chat is still listed, and the chat is
  // forgotten after that.
  QStringList chatsWhenCompleted;
  f.session.chatDeletion().deleteChatAndContact(deletionFriendChat,
                                                [&](const std::optional<QString> &failure) {
                                                  f.outcomes << failure;
                                                  for (const Chat &chat : f.session.chats())
                                                    chatsWhenCompleted << chat.id;
                                                });

  ASSERT_EQ(f.sent.size(), 1);
  const QJsonObject removeExtra = f.lastExtra();
  EXPECT_EQ(removeExtra.value(u"purpose"_qs), u"delete_contact_then_chat"_qs);
  EXPECT_FALSE(QUuid::fromString(removeExtra.value(u"token"_qs).toString()).isNull());
  EXPECT_EQ(f.sent[0], (DeletionRequest{u"removeContacts"_qs,
                                        deletionExpected(R"({"user_ids": [7001]})", removeExtra)}));
  // Starting from the chat marks only the chat as being deleted. The contact's own mark belongs to
  // deletions started from the contact.
  EXPECT_EQ(f.session.deletingChatIDs(), QSet<QString>{deletionFriendChat});
  EXPECT_TRUE(f.session.deletingContactIDs().isEmpty());

  EXPECT_TRUE(f.answer(R"({"@type": "ok"})"));
  ASSERT_EQ(f.sent.size(), 2);
  // Both steps share one token and differ only in purpose, so the token finds the deletion and the
  // purpose tells which step was answered.
  const QJsonObject historyExtra{{u"purpose"_qs, u"delete_contact_chat_history"_qs},
                                 {u"token"_qs, removeExtra.value(u"token"_qs)}};
  // The history is removed for the signed-in user only, as "revoke" is false, and the chat leaves
  // the chat list in the same request.
  EXPECT_EQ(f.sent[1],
            (DeletionRequest{u"deleteChatHistory"_qs,
                             deletionExpected(R"({"chat_id": 7001, "remove_from_chat_list": true,
                                                 "revoke": false})",
                                              historyExtra)}));
  // The contact disappears from all three places as soon as the first step succeeds, before the
  // history is gone. The completion still waits, because a failure in the second step has to be
  // reported.
  EXPECT_EQ(f.session.contacts(),
            (QList<ContactChoice>{deletionContact(5, u"Ann"_qs), deletionContact(9, u"Zoe"_qs)}));
  EXPECT_EQ(f.session.contactResults(), QList<ContactChoice>{deletionContact(9, u"Zoe"_qs)});
  EXPECT_EQ(state.contactUserIDs, (QSet<qint64>{5, 9}));
  EXPECT_TRUE(f.outcomes.isEmpty());

  EXPECT_TRUE(f.answer(R"({"@type": "ok"})"));
  EXPECT_EQ(f.outcomes, DeletionOutcomes{std::nullopt});
  EXPECT_EQ(chatsWhenCompleted, (QStringList{u"-100"_qs, deletionFriendChat}));
  EXPECT_EQ(f.chatIDs(), QStringList{u"-100"_qs});
  EXPECT_TRUE(f.session.deletingChatIDs().isEmpty());
  EXPECT_TRUE(state.pendingChatDeletions.isEmpty());
  EXPECT_EQ(f.session.newlyOpenedChatID(), std::nullopt);
  EXPECT_EQ(f.session.messagesByChat().keys(), QStringList{u"-100"_qs});
  EXPECT_EQ(state.exhaustedHistory, QSet<QString>{u"-100"_qs});
  EXPECT_TRUE(state.rawMessagesByChat.isEmpty() && state.loadingInitialHistory.isEmpty() &&
              state.loadingOlderHistory.isEmpty() && state.privateChatUsers.isEmpty() &&
              state.chatOrders.isEmpty() && state.chatTimestamps.isEmpty() &&
              state.lastReadInbox.isEmpty() && state.lastReadOutbox.isEmpty() &&
              state.lastViewedMessage.isEmpty() && state.mutedChatIDs.isEmpty() &&
              state.baseChatSubtitles.isEmpty());
}

// The newly opened chat is cleared only when it is the deleted one; here it names the group and
// has to survive both steps.
TEST(TelegramChatDeletion, KeepsANewlyOpenedChatThatIsAnother) {
  DeletionFixture f;
  f.session.setNewlyOpenedChatID(u"-100"_qs);
  f.session.chatDeletion().deleteChatAndContact(deletionFriendChat, f.record());
  f.answer(R"({"@type": "ok"})");
  f.answer(R"({"@type": "ok"})");
  EXPECT_EQ(f.outcomes, DeletionOutcomes{std::nullopt});
  EXPECT_EQ(f.session.newlyOpenedChatID(), u"-100"_qs);
}

struct DeletionRefusalCase {
  const char *name;
  Chat chat;
};

// GoogleTest finds this overload through the parameter's namespace and prints the case name in
// failure messages instead of the raw bytes of the struct. The other case types have the same kind
// of overload.
void PrintTo(const DeletionRefusalCase &c, std::ostream *out) {
  *out << c.name;
}

class ChatDeletionRefusals : public testing::TestWithParam<DeletionRefusalCase> {};

TEST_P(ChatDeletionRefusals, RefusesWithTheSentenceAndSendsNothing) {
  DeletionFixture f;
  // Replaces the fixture's chats, so the chat under test is listed and the refusal comes from its
  // own properties, not from its absence.
  f.session.setChats({GetParam().chat});
  f.session.chatDeletion().deleteChatAndContact(GetParam().chat.id, f.record());
  EXPECT_EQ(f.outcomes,
            DeletionOutcomes{u"This conversation cannot be deleted as a contact chat."_qs});
  EXPECT_TRUE(f.sent.isEmpty());
  EXPECT_TRUE(f.session.deletingChatIDs().isEmpty());
  EXPECT_TRUE(f.session.state().pendingChatDeletions.isEmpty());
}

// The first two cases have no user. "42" belongs to the signed-in user, whose ID the fixture sets
// to 42. The last two do have a user, 7, but their chat IDs cannot become a 64-bit number: one is
// not numeric, and 99999999999999999999 is above the maximum of 9223372036854775807.
INSTANTIATE_TEST_SUITE_P(
    TelegramChatDeletion, ChatDeletionRefusals,
    testing::Values(
        DeletionRefusalCase{"GroupChat", deletionPrivateChat(u"-100"_qs, std::nullopt)},
        DeletionRefusalCase{"Channel", deletionPrivateChat(u"-1001234567890"_qs, std::nullopt)},
        DeletionRefusalCase{"NotDeletableForSelf",
                            deletionPrivateChat(deletionFriendChat, deletionFriendID, false)},
        DeletionRefusalCase{"ChatWithOneself", deletionPrivateChat(u"42"_qs, deletionOwnID)},
        DeletionRefusalCase{"IdIsNoNumber", deletionPrivateChat(u"jabber:a@b.example"_qs, 7)},
        DeletionRefusalCase{"IdBeyond64Bits", deletionPrivateChat(u"99999999999999999999"_qs, 7)}),
    conversiontest::CaseName());

// Only "-100" and "7001" are listed, so "123" gets the same sentence as a chat of the wrong kind.
TEST(TelegramChatDeletion, RefusesAChatThatIsNotListed) {
  DeletionFixture f;
  f.session.chatDeletion().deleteChatAndContact(u"123"_qs, f.record());
  EXPECT_EQ(f.outcomes,
            DeletionOutcomes{u"This conversation cannot be deleted as a contact chat."_qs});
  EXPECT_TRUE(f.sent.isEmpty());
}

// A session built without a sender cannot start either kind of deletion. Each entry point has its
// own sentence, and neither may leave a mark behind, as a leftover mark would make a later attempt
// look like a repeat.
TEST(TelegramChatDeletion, NeedsAConnectionWithoutARequestSender) {
  TelegramSession session;
  session.setChats({deletionPrivateChat(deletionFriendChat, deletionFriendID)});
  DeletionOutcomes outcomes;
  const auto recordIn = [&outcomes](const std::optional<QString> &failure) { outcomes << failure; };
  session.chatDeletion().deleteChatAndContact(deletionFriendChat, recordIn);
  session.chatDeletion().deleteContactAndChat(deletionFriendID, recordIn);
  EXPECT_EQ(outcomes, (DeletionOutcomes{u"Connect to Telegram before deleting a chat."_qs,
                                        u"Connect to Telegram before deleting a contact."_qs}));
  EXPECT_TRUE(session.deletingChatIDs().isEmpty());
  EXPECT_TRUE(session.deletingContactIDs().isEmpty());
}

// A repeat is dropped silently: it sends nothing and its completion is never called, so the first
// caller alone hears the result. Contact 9 has no listed chat, which is why its deletion begins
// with a lookup and adds just one request.
TEST(TelegramChatDeletion, ASecondDeletionOfTheSameChatOrContactIsIgnored) {
  DeletionFixture f;
  DeletionOutcomes second;
  const auto recordSecond = [&second](const std::optional<QString> &failure) { second << failure; };
  f.session.chatDeletion().deleteChatAndContact(deletionFriendChat, f.record());
  f.session.chatDeletion().deleteChatAndContact(deletionFriendChat, recordSecond);
  EXPECT_EQ(f.sent.size(), 1);

  f.session.chatDeletion().deleteContactAndChat(9, f.record());
  f.session.chatDeletion().deleteContactAndChat(9, recordSecond);
  EXPECT_EQ(f.sent.size(), 2);
  EXPECT_EQ(f.sent[1].type, u"createPrivateChat"_qs);

  // Answers the first request by its own tag, because the newest one is now the lookup for contact
  // 9. This answer triggers the history request, which then becomes the newest, so the plain
  // helper fits the next answer. The lookup stays open, leaving a single outcome.
  f.session.chatDeletion().handleChatDeletion(
      deletionReply(R"({"@type": "ok"})", f.sent[0].fields.value(u"@extra"_qs).toObject()));
  f.answer(R"({"@type": "ok"})");
  EXPECT_EQ(f.outcomes, DeletionOutcomes{std::nullopt});
  EXPECT_TRUE(second.isEmpty());
}

struct DeletionFailureCase {
  const char *name;
  // Whether the contact step had succeeded when the error came.
  bool contactRemoved;
  const char *error;
  const char *sentence;
};

void PrintTo(const DeletionFailureCase &c, std::ostream *out) {
  *out << c.name;
}

class ChatDeletionFailures : public testing::TestWithParam<DeletionFailureCase> {};

TEST_P(ChatDeletionFailures, EndWithTheSentenceAndLeaveTheChat) {
  DeletionFixture f;
  const QList<Chat> chatsBefore = f.session.chats();
  f.session.chatDeletion().deleteChatAndContact(deletionFriendChat, f.record());
  if (GetParam().contactRemoved)
    f.answer(R"({"@type": "ok"})");
  // Taken after the optional first step, because a removed contact is not restored when deleting
  // the history fails. In the history cases this list already lacks the friend, and the error must
  // not change it further.
  const QList<ContactChoice> contactsBefore = f.session.contacts();

  EXPECT_TRUE(f.answer(GetParam().error));
  EXPECT_EQ(f.outcomes, DeletionOutcomes{QString::fromUtf8(GetParam().sentence)});
  EXPECT_EQ(f.session.chats(), chatsBefore);
  EXPECT_EQ(f.session.contacts(), contactsBefore);
  EXPECT_EQ(f.session.state().contactUserIDs.contains(deletionFriendID),
            !GetParam().contactRemoved);
  EXPECT_TRUE(f.session.deletingChatIDs().isEmpty());
  EXPECT_TRUE(f.session.state().pendingChatDeletions.isEmpty());
  // The failure reaches the caller through the completion alone; the session's general error
  // message stays unset.
  EXPECT_EQ(f.session.errorMessage(), std::nullopt);

  // A late answer for the ended deletion is consumed and changes nothing.
  const qsizetype sentBefore = f.sent.size();
  EXPECT_TRUE(f.answer(R"({"@type": "ok"})"));
  EXPECT_EQ(f.sent.size(), sentBefore);
  EXPECT_EQ(f.outcomes.size(), 1);
}

// The sentence depends on the step that failed, followed by Telegram's message or, without one, a
// general text. For example, "CHAT_ID_INVALID" in the history step gives "The contact was removed,
// but the chat could not be deleted. You can retry. CHAT_ID_INVALID".
INSTANTIATE_TEST_SUITE_P(
    TelegramChatDeletion, ChatDeletionFailures,
    testing::Values(
        DeletionFailureCase{"ContactStep", false,
                            R"({"@type": "error", "code": 400, "message": "USER_ID_INVALID"})",
                            "The chat and contact were not deleted. USER_ID_INVALID"},
        DeletionFailureCase{"ContactStepWithoutMessage", false,
                            R"({"@type": "error", "code": 500})",
                            "The chat and contact were not deleted. Telegram could not complete "
                            "the request."},
        DeletionFailureCase{"HistoryStep", true,
                            R"({"@type": "error", "code": 400, "message": "CHAT_ID_INVALID"})",
                            "The contact was removed, but the chat could not be deleted. You can "
                            "retry. CHAT_ID_INVALID"},
        DeletionFailureCase{"HistoryStepWithoutMessage", true, R"({"@type": "error", "code": 500})",
                            "The contact was removed, but the chat could not be deleted. You can "
                            "retry. Telegram could not complete the request."}),
    conversiontest::CaseName());

TEST(TelegramChatDeletion, AnswersOutOfStepChangeNothing) {
  DeletionFixture f;
  f.session.chatDeletion().deleteChatAndContact(deletionFriendChat, f.record());
  const QJsonObject removeExtra = f.lastExtra();
  // Builds the second step's tag before that step was requested, by keeping the token and changing
  // only the purpose. The handler can thus find the deletion but must notice that the contact has
  // not been removed.
  QJsonObject historyExtra = removeExtra;
  historyExtra.insert(u"purpose"_qs, u"delete_contact_chat_history"_qs);

  // The history answer before the contact is removed.
  EXPECT_TRUE(f.session.chatDeletion().handleChatDeletion(
      deletionReply(R"({"@type": "ok"})", historyExtra)));
  EXPECT_EQ(f.sent.size(), 1);
  EXPECT_EQ(f.session.chats().size(), 2);
  EXPECT_FALSE(f.session.state().pendingChatDeletions.begin()->contactRemoved);

  // The contact answer twice: one history request.
  EXPECT_TRUE(f.session.chatDeletion().handleChatDeletion(
      deletionReply(R"({"@type": "ok"})", removeExtra)));
  // The contact is already marked as removed, so the repeated answer is consumed without sending
  // another history request. The total stays at two: one for the contact and one for the history.
  EXPECT_TRUE(f.session.chatDeletion().handleChatDeletion(
      deletionReply(R"({"@type": "ok"})", removeExtra)));
  EXPECT_EQ(f.sent.size(), 2);

  // Neither "ok" nor "error": consumed, nothing happens.
  EXPECT_TRUE(f.session.chatDeletion().handleChatDeletion(
      deletionReply(R"({"@type": "chat"})", historyExtra)));
  EXPECT_TRUE(
      f.session.chatDeletion().handleChatDeletion(deletionReply(R"({"code": 3})", historyExtra)));
  EXPECT_TRUE(f.outcomes.isEmpty());
  EXPECT_EQ(f.session.deletingChatIDs(), QSet<QString>{deletionFriendChat});
}

struct DeletionTagCase {
  const char *name;
  const char *reply;
  bool consumed;
};

void PrintTo(const DeletionTagCase &c, std::ostream *out) {
  *out << c.name;
}

class ChatDeletionTags : public testing::TestWithParam<DeletionTagCase> {};

// Consumption depends on the tag's form, not on whether the deletion is known: one of the two
// deletion purposes with a text token is consumed even if the token matches nothing. Otherwise the
// answer is left for other handlers. In both situations the running deletion must stay as it was.
TEST_P(ChatDeletionTags, ConsumeOnlyTaggedDeletionAnswers) {
  DeletionFixture f;
  f.session.chatDeletion().deleteChatAndContact(deletionFriendChat, f.record());
  EXPECT_EQ(f.session.chatDeletion().handleChatDeletion(deletionJson(GetParam().reply)),
            GetParam().consumed);
  EXPECT_EQ(f.sent.size(), 1);
  EXPECT_TRUE(f.outcomes.isEmpty());
  EXPECT_EQ(f.session.deletingChatIDs(), QSet<QString>{deletionFriendChat});
  EXPECT_EQ(f.session.contacts().size(), 3);
}

// "OtherPurpose" carries the lookup's tag, which a separate handler takes, so this one has to
// return false for it. A number such as 12 does not count as a token.
INSTANTIATE_TEST_SUITE_P(
    TelegramChatDeletion, ChatDeletionTags,
    testing::Values(
        DeletionTagCase{"UnknownToken",
                        R"({"@type": "ok", "@extra": {"purpose": "delete_contact_then_chat",
                            "token": "no-such-token"}})",
                        true},
        DeletionTagCase{"UnknownTokenError",
                        R"({"@type": "error", "message": "x", "@extra": {
                            "purpose": "delete_contact_chat_history", "token": "gone"}})",
                        true},
        DeletionTagCase{"NoToken",
                        R"({"@type": "ok", "@extra": {"purpose": "delete_contact_then_chat"}})",
                        false},
        DeletionTagCase{"TokenNotText",
                        R"({"@type": "ok", "@extra": {"purpose": "delete_contact_then_chat",
                            "token": 12}})",
                        false},
        DeletionTagCase{"OtherPurpose",
                        R"({"@type": "ok", "@extra": {"purpose": "resolve_contact_deletion",
                            "token": "t"}})",
                        false},
        DeletionTagCase{"ExtraNotObject",
                        R"({"@type": "ok", "@extra": "delete_contact_then_chat"})", false},
        DeletionTagCase{"Untagged", R"({"@type": "ok"})", false}),
    conversiontest::CaseName());

// The listed chat names user 7001 as its contact, so the first request is already the contact
// removal. Started from the contact, the deletion marks both the contact and the chat, and both
// marks must be gone at the end.
TEST(TelegramContactDeletion, AListedChatIsDeletedWithoutALookup) {
  DeletionFixture f;
  f.session.chatDeletion().deleteContactAndChat(deletionFriendID, f.record());
  ASSERT_EQ(f.sent.size(), 1);
  EXPECT_EQ(f.sent[0].type, u"removeContacts"_qs);
  EXPECT_EQ(f.session.deletingContactIDs(), QSet<qint64>{deletionFriendID});
  EXPECT_EQ(f.session.deletingChatIDs(), QSet<QString>{deletionFriendChat});

  f.answer(R"({"@type": "ok"})");
  f.answer(R"({"@type": "ok"})");
  EXPECT_EQ(f.outcomes, DeletionOutcomes{std::nullopt});
  EXPECT_TRUE(f.session.deletingContactIDs().isEmpty());
  EXPECT_EQ(f.chatIDs(), QStringList{u"-100"_qs});
}

TEST(TelegramContactDeletion, EveryEndLetsTheContactGo) {
  {
    // The chat's deletion was started from the chat, so the contact carries no mark and this call
    // is not a silent repeat. It is refused with a sentence, sends nothing and releases the
    // contact.
    DeletionFixture f;
    f.session.chatDeletion().deleteChatAndContact(deletionFriendChat, f.record());
    f.session.chatDeletion().deleteContactAndChat(deletionFriendID, f.record());
    EXPECT_EQ(f.outcomes, DeletionOutcomes{u"This chat is already being deleted."_qs});
    EXPECT_EQ(f.sent.size(), 1);
    EXPECT_TRUE(f.session.deletingContactIDs().isEmpty());
  }
  {
    DeletionFixture f;
    f.session.chatDeletion().deleteContactAndChat(deletionFriendID, f.record());
    f.answer(R"({"@type": "error", "code": 400, "message": "FLOOD_WAIT_3"})");
    EXPECT_EQ(f.outcomes,
              DeletionOutcomes{u"The chat and contact were not deleted. FLOOD_WAIT_3"_qs});
    EXPECT_TRUE(f.session.deletingContactIDs().isEmpty());
  }
  {
    // The chat is listed under the contact but cannot be deleted for oneself, so the refusal comes
    // from the chat deletion and still has to release the contact's mark.
    DeletionFixture f;
    f.session.setChats({deletionPrivateChat(deletionFriendChat, deletionFriendID, false)});
    f.session.chatDeletion().deleteContactAndChat(deletionFriendID, f.record());
    EXPECT_EQ(f.outcomes,
              DeletionOutcomes{u"This conversation cannot be deleted as a contact chat."_qs});
    EXPECT_TRUE(f.session.deletingContactIDs().isEmpty());
  }
}

// Adds the found chat to the list the way the chat list does, from TDLib's "chat" object.
void deletionStoreChat(TelegramSession &session, const QJsonObject &tdlibChat) {
  QList<Chat> chats = session.chats();
  const QJsonObject type = tdlibChat.value(u"type"_qs).toObject();
  // The chat ID must be readable here, as its value is taken directly. The user ID is passed on as
  // it was read, and both may arrive as a number or as text.
  chats << deletionPrivateChat(QString::number(TdlibValues::int64(tdlibChat[u"id"_qs]).value()),
                               TdlibValues::int64(type[u"user_id"_qs]),
                               tdlibChat[u"can_be_deleted_only_for_self"_qs].toBool());
  session.setChats(chats);
}

struct DeletionLookupCase {
  const char *name;
  QJsonObject reply;
  // None: the chat is found and its deletion starts.
  std::optional<QString> failure;
};

void PrintTo(const DeletionLookupCase &c, std::ostream *out) {
  *out << c.name;
}

class ContactDeletionLookups : public testing::TestWithParam<DeletionLookupCase> {};

// With no chats listed, deleting the contact has to ask for the chat first. The contact is marked
// while the lookup runs, and the lookup's entry is dropped on any answer tried here, whether it
// finds the chat or fails.
TEST_P(ContactDeletionLookups, FindTheChatFirst) {
  DeletionFixture f;
  f.session.setChats({});
  f.session.chatDeletion().deleteContactAndChat(deletionFriendID, f.record());
  ASSERT_EQ(f.sent.size(), 1);
  const QJsonObject lookupExtra = f.lastExtra();
  EXPECT_EQ(lookupExtra.value(u"purpose"_qs), u"resolve_contact_deletion"_qs);
  EXPECT_EQ(f.sent[0], (DeletionRequest{
                           u"createPrivateChat"_qs,
                           deletionExpected(R"({"user_id": 7001, "force": false})", lookupExtra)}));
  EXPECT_EQ(f.session.deletingContactIDs(), QSet<qint64>{deletionFriendID});

  QJsonObject reply = GetParam().reply;
  reply.insert(u"@extra"_qs, lookupExtra);
  int stored = 0;
  EXPECT_TRUE(
      f.session.chatDeletion().handleContactDeletionLookup(reply, [&](const QJsonObject &chat) {
        // The handler has to call this before it starts the deletion, since a chat that is not
        // listed is refused. The counter shows that a usable chat is stored exactly once and an
        // unusable one not at all.
        ++stored;
        deletionStoreChat(f.session, chat);
      }));
  EXPECT_TRUE(f.session.state().contactChatLookups.isEmpty());

  if (GetParam().failure) {
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(f.outcomes, DeletionOutcomes{GetParam().failure});
    EXPECT_EQ(f.sent.size(), 1);
    EXPECT_TRUE(f.session.deletingContactIDs().isEmpty());
    return;
  }
  EXPECT_EQ(stored, 1);
  ASSERT_EQ(f.sent.size(), 2);
  EXPECT_EQ(f.sent[1].type, u"removeContacts"_qs);
  f.answer(R"({"@type": "ok"})");
  f.answer(R"({"@type": "ok"})");
  EXPECT_EQ(f.outcomes, DeletionOutcomes{std::nullopt});
  EXPECT_TRUE(f.session.chats().isEmpty());
  EXPECT_TRUE(f.session.deletingContactIDs().isEmpty());
  // A second answer to the ended lookup is consumed and ignored.
  EXPECT_TRUE(f.session.chatDeletion().handleContactDeletionLookup(
      reply, [](const QJsonObject &) { FAIL(); }));
  EXPECT_EQ(f.outcomes.size(), 1);
}

// The answer must be a private chat with the requested user. User 7002 fails on the ID, and the
// secret chat fails on its type although it names user 7001. An error's message is passed on
// alone, without the prefix that the deletion steps add.
INSTANTIATE_TEST_SUITE_P(
    TelegramContactDeletion, ContactDeletionLookups,
    testing::Values(
        DeletionLookupCase{"Found", deletionTdlibChat(7001, deletionPrivateType(7001)), {}},
        DeletionLookupCase{
            "FoundWithIdsAsText", deletionTdlibChat(7001, deletionPrivateType(u"7001"_qs)), {}},
        DeletionLookupCase{"AnotherUsersChat", deletionTdlibChat(7002, deletionPrivateType(7002)),
                           u"The contact conversation could not be found."_qs},
        DeletionLookupCase{"SecretChat",
                           deletionTdlibChat(-7001, deletionJson(R"({"@type": "chatTypeSecret",
                                                      "secret_chat_id": 3, "user_id": 7001})")),
                           u"The contact conversation could not be found."_qs},
        DeletionLookupCase{"Error", deletionJson(R"({"@type": "error", "code": 400,
                                            "message": "USER_ID_INVALID"})"),
                           u"USER_ID_INVALID"_qs},
        DeletionLookupCase{"ErrorWithoutMessage",
                           deletionJson(R"({"@type": "error", "code": 400})"),
                           u"The contact conversation could not be found."_qs}),
    conversiontest::CaseName());

TEST(TelegramContactDeletion, AFoundChatAlreadyBeingDeletedIsNotDeletedTwice) {
  DeletionFixture f;
  f.session.chatDeletion().deleteChatAndContact(deletionFriendChat, f.record());
  // The contact is deleted while its chat is not listed under it yet.
  QList<Chat> chats = f.session.chats();
  // Index 1 is the friend's chat in the fixture's order. Without its user ID the contact matches
  // no listed chat, so the deletion goes through a lookup while the chat's own deletion is still
  // running.
  chats[1].contactUserID = std::nullopt;
  f.session.setChats(chats);
  f.session.chatDeletion().deleteContactAndChat(deletionFriendID, f.record());
  ASSERT_EQ(f.sent.size(), 2);
  QJsonObject reply = deletionTdlibChat(7001, deletionPrivateType(7001));
  reply.insert(u"@extra"_qs, f.lastExtra());
  // Storing does nothing, as the chat is still listed. The found chat's deletion is already under
  // way, so the contact's caller gets a sentence and no third request is sent.
  f.session.chatDeletion().handleContactDeletionLookup(reply, [](const QJsonObject &) {});
  EXPECT_EQ(f.outcomes, DeletionOutcomes{u"This chat is already being deleted."_qs});
  EXPECT_EQ(f.sent.size(), 2);
  EXPECT_TRUE(f.session.deletingContactIDs().isEmpty());
}

// The lookup handler follows the same rule as the deletion handler for its own purpose: a missing
// token leaves the answer to others, while an unknown token is consumed without storing a chat.
TEST(TelegramContactDeletion, LookupTakesOnlyItsOwnTag) {
  DeletionFixture f;
  EXPECT_FALSE(f.session.chatDeletion().handleContactDeletionLookup(
      deletionJson(R"({"@type": "chat", "@extra": {"purpose": "delete_contact_then_chat",
                       "token": "t"}})"),
      [](const QJsonObject &) {}));
  EXPECT_FALSE(f.session.chatDeletion().handleContactDeletionLookup(
      deletionJson(R"({"@type": "chat", "@extra": {"purpose": "resolve_contact_deletion"}})"),
      [](const QJsonObject &) {}));
  EXPECT_TRUE(f.session.chatDeletion().handleContactDeletionLookup(
      deletionJson(R"({"@type": "chat", "@extra": {"purpose": "resolve_contact_deletion",
                       "token": "unknown"}})"),
      [](const QJsonObject &) { FAIL(); }));
}

// The lookup is copied out of the state before the fixture is destroyed, and its second member is
// the completion. Calling it afterwards must not reach into the destroyed session, yet the caller
// has to hear the result. The outcomes therefore live outside the block, as the fixture's own
// recorder would dangle.
TEST(TelegramContactDeletion, TheCallerHearsTheEndAfterTheSessionIsGone) {
  DeletionOutcomes outcomes;
  TelegramSessionState::ContactChatLookup lookup;
  {
    DeletionFixture f;
    f.session.setChats({});
    f.session.chatDeletion().deleteContactAndChat(
        deletionFriendID,
        [&outcomes](const std::optional<QString> &failure) { outcomes << failure; });
    lookup = *f.session.state().contactChatLookups.begin();
  }
  lookup.second(u"gone"_qs);
  EXPECT_EQ(outcomes, DeletionOutcomes{u"gone"_qs});
}

// Produces one request of each type: contact removal and history deletion from the first chat,
// then a chat lookup for contact 9, which has no listed chat. Each is checked by name and fields,
// so a new request type needs a path here too.
TEST(TelegramChatDeletion, EveryRequestFitsTdlib) {
  DeletionFixture f;
  f.session.chatDeletion().deleteChatAndContact(deletionFriendChat, f.record());
  f.answer(R"({"@type": "ok"})");
  f.session.setChats({});
  f.session.chatDeletion().deleteContactAndChat(9, f.record());
  ASSERT_EQ(f.sent.size(), 3);
  for (const DeletionRequest &request : f.sent)
    EXPECT_TRUE(fitsTdlib(request.type, request.fields)) << request.type.toStdString();
}

} // namespace
