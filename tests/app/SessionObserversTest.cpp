// The root keeps the chat view model in step with the sessions: one merged list, the selection
// rules, the errors of the selected network, marking read while the user looks, notification
// clicks and waking from sleep.
#include "app/SessionObservers.h"
#include "AppRootFixture.h"
#include "app/ChatMerge.h"
#include "irc/IRCConnectionManager.h"
#include "platform/AppEvents.h"

#include <QRandomGenerator>
#include <QSet>
#include <gtest/gtest.h>
#include <map>

namespace {

using approot::telegramChat;

struct MergeCase {
  const char *name;
  QList<Chat> telegram;
  QList<Chat> jabber;
  QList<Chat> irc;
  QStringList expected;
};

void PrintTo(const MergeCase &c, std::ostream *out) {
  *out << c.name;
}

Chat chatOf(const QString &id, double lastActivity, bool pinned = false) {
  return telegramChat(id, lastActivity, pinned);
}

const MergeCase mergeCases[] = {
    {"PinnedBeforeNewer",
     {chatOf("1", 100)},
     {chatOf("jabber:a@x", 5, true)},
     {chatOf("irc:k:#c", 300)},
     {"jabber:a@x", "irc:k:#c", "1"}},
    {"NewestFirstAcrossNetworks",
     {chatOf("1", 10), chatOf("2", 30)},
     {chatOf("jabber:a@x", 20)},
     {chatOf("irc:k:#c", 40)},
     {"irc:k:#c", "2", "jabber:a@x", "1"}},
    {"SameTimeByIdWhateverTheSource",
     {chatOf("9", 50)},
     {chatOf("jabber:b@x", 50)},
     {chatOf("irc:k:#a", 50)},
     {"9", "irc:k:#a", "jabber:b@x"}},
    {"PinnedAmongThemselvesByTime",
     {chatOf("1", 10, true), chatOf("2", 20, true)},
     {},
     {chatOf("irc:k:#c", 99)},
     {"2", "1", "irc:k:#c"}},
};

class ChatMergeOrder : public ::testing::TestWithParam<MergeCase> {};

QStringList idsOf(const QList<Chat> &chats) {
  QStringList ids;
  for (const Chat &chat : chats)
    ids.append(chat.id);
  return ids;
}

} // namespace

