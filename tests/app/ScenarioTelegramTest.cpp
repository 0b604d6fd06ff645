// Telegram as a person meets it in the window: signing in with Telegram reaches the telephone
// number card with the real TDLib (offline); past it, over the scripted stand-in, the account
// is ready with its chats, and a message in another chat, while the window is minimised, posts
// a notification whose click brings the window back on that chat.
#include "AppTestSupport.h"
#include "GateWindow.h"
#include "ScriptedTelegram.h"
#include "app/ChatListModel.h"
#include "app/ChatListView.h"
#include "app/ContentView.h"
#include "platform/ActivationToken.h"
#include "support/FakeNotificationServer.h"
#include "telegram/TelegramLoginView.h"

#include <QListView>
#include <gtest/gtest.h>

namespace {

using Panel = SignInGateRule::Panel;

QJsonObject telegramUpdate(const char *type, const QJsonObject &fields) {
  QJsonObject update = fields;
  update.insert("@type", type);
  return update;
}

QJsonObject listedChat(qint64 id, const QString &title, const char *order) {
  QJsonObject chat = ScriptedTelegram::privateChat(id, title);
  chat.insert("positions", QJsonArray{QJsonObject{{"@type", "chatPosition"},
                                                  {"list", QJsonObject{{"@type", "chatListMain"}}},
                                                  {"order", order},
                                                  {"is_pinned", false}}});
  return chat;
}

} // namespace

TEST(ScenarioTelegram, SigningInReachesThePhoneNumberCardWithTheRealTDLib) {
  apptest::ScenarioShots shots("telegram-sign-in");
  approot::RootWorld world;
  apptest::GateWindow g(world, approot::bundleWithCredentials());
  g.open();
  ASSERT_TRUE(testsupport::waitUntil([&] { return g.shows(Panel::welcome); }));
  shots.take(&g.gate(), "welcome");
  QTest::mouseClick(g.gate().signInWithTelegramButton(), Qt::LeftButton);
  EXPECT_TRUE(g.root().telegramEnabled());
  shots.take(g.window.get(), "connecting");
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return g.root().session().step() == TelegramSessionStep::phoneNumber(); }, 30000))
      << g.root().session().step().reason().toStdString();
  ASSERT_TRUE(testsupport::waitUntil([&] { return g.shows(Panel::telegramSignIn); }));
  EXPECT_TRUE(apptest::shown(g.gate().telegramLoginView()->phoneNumberField()));
  shots.take(&g.gate(), "phone-number");
  g.root().session().shutDown();
}

TEST(ScenarioTelegram, ReadyWithChatsAndANotificationClickBringsTheChatForward) {
  testsupport::FakeNotificationServer server;
  ASSERT_TRUE(server.isRegistered());
  NotificationService notifications;
  apptest::ScenarioShots shots("telegram-ready");
  approot::RootWorld world;
  world.preferences->setBool(PreferenceKeys::telegramEnabled, true);
  world.preferences->setString(PreferenceKeys::initialProtocolChoice, "telegram");
  ScriptedTdjson tdlib;
  tdlib.queue(ScriptedTelegram::authorization("authorizationStateWaitTdlibParameters"));
  tdlib.queue(ScriptedTelegram::authorization("authorizationStateReady"));
  tdlib.queue(telegramUpdate("updateNewChat", {{"chat", listedChat(61, "Ann", "9000")}}));
  tdlib.queue(telegramUpdate("updateNewChat", {{"chat", listedChat(62, "Ben", "8000")}}));

  apptest::GateWindow g(world, approot::bundleWithCredentials());
  g.adjust = [&](AppRootParts &parts) {
    parts.notifications = &notifications;
    parts.prepareTelegram = [](TelegramSession &session) {
      session.setLibraryFolder(ScriptedTdjson::folder());
      session.setReceiveInterval(10);
    };
  };
  g.open();
  ChatViewModel &model = g.root().chatViewModel();
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return g.root().session().isReady() && model.chats().size() == 2; }, 15000))
      << g.root().session().step().reason().toStdString();
  EXPECT_FALSE(g.gate().isVisible());
  g.selectChat("61");
  shots.take(g.window.get(), "ready");

  // Ben writes while the window is minimised.
  g.window->showMinimized();
  ASSERT_TRUE(testsupport::waitUntil([&] { return g.window->isMinimized(); }));
  tdlib.queue(telegramUpdate(
      "updateNewMessage",
      {{"message",
        QJsonObject{{"@type", "message"},
                    {"id", 1048576},
                    {"chat_id", 62},
                    {"sender_id", QJsonObject{{"@type", "messageSenderUser"}, {"user_id", 62}}},
                    {"date", 1700000000},
                    {"content", QJsonObject{{"@type", "messageText"},
                                            {"text", QJsonObject{{"@type", "formattedText"},
                                                                 {"text", "are you there?"},
                                                                 {"entities", QJsonArray()}}}}}}}}));
  ASSERT_TRUE(testsupport::waitUntil([&] { return !server.notifyCalls.isEmpty(); }, 10000));
  const testsupport::FakeNotificationServer::NotifyCall call = server.notifyCalls.last();
  EXPECT_EQ(call.summary, "Ben");
  EXPECT_EQ(call.body, "are you there?");

  // Clicked on a server that hands over an activation token: on X11 the window comes forward
  // as without one, and the token is gone once it has.
  server.emitClickWithToken(call.assignedID, NotificationService::defaultAction, "click-token");
  ASSERT_TRUE(testsupport::waitUntil([&] { return model.selectedChatID() == "62"; }, 10000));
  EXPECT_FALSE(qEnvironmentVariableIsSet(ActivationToken::environmentVariable));
  // Brought back from the minimised state. Which window ends up with the keyboard is not
  // checked: the test display has no window manager and the other tests' windows on it take
  // the focus as they please.
  EXPECT_TRUE(testsupport::waitUntil([&] { return !g.window->isMinimized(); }));
  shots.take(g.window.get(), "notification-clicked");
  g.root().session().shutDown();
}
