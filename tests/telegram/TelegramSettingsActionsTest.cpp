/*
 * Drives each chat settings action of a session and checks what reaches the session's request
 * sender. The sender here is a lambda that stores type and fields in a list, so a test calls an
 * action and reads the list straight afterwards. One table pairs each action with its expected
 * request, and three tests share it: exact content, fit with TDLib's request shape, and silence
 * for ids that name no Telegram chat. A last test covers how the sign and size of a chat id are
 * read.
 */
#include "SendRequestCases.h"
#include "TelegramCaseName.h"
#include "support/telegram/TdlibRequestShape.h"
#include "telegram/TelegramChatSettings.h"
#include "telegram/TelegramSession.h"

#include <QDateTime>
#include <QJsonDocument>
#include <functional>
#include <gtest/gtest.h>

namespace {

using SettingsRequest = sendcases::Request;

// The lambda holds this, so a fixture must stay where it was built. The list is declared before
// the session and so outlives it, whatever the session sends while it is built or destroyed.
struct SettingsFixture {
  QList<SettingsRequest> sent;
  TelegramSession session{[this](const QString &type, const QJsonObject &fields) {
    sent << SettingsRequest{type, fields};
  }};
};

using SettingsAction = std::function<void(TelegramSession &, const QString &chatID)>;

// The texts are plain pointers that the case doesn't own: what they point at must live until the
// last test has run.
struct SettingsCase {
  const char *name;
  SettingsAction action;
  const char *type;
  // The request's fields; a draft's "date" is checked apart, as it is the clock's.
  const char *fields;
};

// GoogleTest finds this by argument type and prints the name in failure messages instead of the
// bytes of the struct.
void PrintTo(const SettingsCase &c, std::ostream *out) {
  *out << c.name;
}

// Text that doesn't parse gives an empty object, so a slip in an expected text shows up as a
// mismatch rather than a crash.
QJsonObject settingsJson(const char *text) {
  return QJsonDocument::fromJson(text).object();
}

QString notificationSettings(int muteFor) {
  return QStringLiteral(
             R"({"@type":"chatNotificationSettings","use_default_mute_for":false,"mute_for":%1,
      "use_default_sound":true,"sound_id":0,"use_default_show_preview":true,"show_preview":true,
      "use_default_mute_stories":true,"mute_stories":false,"use_default_story_sound":true,
      "story_sound_id":0,"use_default_show_story_poster":true,"show_story_poster":true,
      "use_default_disable_pinned_message_notifications":true,
      "disable_pinned_message_notifications":false,
      "use_default_disable_mention_notifications":true,"disable_mention_notifications":false})")
      .arg(muteFor);
}

// Muting expects the largest signed 32-bit value and unmuting expects 0. Both constants must stay
// above the table's instantiation, since globals of one file are initialised from top to bottom.
const QString muteOn = notificationSettings(2147483647);
const QString muteOff = notificationSettings(0);

// Joins adjacent string literals, so the argument must itself be a literal holding a JSON string
// with its quotes.
#define SETTINGS_DRAFT(text)                                                                       \
  R"({"chat_id":-100,"topic_id":null,"draft_message":{"@type":"draftMessage","reply_to":null,)"    \
  R"("content":{"@type":"draftMessageContentText","text":{"@type":"formattedText","text":)" text   \
  R"(,"entities":[]},"link_preview_options":null},"effect_id":0,"suggested_post_info":null}})"

std::vector<SettingsCase> settingsCases() {
  // Static because the cases keep c_str() pointers into these strings after the function returns;
  // plain locals would leave them dangling.
  static const std::string muteOnFields =
      R"({"chat_id":-100,"notification_settings":)" + muteOn.toStdString() + "}";
  static const std::string muteOffFields =
      R"({"chat_id":-100,"notification_settings":)" + muteOff.toStdString() + "}";
  return {
      {"Mute", [](TelegramSession &s, const QString &id) { s.chatSettings().setMuted(true, id); },
       "setChatNotificationSettings", muteOnFields.c_str()},
      {"Unmute",
       [](TelegramSession &s, const QString &id) { s.chatSettings().setMuted(false, id); },
       "setChatNotificationSettings", muteOffFields.c_str()},
      {"Archive",
       [](TelegramSession &s, const QString &id) { s.chatSettings().setArchived(true, id); },
       "addChatToList", R"({"chat_id":-100,"chat_list":{"@type":"chatListArchive"}})"},
      {"Unarchive",
       [](TelegramSession &s, const QString &id) { s.chatSettings().setArchived(false, id); },
       "addChatToList", R"({"chat_id":-100,"chat_list":{"@type":"chatListMain"}})"},
      {"PinInArchive",
       [](TelegramSession &s, const QString &id) { s.chatSettings().setPinned(true, id, true); },
       "toggleChatIsPinned",
       R"({"chat_list":{"@type":"chatListArchive"},"chat_id":-100,"is_pinned":true})"},
      {"UnpinInMain",
       [](TelegramSession &s, const QString &id) { s.chatSettings().setPinned(false, id, false); },
       "toggleChatIsPinned",
       R"({"chat_list":{"@type":"chatListMain"},"chat_id":-100,"is_pinned":false})"},
      {"MarkUnread",
       [](TelegramSession &s, const QString &id) { s.chatSettings().setMarkedUnread(true, id); },
       "toggleChatIsMarkedAsUnread", R"({"chat_id":-100,"is_marked_as_unread":true})"},
      {"MarkRead",
       [](TelegramSession &s, const QString &id) { s.chatSettings().setMarkedUnread(false, id); },
       "toggleChatIsMarkedAsUnread", R"({"chat_id":-100,"is_marked_as_unread":false})"},
      {"DraftKeepsSurroundingSpaces",
       [](TelegramSession &s, const QString &id) {
         // Spaces and the newline at both ends must survive. In the raw expected text, \n is a
         // JSON escape, which the parser turns into the same newline.
         s.chatSettings().saveDraft(u"  hi there \n"_qs, id);
       },
       "setChatDraftMessage", SETTINGS_DRAFT(R"("  hi there \n")")},
      {"WhiteSpaceDraftClears",
       [](TelegramSession &s, const QString &id) {
         s.chatSettings().saveDraft(u" \n\t \r\n"_qs, id);
       },
       "setChatDraftMessage", R"({"chat_id":-100,"topic_id":null,"draft_message":null})"},
      {"EmptyDraftClears",
       [](TelegramSession &s, const QString &id) { s.chatSettings().saveDraft({}, id); },
       "setChatDraftMessage", R"({"chat_id":-100,"topic_id":null,"draft_message":null})"},
      {"Typing",
       [](TelegramSession &s, const QString &id) { s.chatSettings().setTyping(true, id); },
       "sendChatAction",
       R"({"chat_id":-100,"topic_id":null,"business_connection_id":"",
           "action":{"@type":"chatActionTyping"}})"},
      {"StoppedTyping",
       [](TelegramSession &s, const QString &id) { s.chatSettings().setTyping(false, id); },
       "sendChatAction",
       R"({"chat_id":-100,"topic_id":null,"business_connection_id":"",
           "action":{"@type":"chatActionCancel"}})"},
  };
}

