// Telegram as a person meets it in the window: signing in with Telegram reaches the telephone
// number card with the real TDLib (offline); past it, over the scripted stand-in, the account
// is ready with its chats; a message in another chat, while the window is minimised, posts
// a notification whose click brings the window back on that chat; a sticker chosen in the
// composer's picker is sent and shown, and a message forwarded through the forward sheet
// arrives in the other chat.
#include "AppTestSupport.h"
#include "GateWindow.h"
#include "ScriptedTelegram.h"
#include "app/ChatListModel.h"
#include "app/ChatListView.h"
#include "app/ContentView.h"
#include "conversation/ConversationMessageActions.h"
#include "conversation/ConversationView.h"
#include "conversation/ForwardDestinationModel.h"
#include "conversation/ForwardMessageView.h"
#include "conversation/Popover.h"
#include "conversation/StickerGrid.h"
#include "conversation/StickerMenuButton.h"
#include "conversation/StickerPickerView.h"
#include "platform/ActivationToken.h"
#include "support/EnvironmentChanges.h"
#include "support/FakeNotificationServer.h"
#include "support/telegram/StickerObject.h"
#include "telegram/TelegramLoginView.h"
#include "transcript/FileDropWebView.h"
#include "transcript/WebMessageTranscriptView.h"

#include <QAbstractButton>
#include <QImage>
#include <QListView>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWebEnginePage>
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

// A message of the chat as TDLib gives it; an outgoing one is the user's (id 1), an incoming
// one is from the other side of the private chat.
QJsonObject chatMessage(qint64 id, qint64 chatID, bool outgoing, const QJsonObject &content) {
  return {{"@type", "message"},
          {"id", id},
          {"chat_id", chatID},
          {"sender_id",
           QJsonObject{{"@type", "messageSenderUser"}, {"user_id", outgoing ? 1 : chatID}}},
          {"is_outgoing", outgoing},
          {"date", 1700000000},
          {"content", content}};
}

// What TDLib reports for a message the user sends: the pending copy, then its success under the
// id the server gave it.
void sendSucceeds(ScriptedTdjson &tdlib, QJsonObject pending, const QJsonObject &sent) {
  pending.insert("sending_state",
                 QJsonObject{{"@type", "messageSendingStatePending"}, {"sending_id", 1}});
  tdlib.queue(telegramUpdate("updateNewMessage", {{"message", pending}}));
  tdlib.queue(telegramUpdate("updateMessageSendSucceeded",
                             {{"message", sent}, {"old_message_id", pending.value("id")}}));
}

int sentCount(const ScriptedTdjson &tdlib, const QString &type) {
  const QList<QJsonObject> sent = tdlib.sentRequests();
  return int(std::count_if(sent.begin(), sent.end(), [&](const QJsonObject &request) {
    return request.value("@type").toString() == type;
  }));
}

// Answers the last request of that type, carrying its "@extra" as TDLib does.
void answer(ScriptedTdjson &tdlib, const QString &type, QJsonObject reply) {
  const QJsonObject request = lastSent(tdlib, type);
  ASSERT_FALSE(request.isEmpty()) << "no " << type.toStdString() << " was sent";
  reply.insert("@extra", request.value("@extra"));
  tdlib.queue(reply);
}

// What a script yields in the page, once it has answered.
QVariant pageValue(QWebEnginePage &page, const QString &script) {
  auto result = std::make_shared<std::optional<QVariant>>();
  page.runJavaScript(script, [result](const QVariant &value) { *result = value; });
  testsupport::waitUntil([&] { return result->has_value(); });
  return result->value_or(QVariant());
}

// The centre of the element in the view, once it is laid out and shown; none otherwise.
std::optional<QPoint> shownCentre(QWebEngineView &view, const QString &selector) {
  const QVariantList box =
      pageValue(*view.page(), "(() => { const r = document.querySelector(\"" + selector +
                                  "\")?.getBoundingClientRect(); return r && r.width > 0 ?"
                                  " [r.left + r.width / 2, r.top + r.height / 2] : null; })()")
          .toList();
  if (box.size() != 2)
    return std::nullopt;
  return QPoint(qRound(box[0].toDouble()), qRound(box[1].toDouble()));
}