TEST_P(ChatMergeOrder, PinnedThenNewestThenID) {
  const MergeCase &c = GetParam();
  EXPECT_EQ(idsOf(ChatMerge::merged(c.telegram, c.jabber, c.irc)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChatMergeOrder, ::testing::ValuesIn(mergeCases),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

TEST(ChatMergeOrder, EqualChatsKeepTheOrderOfTheSources) {
  Chat first = chatOf("same", 1);
  first.title = "from Telegram";
  Chat second = chatOf("same", 1);
  second.title = "from IRC";
  const QList<Chat> merged = ChatMerge::merged({first}, {}, {second});
  ASSERT_EQ(merged.size(), 2);
  EXPECT_EQ(merged[0].title, "from Telegram");
  EXPECT_EQ(merged[1].title, "from IRC");
}

// The window's list taken change by change (ChatViewModel::updateChats) against the whole merge
// of the three networks' lists: each step changes, adds or removes a few chats of one network
// (or many at once), with few distinct times and pinned chats, so that ties and the pinned group
// are common.
struct StepwiseCase {
  const char *name;
  int chatsPerNetwork;
  int maxBatch;
};

void PrintTo(const StepwiseCase &c, std::ostream *out) {
  *out << c.name;
}

class ChatMergeStepwise : public ::testing::TestWithParam<StepwiseCase> {};

TEST_P(ChatMergeStepwise, ChangeByChangeGivesTheWholeMergesOrder) {
  const StepwiseCase &c = GetParam();
  QRandomGenerator random(4815);
  const QStringList prefixes{"", "jabber:me@x:", "irc:k:"};
  std::map<QString, Chat> networks[3];
  ChatViewModel viewModel(std::make_shared<EmptyTelegramService>(false));
  for (int step = 0; step < 200; ++step) {
    const int network = int(random.bounded(3));
    QList<Chat> changed;
    QStringList removed;
    QSet<QString> touched;
    const int batch = 1 + int(random.bounded(c.maxBatch));
    for (int i = 0; i < batch; ++i) {
      const QString id = prefixes[network] + QString::number(random.bounded(c.chatsPerNetwork));
      if (touched.contains(id))
        continue;
      touched.insert(id);
      if (random.bounded(6) == 0) {
        if (networks[network].erase(id))
          removed.append(id);
        continue;
      }
      Chat chat = telegramChat(id, double(random.bounded(5)), random.bounded(6) == 0);
      chat.preview = QString::number(step);
      networks[network][id] = chat;
      changed.append(chat);
    }
    viewModel.updateChats(changed, removed);

    QList<Chat> lists[3];
    for (int n = 0; n < 3; ++n)
      for (const auto &[id, chat] : networks[n])
        lists[n].append(chat);
    ASSERT_EQ(viewModel.chats(), ChatMerge::merged(lists[0], lists[1], lists[2]))
        << "step " << step;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChatMergeStepwise,
                         ::testing::Values(StepwiseCase{"FewAtATime", 40, 3},
                                           StepwiseCase{"ManyAtATime", 40, 30},
                                           StepwiseCase{"FewChatsManyTies", 6, 4}),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

using SessionObserverRoot = approot::RecordingRoot;

TEST_F(SessionObserverRoot, EveryChatListChangeReachesTheViewModelMerged) {
  // Newer than the Jabber chat opened at set-up.
  constexpr double later = 4e9;
  root->session().setChats({telegramChat("10", later), telegramChat("20", later + 50)});
  settle();
  EXPECT_EQ(idsOf(model().chats()), (QStringList{"20", "10", jabberChat}));

  // The selected chat vanishes: the first chat of the list is selected.
  model().setSelectedChatID(QString("20"));
  settle();
  root->session().setChats({telegramChat("10", later)});
  settle();
  EXPECT_EQ(model().selectedChatID(), QString("10"));
}

TEST_F(SessionObserverRoot, NewlyOpenedChatsAreSelected) {
  // Jabber: merged first, then selected.
  const std::optional<QString> carol = root->jabberSession().openChat("carol@quorvex.test");
  ASSERT_TRUE(carol);
  settle();
  EXPECT_EQ(model().selectedChatID(), carol);
  EXPECT_TRUE(idsOf(model().chats()).contains(*carol));

  // Telegram: selected at once, its history asked for; the chat arrives with the chat list.
  telegramRequests.clear();
  root->session().setNewlyOpenedChatID(QString("777"));
  settle();
  EXPECT_EQ(model().selectedChatID(), QString("777"));
  EXPECT_TRUE(telegramRequests.contains("getChatHistory"));
}

TEST_F(SessionObserverRoot, ANotificationClickSelectsOnlyAListedChat) {
  root->session().setChats({telegramChat("31", 5), telegramChat("32", 1)});
  settle();
  model().setSelectedChatID(QString("31"));
  settle();

  AppEvents::shared().postOpenTelegramChat("99");
  settle();
  EXPECT_EQ(model().selectedChatID(), QString("31"));

  AppEvents::shared().postOpenTelegramChat("32");
  settle();
  EXPECT_EQ(model().selectedChatID(), QString("32"));
}

TEST_F(SessionObserverRoot, SessionErrorsReachTheMessagingErrorOnlyForTheSelectedNetwork) {
  root->session().setChats({telegramChat("41", 5)});
  settle();
  model().setSelectedChatID(QString("41"));
  settle();
  // An IRC failure while a Telegram chat is selected stays the IRC manager's.
  EXPECT_FALSE(root->ircSession().sendText("hello", "irc:gone:#x"));
  settle();
  ASSERT_TRUE(root->ircSession().chatError());
  EXPECT_EQ(model().messagingError(), std::nullopt);

  // Selecting clears the error; a Jabber failure while its chat is selected reaches it.
  model().setMessagingError(QString("old"));
  model().setSelectedChatID(jabberChat);
  settle();
  EXPECT_EQ(model().messagingError(), std::nullopt);
  EXPECT_FALSE(root->jabberSession().sendText("hello", jabberChat));
  settle();
  ASSERT_TRUE(root->jabberSession().chatError());
  EXPECT_EQ(model().messagingError(), root->jabberSession().chatError());
}

TEST_F(SessionObserverRoot, TelegramMessagesAreReadOnlyWhileTheUserLooksAtTheWindow) {
  root->session().setChats({telegramChat("4242", 5)});
  settle();
  model().setSelectedChatID(QString("4242"));
  settle();
  root->activity().pin(false);
  settle();
  telegramRequests.clear();

  Message incoming;
  incoming.id = "1048576";
  incoming.text = "while away";
  incoming.isUnread = true;
  root->session().setMessagesByChat({{"4242", {incoming}}});
  settle();
  EXPECT_EQ(model().selectedChat()->messages.size(), 1);
  EXPECT_FALSE(telegramRequests.contains("viewMessages"));

  // Coming back reads what came meanwhile.
  root->activity().pin(true);
  settle();
  EXPECT_EQ(telegramRequests.count("viewMessages"), 1);

  // Looked at: a new message is read as it comes.
  Message next = incoming;
  next.id = "2097152";
  root->session().setMessagesByChat({{"4242", {incoming, next}}});
  settle();
  EXPECT_EQ(telegramRequests.count("viewMessages"), 2);
}

TEST_F(SessionObserverRoot, LeavingTheWindowClearsTheActiveChatAndComingBackRestoresIt) {
  model().setSelectedChatID(jabberChat);
  settle();
  EXPECT_EQ(root->jabberSession().conversations().activeChatID(), jabberChat);
  root->activity().pin(false);
  settle();
  EXPECT_EQ(root->jabberSession().conversations().activeChatID(), std::nullopt);
  // Chosen while away: the sessions are told once the user is back.
  const std::optional<QString> carol = root->jabberSession().openChat("carol@quorvex.test");
  settle();
  EXPECT_EQ(model().selectedChatID(), carol);
  EXPECT_EQ(root->jabberSession().conversations().activeChatID(), std::nullopt);
  root->activity().pin(true);
  settle();
  EXPECT_EQ(root->jabberSession().conversations().activeChatID(), carol);
}

// Without a pinned answer the window's own state counts: active while it has the focus and is
// not minimised.
TEST(AppActivity, FollowsTheApplicationAndTheMinimisedWindow) {
  QWidget window;
  AppActivity activity;
  activity.watchWindow(&window);
  QSignalSpy changes(&activity, &AppActivity::activeChanged);
  // A display without a window manager gives the focus only to a mapped window, which a loaded
  // machine may map late: ask again until it is given.
  const auto focus = [&] {
    return testsupport::waitUntil(
        [&] {
          if (!activity.isActive())
            window.activateWindow();
          return activity.isActive();
        },
        15000);
  };
  window.show();
  ASSERT_TRUE(focus()) << "the display gave the window no focus";
  window.showMinimized();
  ASSERT_TRUE(testsupport::waitUntil([&] { return !activity.isActive(); }));
  window.showNormal();
  ASSERT_TRUE(focus()) << "the display gave the shown window no focus";
  // Minimising and coming back were both announced (the first focus may have been there).
  ASSERT_GE(changes.count(), 2);
  EXPECT_EQ(changes.at(changes.count() - 2).at(0).toBool(), false);
  EXPECT_EQ(changes.last().at(0).toBool(), true);
  // A pinned answer wins until released.
  activity.pin(false);
  EXPECT_FALSE(activity.isActive());
  activity.pin(std::nullopt);
  EXPECT_TRUE(activity.isActive());
}