class ChatSettingsRequests : public testing::TestWithParam<SettingsCase> {};

TEST_P(ChatSettingsRequests, SendsExactlyTheRequestAndChangesNothingLocally) {
  SettingsFixture fixture;
  // The session gets a chat so that a change made locally would show in the final comparison.
  Chat chat;
  chat.id = u"-100"_qs;
  fixture.session.setChats({chat});
  const qint64 before = QDateTime::currentSecsSinceEpoch();
  GetParam().action(fixture.session, u"-100"_qs);
  const qint64 after = QDateTime::currentSecsSinceEpoch();

  ASSERT_EQ(fixture.sent.size(), 1);
  SettingsRequest request = fixture.sent[0];
  QJsonObject draft = request.fields.value(u"draft_message"_qs).toObject();
  // Empty for a null draft and for requests that have none, so the date check runs just for drafts
  // with text. A draft without a date would read as 0 and fail the lower bound.
  if (!draft.isEmpty()) {
    const qint64 date = draft.take(u"date"_qs).toInteger();
    EXPECT_GE(date, before);
    EXPECT_LE(date, after);
    // The draft is a copy, so taking the date out has no effect on the request until the copy is
    // put back.
    request.fields.insert(u"draft_message"_qs, draft);
  }
  EXPECT_EQ(request, (SettingsRequest{GetParam().type, settingsJson(GetParam().fields)}));
  // The chat changes only when TDLib reports its new state.
  EXPECT_EQ(fixture.session.chats(), QList<Chat>{chat});
}

// No chat is set here, so the actions must build their requests from the id alone. The draft's
// date stays in and is checked with the rest.
TEST_P(ChatSettingsRequests, FitsTdlib) {
  SettingsFixture fixture;
  GetParam().action(fixture.session, u"-100"_qs);
  ASSERT_EQ(fixture.sent.size(), 1);
  EXPECT_TRUE(fitsTdlib(fixture.sent[0].type, fixture.sent[0].fields));
}

TEST_P(ChatSettingsRequests, SendsNothingForAnIdThatIsNoTelegramChat) {
  // Covers ids of other protocols, a sign without digits, an empty id, digits followed by a
  // letter, and a 20-digit number beyond the 64-bit maximum of 9223372036854775807. Each id gets a
  // new fixture, so a failure for one doesn't spill into the next.
  for (const QString &id : QStringList{u"jabber:a@b.example"_qs, u"irc:net/#room"_qs, u"-"_qs,
                                       u"+"_qs, QString(), u"12a"_qs, u"99999999999999999999"_qs}) {
    SettingsFixture fixture;
    GetParam().action(fixture.session, id);
    EXPECT_TRUE(fixture.sent.isEmpty()) << id.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(TelegramChatSettings, ChatSettingsRequests,
                         testing::ValuesIn(settingsCases()), conversiontest::CaseName());

// A leading plus is accepted, so "+42" gives 42, and -1001234567890 needs more than 32 bits, so a
// narrower conversion on the way would fail here.
TEST(TelegramChatSettings, ReadsTheChatIdWithItsSign) {
  SettingsFixture fixture;
  fixture.session.chatSettings().setArchived(true, u"+42"_qs);
  fixture.session.chatSettings().setArchived(true, u"-1001234567890"_qs);
  ASSERT_EQ(fixture.sent.size(), 2);
  EXPECT_EQ(fixture.sent[0].fields.value(u"chat_id"_qs).toInteger(), 42);
  EXPECT_EQ(fixture.sent[1].fields.value(u"chat_id"_qs).toInteger(), -1001234567890);
}

} // namespace
