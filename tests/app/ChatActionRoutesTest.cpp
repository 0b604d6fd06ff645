// The twenty handlers of the chat view model, each taken to the session its chat id names.
#include "AppRootFixture.h"
#include "app/AppRootView.h"
#include "core/ChatViewModel.h"
#include "irc/IRCConnectionManager.h"
#include "jabber/JabberCredentialStore.h"
#include "jabber/JabberSession.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// A bare number, with no "irc:" or "jabber:" in front; the tests below expect such an id to be
// routed to Telegram.
constexpr auto routeTelegramChat = "4242";

using RoutedRoot = approot::RecordingRoot;

// A file to send: the session sends only files that exist.
QString routeFile() {
  // Static, so the folder lasts until the test process ends. A local QTemporaryDir would delete
  // the folder on return, and the path handed to a handler would name no file. Later calls rewrite
  // the same file.
  static QTemporaryDir folder;
  const QString path = folder.filePath("attachment.png");
  QFile file(path);
  if (file.open(QIODevice::WriteOnly))
    file.write("not really a picture");
  return path;
}

// One row of the table below. The name becomes part of the test's name, so it has to be unique and
// free of spaces. The call takes the view model as an argument because the table exists before any
// fixture does.
struct TelegramOnlyCase {
  const char *name;
  std::function<void(ChatViewModel &)> call;
};

// GoogleTest finds this through the type's namespace and prints the name for a failing case,
// instead of the struct's raw bytes.
void PrintTo(const TelegramOnlyCase &c, std::ostream *out) {
  *out << c.name;
}

// The Telegram-only handlers: each reaches the Telegram session.
const TelegramOnlyCase telegramOnlyCases[] = {
    {"Send", [](ChatViewModel &m) { m.liveSendHandler("hi", "4242", std::nullopt); }},
    {"Photo", [](ChatViewModel &m) { m.livePhotoHandler(routeFile(), "", "4242"); }},
    {"Sticker",
     [](ChatViewModel &m) {
       StickerChoice sticker;
       sticker.fileID = 5;
       m.liveStickerHandler(sticker, "4242");
     }},
    {"Document", [](ChatViewModel &m) { m.liveDocumentHandler(routeFile(), "c", "4242"); }},
    {"RichMedia",
     [](ChatViewModel &m) {
       m.liveRichMediaHandler(routeFile(), MessageMediaKind::video, "", "4242");
     }},
    {"Edit", [](ChatViewModel &m) { m.liveEditHandler("7", "new", "4242"); }},
    {"Delete", [](ChatViewModel &m) { m.liveDeleteHandler("7", "4242"); }},
    {"Reaction", [](ChatViewModel &m) { m.liveReactionHandler("👍", false, "7", "4242"); }},
    {"Forward", [](ChatViewModel &m) { m.liveForwardHandler("7", "4242", "4343"); }},
    {"LoadOlder", [](ChatViewModel &m) { m.loadOlderHandler("4242", "7"); }},
    {"Typing", [](ChatViewModel &m) { m.typingHandler(true, "4242"); }},
    {"ContactSearch", [](ChatViewModel &m) { m.contactSearchHandler("ann"); }},
    {"OpenContact", [](ChatViewModel &m) { m.openContactHandler(99); }},
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the one the fixture already has.
class TelegramOnlyRoutes : public RoutedRoot,
                           public ::testing::WithParamInterface<TelegramOnlyCase> {};

} // namespace

TEST_P(TelegramOnlyRoutes, ReachTelegram) {
  // No event loop turn separates the call from the check, so a handler has to pass its request on
  // before it returns. Which request arrives is not compared.
  GetParam().call(model());
  EXPECT_FALSE(telegramRequests.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Handlers, TelegramOnlyRoutes, ::testing::ValuesIn(telegramOnlyCases),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(RoutedRoot, FlagsAndDraftsGoToTheSessionTheChatIDNames) {
  // Jabber: the conversation changes (a draft shows from the next publication on); Telegram
  // hears nothing.
  model().draftHandler("later", jabberChat);
  // These calls come after the draft on purpose: what they publish is what makes the draft visible
  // in the chat read below.
  model().muteChatHandler(true, jabberChat);
  model().archiveChatHandler(true, jabberChat);
  model().pinChatHandler(true, jabberChat, true);
  model().markUnreadHandler(true, jabberChat);
  const Chat chat = jabberChatValue();
  EXPECT_TRUE(chat.isMuted);
  EXPECT_TRUE(chat.isArchived);
  EXPECT_TRUE(chat.isPinned);
  EXPECT_TRUE(chat.isMarkedUnread);
  EXPECT_EQ(chat.draftText, "later");
  EXPECT_TRUE(telegramRequests.isEmpty());

  // IRC without a session for the chat: dropped, but the IRC chats are published again.
  QSignalSpy published(&root->ircSession(), &IRCConnectionManager::chatsChanged);
  model().muteChatHandler(true, "irc:gone:#x");
  model().draftHandler("text", "irc:gone:#x");
  // One publication for each of the two dropped calls, counted without turning the event loop.
  EXPECT_EQ(published.count(), 2);
  EXPECT_TRUE(telegramRequests.isEmpty());

  // Anything else is Telegram's.
  model().muteChatHandler(true, routeTelegramChat);
  model().archiveChatHandler(true, routeTelegramChat);
  model().pinChatHandler(true, routeTelegramChat, false);
  model().draftHandler("soon", routeTelegramChat);
  // The list was still empty just above, so four calls with one request each make 4.
  EXPECT_EQ(telegramRequests.size(), 4) << telegramRequests.join(", ").toStdString();
}

TEST_F(RoutedRoot, MarkingATelegramChatReadAlsoMarksItsMessagesRead) {
  Message incoming;
  incoming.id = "77";
  Chat chat;
  chat.id = routeTelegramChat;
  chat.messages = {incoming};
  model().replaceChats({chat});

  model().markUnreadHandler(true, routeTelegramChat);
  ASSERT_EQ(telegramRequests.size(), 1);
  // Kept to compare with later: marking read and marking unread record the same text, so it
  // identifies the kind of request and not the flag's value.
  const QString flagRequest = telegramRequests.first();

  telegramRequests.clear();
  model().markUnreadHandler(false, routeTelegramChat);
  // Marking read sends two requests, the flag first and then the one for the messages.
  ASSERT_EQ(telegramRequests.size(), 2);
  EXPECT_EQ(telegramRequests[0], flagRequest);
  EXPECT_EQ(telegramRequests[1], "viewMessages");

  // A chat the view model does not hold: the flag alone.
  telegramRequests.clear();
  model().markUnreadHandler(false, "5151");
  EXPECT_EQ(telegramRequests, QStringList{flagRequest});
}

TEST_F(RoutedRoot, JabberAndIRCSendsAnswerAndLeaveTheSessionsErrorText) {
  // Not connected: Jabber refuses and says why.
  EXPECT_FALSE(model().jabberSendHandler("hello", jabberChat));
  // Checked first because two empty optionals would also compare equal in the next line.
  ASSERT_TRUE(root->jabberSession().chatError().has_value());
  EXPECT_EQ(model().messagingError(), root->jabberSession().chatError());

  EXPECT_FALSE(model().ircSendHandler("hello", "irc:gone:#x"));
  // The IRC refusal has replaced the Jabber text that the view model showed a moment ago.
  EXPECT_EQ(model().messagingError(),
            QString::fromLatin1(IRCConnectionManager::accountUnavailableText));
  EXPECT_TRUE(telegramRequests.isEmpty());
}