// The window over the stand-in TDLib, signed in, with Ann's and Ben's chats listed.
struct ReadyWindow {
  approot::RootWorld world;
  ScriptedTdjson tdlib;
  apptest::GateWindow g{world, approot::bundleWithCredentials()};

  void open(NotificationService *notifications = nullptr) {
    world.preferences->setBool(PreferenceKeys::telegramEnabled, true);
    world.preferences->setString(PreferenceKeys::initialProtocolChoice, "telegram");
    tdlib.queue(ScriptedTelegram::authorization("authorizationStateWaitTdlibParameters"));
    tdlib.queue(ScriptedTelegram::authorization("authorizationStateReady"));
    tdlib.queue(telegramUpdate("updateUser", {{"user", ScriptedTelegram::user(61, "Ann", "")}}));
    tdlib.queue(telegramUpdate("updateUser", {{"user", ScriptedTelegram::user(62, "Ben", "")}}));
    tdlib.queue(telegramUpdate("updateNewChat", {{"chat", listedChat(61, "Ann", "9000")}}));
    tdlib.queue(telegramUpdate("updateNewChat", {{"chat", listedChat(62, "Ben", "8000")}}));
    g.adjust = [notifications](AppRootParts &parts) {
      if (notifications)
        parts.notifications = notifications;
      parts.prepareTelegram = [](TelegramSession &session) {
        session.setLibraryFolder(ScriptedTdjson::folder());
        session.setReceiveInterval(10);
      };
    };
    g.open();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return g.root().session().isReady() && model().chats().size() == 2; }, 15000))
        << g.root().session().step().reason().toStdString();
    EXPECT_FALSE(g.gate().isVisible());
  }
  ~ReadyWindow() {
    if (g.window)
      g.root().session().shutDown();
  }
  ChatViewModel &model() const { return g.root().chatViewModel(); }
  std::optional<Message> message(const QString &chatID, const QString &messageID) const {
    for (const Chat &chat : model().chats())
      for (const Message &each : chat.messages)
        if (chat.id == chatID && each.id == messageID)
          return each;
    return std::nullopt;
  }
  ConversationView &pane() const { return *g.window->findChild<ConversationView *>(); }
  // Whether the shown transcript has an element that the selector finds.
  bool transcriptShows(const QString &selector) const {
    WebMessageTranscriptView *view = pane().transcriptView();
    return view && view->isSettled() &&
           pageValue(*view->webView().page(),
                     "document.querySelector(\"" + selector + "\") !== null")
               .toBool();
  }
};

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
  ReadyWindow ready;
  ready.open(&notifications);
  apptest::GateWindow &g = ready.g;
  ScriptedTdjson &tdlib = ready.tdlib;
  ChatViewModel &model = ready.model();
  g.selectChat("61");
  shots.take(g.window.get(), "ready");

  // Ben writes while the window is minimised.
  g.window->showMinimized();
  ASSERT_TRUE(testsupport::waitUntil([&] { return g.window->isMinimized(); }));
  tdlib.queue(telegramUpdate(
      "updateNewMessage",
      {{"message", chatMessage(1048576, 62, false, textContent("are you there?"))}}));
  ASSERT_TRUE(testsupport::waitUntil([&] { return !server.notifyCalls.isEmpty(); }, 10000));
  const testsupport::FakeNotificationServer::NotifyCall call = server.notifyCalls.last();
  EXPECT_EQ(call.summary, "Ben");
  EXPECT_EQ(call.body, "are you there?");

  // Clicked on a server that hands over an activation token: X11 takes none, so the window
  // comes forward as without one and the environment, which the web engine's threads read
  // while this runs, is left alone.
  testsupport::EnvironmentChanges environmentChanges;
  server.emitClickWithToken(call.assignedID, NotificationService::defaultAction, "click-token");
  ASSERT_TRUE(testsupport::waitUntil([&] { return model.selectedChatID() == "62"; }, 10000));
  // Brought back from the minimised state. Which window ends up with the keyboard is not
  // checked: the test display has no window manager and the other tests' windows on it take
  // the focus as they please.
  EXPECT_TRUE(testsupport::waitUntil([&] { return !g.window->isMinimized(); }));
  EXPECT_EQ(QGuiApplication::platformName(), "xcb");
  EXPECT_EQ(environmentChanges.stop(), QStringList());
  EXPECT_FALSE(qEnvironmentVariableIsSet(ActivationToken::environmentVariable));
  shots.take(g.window.get(), "notification-clicked");
}

