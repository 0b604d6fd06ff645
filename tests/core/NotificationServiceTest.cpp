#include "core/NotificationService.h"
#include "platform/ActivationToken.h"
#include "platform/AppEvents.h"
#include "support/FakeNotificationServer.h"
#include "support/TestSupport.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUuid>
#include <gtest/gtest.h>

using testsupport::FakeNotificationServer;
using testsupport::waitUntil;

namespace {

// Outside the test environment there is no private bus, and the desktop's own notification
// server must not be displaced: skip. Inside it, a server that cannot be had is a failure.
#define REQUIRE_SERVER(server)                                                                     \
  if (!(server).isRegistered()) {                                                                  \
    if (qEnvironmentVariableIsSet("QUORVEX_TEST_SANDBOX"))                                         \
      FAIL() << "the fake notification server could not own its name";                             \
    GTEST_SKIP() << "needs a private session bus (run through scripts/test-env)";                  \
  }

// Posts and waits until the server has answered with its id and the service recorded it.
uint postAndWait(NotificationService &service, FakeNotificationServer &server,
                 const QString &chat) {
  const int before = server.notifyCalls.size();
  service.notify(QStringLiteral("Title"), QStringLiteral("Body"), chat);
  if (!waitUntil([&] { return server.notifyCalls.size() == before + 1; }))
    return 0;
  const uint id = server.notifyCalls.last().assignedID;
  waitUntil([&] { return service.issued(id).has_value(); });
  return id;
}

// Notes the token each click hands over ("(none)": none) instead of giving it to the platform,
// and activates.
void recordTokens(NotificationService &service, QStringList &tokens) {
  service.activateWithToken = [&tokens](const QString &token,
                                        const std::function<void()> &activate) {
    tokens << (token.isEmpty() ? QStringLiteral("(none)") : token);
    activate();
  };
}

} // namespace

TEST(NotificationService, PostsSilentNotificationsWithTheirOwnIdentifiers) {
  FakeNotificationServer server;
  REQUIRE_SERVER(server);
  NotificationService service;
  service.configure();
  ASSERT_TRUE(waitUntil([&] { return server.capabilityQueries == 1; }));

  service.notify(QStringLiteral("Alice"), QStringLiteral("Lunch?"), QStringLiteral("-100123"));
  service.notify(QStringLiteral("Alice"), QStringLiteral("Now!"), QStringLiteral("-100123"));
  ASSERT_TRUE(waitUntil([&] { return server.notifyCalls.size() == 2; }));
  ASSERT_TRUE(
      waitUntil([&] { return service.issued(server.notifyCalls[1].assignedID).has_value(); }));

  const QStringList bodies{QStringLiteral("Lunch?"), QStringLiteral("Now!")};
  const QRegularExpression identifierForm(QStringLiteral(
      "^telegram-message--100123-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
  QStringList identifiers;
  for (int i = 0; i < 2; ++i) {
    const auto &call = server.notifyCalls[i];
    EXPECT_EQ(call.applicationName, QStringLiteral("Quorvex 5"));
    EXPECT_EQ(call.summary, QStringLiteral("Alice"));
    EXPECT_EQ(call.body, bodies[i]);
    EXPECT_EQ(call.replacesID, 0u);
    EXPECT_EQ(call.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Open"),
                                         QStringLiteral("open"), QStringLiteral("Open")}));
    EXPECT_EQ(call.hints.value(QStringLiteral("suppress-sound")), QVariant(true));
    EXPECT_FALSE(call.hints.contains(QStringLiteral("sound-name")));
    EXPECT_FALSE(call.hints.contains(QStringLiteral("sound-file")));
    const auto issued = service.issued(call.assignedID);
    ASSERT_TRUE(issued.has_value());
    EXPECT_EQ(issued->chatID, QStringLiteral("-100123"));
    EXPECT_TRUE(identifierForm.match(issued->identifier).hasMatch())
        << issued->identifier.toStdString();
    identifiers << issued->identifier;
  }
  EXPECT_NE(identifiers[0], identifiers[1]);
  EXPECT_NE(server.notifyCalls[0].assignedID, server.notifyCalls[1].assignedID);
  EXPECT_EQ(server.capabilityQueries, 1);
}

TEST(NotificationService, BodyIsEscapedWhenTheServerReadsMarkup) {
  const QString body = QStringLiteral("<b>5 > 3</b> & <a href=\"x\">me</a>");
  const QString escaped = body.toHtmlEscaped();
  const QList<QPair<QStringList, QString>> cases = {
      {{QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")}, escaped},
      {{QStringLiteral("body"), QStringLiteral("actions")}, body},
  };
  for (const auto &[capabilities, expected] : cases) {
    FakeNotificationServer server(capabilities);
    REQUIRE_SERVER(server);
    NotificationService service;
    // No configure(): the first notification waits for the server's capabilities by itself.
    service.notify(QStringLiteral("<i>Bob</i>"), body, QStringLiteral("42"));
    ASSERT_TRUE(waitUntil([&] { return server.notifyCalls.size() == 1; }));
    EXPECT_EQ(server.notifyCalls[0].body, expected);
    EXPECT_EQ(server.notifyCalls[0].summary, QStringLiteral("<i>Bob</i>"));
  }
  // A server that never answered about markup gets the safe form.
  EXPECT_EQ(DesktopNotifications::bodyForServer(body, std::nullopt), escaped);
}

TEST(NotificationService, ClickRaisesTheWindowThenOpensTheChatOfOurRecord) {
  FakeNotificationServer server;
  REQUIRE_SERVER(server);
  NotificationService service;
  QStringList steps;
  service.activateApplication = [&] { steps << QStringLiteral("activate"); };
  QSignalSpy opened(&AppEvents::shared(), &AppEvents::openTelegramChat);
  QObject::connect(&AppEvents::shared(), &AppEvents::openTelegramChat, &service,
                   [&](const QString &chat) { steps << chat; });

  const uint id = postAndWait(service, server, QStringLiteral("777"));
  ASSERT_NE(id, 0u);
  server.emitActionInvoked(id, QStringLiteral("default"));
  ASSERT_TRUE(waitUntil([&] { return opened.count() == 1; }));
  EXPECT_EQ(steps, (QStringList{QStringLiteral("activate"), QStringLiteral("777")}));

  // The visible "Open" button does the same.
  server.emitActionInvoked(id, QStringLiteral("open"));
  ASSERT_TRUE(waitUntil([&] { return opened.count() == 2; }));
  EXPECT_EQ(opened[1][0].toString(), QStringLiteral("777"));
}

// A server that speaks xdg-activation sends the click's token just before the click. The token
// goes with exactly that click's activation: never with a later click that came without one.
TEST(NotificationService, ClickHandsTheServersActivationTokenToThatActivationOnly) {
  FakeNotificationServer server;
  REQUIRE_SERVER(server);
  NotificationService service;
  QStringList tokens;
  int activations = 0;
  service.activateApplication = [&] { ++activations; };
  recordTokens(service, tokens);
  QSignalSpy opened(&AppEvents::shared(), &AppEvents::openTelegramChat);
  const uint id = postAndWait(service, server, QStringLiteral("token-chat"));
  ASSERT_NE(id, 0u);
  const auto click = [&](const std::function<void()> &act) {
    const int before = opened.count();
    act();
    return waitUntil([&] { return opened.count() == before + 1; });
  };

  ASSERT_TRUE(click([&] { server.emitClickWithToken(id, "default", "token-1_a.b"); }));
  // Clicked again on a server that gives no token: nothing of the first one is left.
  ASSERT_TRUE(click([&] { server.emitActionInvoked(id, "default"); }));
  // A token for another program's notification is not ours to use.
  ASSERT_TRUE(click([&] {
    server.emitActivationToken(id + 100, "theirs");
    server.emitActionInvoked(id, "default");
  }));
  // A token goes with its own click, even one that is not ours to act on.
  ASSERT_TRUE(click([&] {
    server.emitClickWithToken(id, "reply", "for-the-reply");
    server.emitActionInvoked(id, "open");
  }));
  EXPECT_EQ(tokens, (QStringList{"token-1_a.b", "(none)", "(none)", "(none)"}));
  EXPECT_EQ(activations, 4);
}

// What the server hands over is passed on only when it looks like a token; a bad one is
// dropped and the click still brings the window forward.
TEST(NotificationService, ABadActivationTokenIsDroppedAndTheClickStillActivates) {
  FakeNotificationServer server;
  REQUIRE_SERVER(server);
  NotificationService service;
  QStringList tokens;
  int activations = 0;
  service.activateApplication = [&] { ++activations; };
  recordTokens(service, tokens);
  QSignalSpy opened(&AppEvents::shared(), &AppEvents::openTelegramChat);
  const uint id = postAndWait(service, server, QStringLiteral("bad-token-chat"));
  ASSERT_NE(id, 0u);
  const QStringList bad{QString(), QString(ActivationToken::maximumLength + 1, u'x'), "two words",
                        "line\nbreak", QStringLiteral("caf\u00e9")};
  for (const QString &token : bad) {
    const int before = opened.count();
    server.emitClickWithToken(id, "default", token);
    ASSERT_TRUE(waitUntil([&] { return opened.count() == before + 1; })) << token.toStdString();
  }
  EXPECT_EQ(tokens, QStringList(bad.size(), QStringLiteral("(none)")));
  EXPECT_EQ(activations, bad.size());
  // The longest acceptable token is handed over whole.
  const QString longest(ActivationToken::maximumLength, u'y');
  server.emitClickWithToken(id, "default", longest);
  ASSERT_TRUE(waitUntil([&] { return opened.count() == bad.size() + 1; }));
  EXPECT_EQ(tokens.last(), longest);
}

TEST(NotificationService, ClicksThatAreNotOursChangeNothing) {
  FakeNotificationServer server;
  REQUIRE_SERVER(server);
  NotificationService service;
  int activations = 0;
  service.activateApplication = [&] { ++activations; };
  QSignalSpy opened(&AppEvents::shared(), &AppEvents::openTelegramChat);

  const uint closedID = postAndWait(service, server, QStringLiteral("closed-chat"));
  const uint liveID = postAndWait(service, server, QStringLiteral("live-chat"));
  ASSERT_NE(closedID, 0u);
  ASSERT_NE(liveID, 0u);

  // Another program's notification, and an action we never offered.
  server.emitActionInvoked(liveID + 100, QStringLiteral("default"));
  server.emitActionInvoked(liveID, QStringLiteral("reply"));
  // A notification that the server has since closed.
  server.emitNotificationClosed(closedID, 2);
  ASSERT_TRUE(waitUntil([&] { return !service.issued(closedID).has_value(); }));
  server.emitActionInvoked(closedID, QStringLiteral("default"));
  // A peer that is not the notification server sends a look-alike click for a live id.
  const QString impostorName = QUuid::createUuid().toString(QUuid::WithoutBraces);
  {
    QDBusConnection impostor =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, impostorName);
    QDBusMessage spoof = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    spoof << liveID << QStringLiteral("default");
    ASSERT_TRUE(impostor.send(spoof));
    // A round trip on the impostor's connection: its signal has reached the bus before the
    // server's click below.
    impostor.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"));
  }
  QDBusConnection::disconnectFromBus(impostorName);

  // The one genuine click, last: once it is through, everything before it has been seen.
  server.emitActionInvoked(liveID, QStringLiteral("default"));
  ASSERT_TRUE(waitUntil([&] { return opened.count() >= 1; }));
  waitUntil([] { return false; }, 100);
  ASSERT_EQ(opened.count(), 1);
  EXPECT_EQ(opened[0][0].toString(), QStringLiteral("live-chat"));
  EXPECT_EQ(activations, 1);
}

TEST(NotificationService, NewServerStartsWithNoIdsOfOurs) {
  NotificationService service;
  QSignalSpy opened(&AppEvents::shared(), &AppEvents::openTelegramChat);
  uint oldID = 0;
  {
    FakeNotificationServer first;
    REQUIRE_SERVER(first);
    oldID = postAndWait(service, first, QStringLiteral("old-chat"));
    ASSERT_NE(oldID, 0u);
  }
  FakeNotificationServer second;
  REQUIRE_SERVER(second);
  ASSERT_TRUE(waitUntil([&] { return !service.issued(oldID).has_value(); }));

  // The new server numbers from 1 again: its click on another program's notification with the
  // old number must not open the old chat.
  second.emitActionInvoked(oldID, QStringLiteral("default"));
  const uint newID = postAndWait(service, second, QStringLiteral("new-chat"));
  ASSERT_EQ(newID, oldID);
  second.emitActionInvoked(newID, QStringLiteral("default"));
  ASSERT_TRUE(waitUntil([&] { return opened.count() >= 1; }));
  waitUntil([] { return false; }, 100);
  ASSERT_EQ(opened.count(), 1);
  EXPECT_EQ(opened[0][0].toString(), QStringLiteral("new-chat"));
}

// With no bus at all no answer can come: the question is closed at once, so nothing is left
// waiting behind it, and it can be asked again.
TEST(NotificationService, WithoutABusTheCapabilityQuestionIsClosed) {
  DesktopNotifications notifications(QDBusConnection(QStringLiteral("quorvex-test-no-bus")));
  QSignalSpy answered(&notifications, &DesktopNotifications::capabilitiesChanged);
  for (int asked = 1; asked <= 2; ++asked) {
    notifications.queryCapabilities();
    notifications.show(
        {QStringLiteral("Quorvex 5"), QStringLiteral("Alice"), QStringLiteral("Lunch?"), {}, {}});
    ASSERT_TRUE(waitUntil([&] { return answered.count() == asked; }));
    EXPECT_FALSE(notifications.capabilities().has_value());
  }
}