TEST(ScenarioTelegram, AStickerFromThePickerAndAForwardThroughTheSheet) {
  apptest::ScenarioShots shots("telegram-sticker-forward");
  QTemporaryDir pictures;
  const QString png = pictures.filePath("cat.png");
  QImage cat(64, 64, QImage::Format_ARGB32);
  cat.fill(Qt::magenta);
  ASSERT_TRUE(cat.save(png));
  ReadyWindow ready;
  ready.open();
  apptest::GateWindow &g = ready.g;
  ScriptedTdjson &tdlib = ready.tdlib;
  // Ann's chat opens on what she wrote earlier, from its history (an earlier message is no news:
  // it posts no notification).
  g.selectChat("61");
  ASSERT_TRUE(testsupport::waitUntil([&] { return !lastSent(tdlib, "getChatHistory").isEmpty(); }));
  answer(tdlib, "getChatHistory",
         {{"@type", "messages"},
          {"total_count", 1},
          {"messages", QJsonArray{chatMessage(2097152, 61, false, textContent("look at this"))}}});
  ASSERT_TRUE(testsupport::waitUntil([&] { return ready.transcriptShows("#m-2097152"); }, 20000));

  // The composer's "Stickers" opens the picker, which loads the recent stickers.
  auto *stickers = apptest::child<StickerMenuButton>(*g.window, "stickerMenuButton");
  ASSERT_TRUE(stickers && testsupport::waitUntil([&] { return apptest::shown(stickers); }));
  // (The session asked for them once already when it became ready.)
  const int asked = sentCount(tdlib, "getRecentStickers");
  QTest::mouseClick(stickers, Qt::LeftButton);
  ASSERT_TRUE(stickers->isPopoverShown());
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return sentCount(tdlib, "getRecentStickers") > asked; }));
  answer(tdlib, "getRecentStickers",
         {{"@type", "stickers"},
          {"stickers", QJsonArray{stickerObject(9, QString::fromUtf8("😺"), png)}}});
  ASSERT_NE(stickers->picker(), nullptr);
  StickerGridView &grid = stickers->picker()->grid();
  ASSERT_TRUE(testsupport::waitUntil([&] { return grid.model()->rowCount() == 1; }));
  shots.take(&stickers->popover(), "sticker-picker");

  // Picked, it waits in the composer until Send sends it.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.cellRect(0).center());
  EXPECT_FALSE(stickers->isPopoverShown());
  ASSERT_EQ(ready.model().pendingAttachments().size(), 1);
  shots.take(g.window.get(), "sticker-queued");
  QTest::mouseClick(apptest::child<QAbstractButton>(*g.window, "sendButton"), Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil([&] { return !lastSent(tdlib, "sendMessage").isEmpty(); }));
  const QJsonObject sent = lastSent(tdlib, "sendMessage");
  EXPECT_EQ(sent.value("chat_id").toInteger(), 61);
  const QJsonObject content = sent.value("input_message_content").toObject();
  EXPECT_EQ(content.value("@type").toString(), "inputMessageSticker");
  EXPECT_EQ(content.value("sticker").toObject().value("id").toInteger(), 1009);
  EXPECT_TRUE(ready.model().pendingAttachments().isEmpty());
  const QJsonObject sticker{{"@type", "messageSticker"},
                            {"sticker", stickerObject(9, QString::fromUtf8("😺"), png)},
                            {"is_premium", false}};
  sendSucceeds(tdlib, chatMessage(3145728, 61, true, sticker),
               chatMessage(4194304, 61, true, sticker));
  ASSERT_TRUE(testsupport::waitUntil([&] {
    const std::optional<Message> shown = ready.message("61", "4194304");
    return shown && shown->mediaKind == MessageMediaKind::sticker &&
           shown->deliveryState == MessageDeliveryState::sent;
  }));
  EXPECT_TRUE(
      testsupport::waitUntil([&] { return ready.transcriptShows("#m-4194304 img"); }, 20000));
  shots.take(g.window.get(), "sticker-sent");

  // Ann's message, forwarded from its "Forward" button to Ben through the sheet.
  QWebEngineView &page = ready.pane().transcriptView()->webView();
  // The pointer is moved over the bubble again on every try: a late layout change (the sticker's
  // picture arriving) can move the bubble away from under it, and a busy page drops moves.
  const QString forwardButton = "#m-2097152 .actions button[onclick*=forward]";
  std::optional<QPoint> button;
  ASSERT_TRUE(testsupport::waitUntil(
      [&] {
        if (const std::optional<QPoint> article = shownCentre(page, "#m-2097152 .bubble")) {
          QMouseEvent hover(QEvent::MouseMove, *article, page.focusProxy()->mapToGlobal(*article),
                            Qt::NoButton, Qt::NoButton, Qt::NoModifier);
          QCoreApplication::sendEvent(page.focusProxy(), &hover);
        }
        return (button = shownCentre(page, forwardButton)).has_value();
      },
      20000));
  QTest::mouseClick(page.focusProxy(), Qt::LeftButton, {}, *button);
  ForwardMessageView *sheet = nullptr;
  ASSERT_TRUE(testsupport::waitUntil(
      [&] {
        sheet = ready.pane().messageActions().forwardSheet();
        return sheet && sheet->isVisible();
      },
      20000));
  QListView *destinations = sheet->destinationList();
  ASSERT_EQ(destinations->model()->rowCount(), 1);
  EXPECT_EQ(sheet->destinations().destinations().first().id, "62");
  shots.take(sheet, "forward-sheet");
  apptest::clickRow(destinations, 0);
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return !ready.pane().messageActions().forwardSheet(); }));
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return !lastSent(tdlib, "forwardMessages").isEmpty(); }));
  const QJsonObject forward = lastSent(tdlib, "forwardMessages");
  EXPECT_EQ(forward.value("chat_id").toInteger(), 62);
  EXPECT_EQ(forward.value("from_chat_id").toInteger(), 61);
  EXPECT_EQ(forward.value("message_ids").toArray(), QJsonArray{2097152});

  // TDLib's answer and updates bring the forwarded copy into Ben's chat.
  QJsonObject copy = chatMessage(5242880, 62, true, textContent("look at this"));
  copy.insert("forward_info", QJsonObject{{"@type", "messageForwardInfo"},
                                          {"origin", QJsonObject{{"@type", "messageOriginUser"},
                                                                 {"sender_user_id", 61}}},
                                          {"date", 1700000000}});
  QJsonObject pendingCopy = copy;
  pendingCopy.insert("sending_state",
                     QJsonObject{{"@type", "messageSendingStatePending"}, {"sending_id", 2}});
  answer(tdlib, "forwardMessages",
         {{"@type", "messages"}, {"total_count", 1}, {"messages", QJsonArray{pendingCopy}}});
  QJsonObject delivered = copy;
  delivered.insert("id", 6291456);
  sendSucceeds(tdlib, copy, delivered);
  ASSERT_TRUE(testsupport::waitUntil([&] { return ready.message("62", "6291456").has_value(); }));
  EXPECT_EQ(ready.message("62", "6291456")->text, "look at this");
  EXPECT_FALSE(g.root().session().forwardError());
  g.selectChat("62");
  EXPECT_TRUE(testsupport::waitUntil([&] { return ready.transcriptShows("#m-6291456"); }, 20000));
  shots.take(g.window.get(), "forward-arrived");
}
