// The start-up against real servers: the stored Jabber account signs in to prosody and the stored
// IRC account joins its channels on ngircd, both over TLS on loopback, with the accounts read
// from the real keyring.
#include "AppRootFixture.h"
#include "JabberTestPeers.h"
#include "app/AppRootView.h"
#include "app/ChatDeletion.h"
#include "app/ChatListModel.h"
#include "app/ChatListView.h"
#include "conversation/ComposerTextField.h"
#include "irc/IRCAccountWrites.h"
#include "irc/IRCCredentialStore.h"
#include "jabber/JabberAccountWrites.h"
#include "jabber/JabberCredentialStore.h"
#include "jabber/XMPPJabberTransport.h"
#include "support/NgircdServer.h"
#include "support/ProsodyServer.h"

#include "platform/SystemWakeMonitor.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

constexpr char startupAlicePassword[] = "alice-secret";

class StartupServers : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    prosody = new testsupport::ProsodyServer();
    ngircd = new testsupport::NgircdServer();
    if (!prosody->registerAccount("alice", startupAlicePassword) || !prosody->start())
      FAIL() << prosody->error().toStdString();
    if (!ngircd->start())
      FAIL() << ngircd->error().toStdString();
  }
  static void TearDownTestSuite() {
    delete prosody;
    delete ngircd;
  }
  static inline testsupport::ProsodyServer *prosody = nullptr;
  static inline testsupport::NgircdServer *ngircd = nullptr;

  approot::RootWorld world;
  CredentialStore credentials{BundleInfo(), world.keyring};
  int transportsMade = 0;

  void storeAccounts() {
    JabberCredentialStore jabber(world.keyring);
    ASSERT_EQ(jabbertest::saved(jabber, "alice@" + prosody->domain(), "127.0.0.1",
                                QString::number(prosody->port()), startupAlicePassword),
              std::nullopt);
    IRCCredentialStore irc(true, std::make_unique<IRCKeychainStorage>(world.keyring));
    ASSERT_TRUE(testsupport::loaded(irc));
    const auto saved =
        irctest::saved(irc, std::nullopt, "127.0.0.1", QString::number(ngircd->tlsPort()),
                       "starter", "starter", "Start-up test", "#launch, #second", "", true);
    ASSERT_EQ(saved.error, std::nullopt);
  }
  AppRootParts parts(std::chrono::milliseconds ircWakeProbe = IRCSession::defaultWakeProbeWait) {
    AppRootParts made = world.parts();
    const QList<QSslCertificate> authorities = prosody->caCertificates();
    made.jabberTransport = [this, authorities]() -> std::unique_ptr<JabberTransport> {
      ++transportsMade;
      return std::make_unique<XMPPJabberTransport>(authorities);
    };
    Preferences *preferences = world.preferences.preferences.get();
    const QSslConfiguration tls = ngircd->clientTlsConfiguration();
    made.ircSession = [preferences, tls, ircWakeProbe] {
      auto *session = new IRCSession(*preferences);
      session->setSslConfiguration(tls);
      session->setWakeProbeWait(ircWakeProbe);
      return session;
    };
    return made;
  }
  // The root view filling a window of the main window's size, shown, the user looking at it.
  AppRootView *showRoot(QWidget &window) {
    window.resize(1280, 820);
    auto *root = new AppRootView(credentials, parts(), &window);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root);
    root->activity().pin(true);
    window.show();
    return root;
  }
  // Waits until Jabber is signed in and IRC has joined both channels.
  static bool signedIn(AppRootView &root) {
    return testsupport::waitUntil(
               [&] { return root.jabberSession().state() == JabberSession::State::connected(); },
               15000) &&
           testsupport::waitUntil([&] { return roomNames(root.ircSession()).size() == 2; }, 15000);
  }
  static QStringList roomNames(IRCConnectionManager &manager) {
    QStringList names;
    for (const IRCRoom &room : manager.rooms())
      names.append(room.name);
    return names;
  }
};

} // namespace

TEST_F(StartupServers, StoredAccountsConnectOnceForTheWindowsLife) {
  storeAccounts();
  QWidget window;
  auto *root = new AppRootView(credentials, parts(), &window);
  window.show();
  // The histories load once the window has been drawn, not before.
  EXPECT_FALSE(root->hasConfiguredSessions());
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return root->jabberSession().state() == JabberSession::State::connected(); }, 15000))
      << root->jabberSession().state().failure.toStdString();
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return roomNames(root->ircSession()).size() == 2; }, 15000))
      << root->ircSession().chatError().value_or("").toStdString();
  EXPECT_EQ(roomNames(root->ircSession()), (QStringList{"#launch", "#second"}));
  EXPECT_EQ(root->initialProtocolChoice(), "jabber");
  EXPECT_EQ(transportsMade, 1);

  // Minimised and brought back, hidden and shown: the live streams stay as they are.
  window.showMinimized();
  window.showNormal();
  window.hide();
  window.show();
  QTest::qWait(300);
  EXPECT_EQ(transportsMade, 1);
  EXPECT_EQ(root->jabberSession().state(), JabberSession::State::connected());
  EXPECT_EQ(root->ircSession().state(), IRCSession::State::online());
}

// The login manager of the test: a connection of its own on the private session bus, under
// the login manager's name, announcing the end of a sleep.
struct LoginManager {
  QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
  QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
  LoginManager() { connection.registerService(QLatin1String(SystemWakeMonitor::service)); }
  ~LoginManager() {
    connection.unregisterService(QLatin1String(SystemWakeMonitor::service));
    QDBusConnection::disconnectFromBus(name);
  }
  void announceWake() {
    QDBusMessage message = QDBusMessage::createSignal(QLatin1String(SystemWakeMonitor::path),
                                                      QLatin1String(SystemWakeMonitor::interface),
                                                      QLatin1String(SystemWakeMonitor::signalName));
    message << false;
    connection.send(message);
  }
};

TEST_F(StartupServers, WakingConnectsJabberAgainAndShowsADeadIRCConnectionAsFailed) {
  storeAccounts();
  LoginManager loginManager;
  AppRootParts made = parts(std::chrono::milliseconds(1500));
  made.wakeBus = QDBusConnection::sessionBus();
  QWidget window;
  auto *root = new AppRootView(credentials, std::move(made), &window);
  window.show();
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return root->jabberSession().state() == JabberSession::State::connected(); }, 15000));
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return root->ircSession().state() == IRCSession::State::online(); }, 15000));
  ASSERT_EQ(transportsMade, 1);

  // A server that still answers keeps its session online; Jabber's stream, which cannot tell,
  // is made anew and signs in again.
  loginManager.announceWake();
  ASSERT_TRUE(testsupport::waitUntil([&] { return transportsMade == 2; }, 5000));
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return root->jabberSession().state() == JabberSession::State::connected(); }, 15000));
  QTest::qWait(2000);
  EXPECT_EQ(root->ircSession().state(), IRCSession::State::online());

  // A server that no longer answers: the IRC session shows the lost connection.
  ngircd->pause();
  loginManager.announceWake();
  const bool failed = testsupport::waitUntil(
      [&] { return root->ircSession().state().kind == IRCSession::State::Kind::failed; }, 10000);
  ngircd->resume();
  ASSERT_TRUE(failed);
  EXPECT_EQ(root->ircSession().state().failure,
            QString::fromLatin1(IRCConnection::lostWhileAsleepText));
}

namespace {

std::optional<Chat> chatTitled(const ChatViewModel &model, const QString &title) {
  for (const Chat &chat : model.chats())
    if (chat.title == title)
      return chat;
  return std::nullopt;
}

void screenshot(QWidget &window, const QString &name) {
  const QString folder = QStringLiteral(QUORVEX_BINARY_DIR "/screenshots/window");
  QDir().mkpath(folder);
  window.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

// A person chats through the window with people on real servers: a Jabber contact asks to be
// added and writes, an IRC user writes privately and gets an answer, and a channel is deleted.
TEST_F(StartupServers, APersonChatsWithRealPeopleThroughTheWindow) {
  storeAccounts();
  QWidget window;
  AppRootView *root = showRoot(window);
  ASSERT_TRUE(signedIn(*root));
  ContentView &content = root->content();
  ChatViewModel &model = root->chatViewModel();

  // Jabber: bob asks to see alice's presence, then writes.
  const JabberTestAccount bob = registerJabberTestAccount(*prosody, "bob");
  QList<XmlElement> bobReceived;
  std::unique_ptr<XmppClientStream> bobStream =
      signInJabberPeer(*prosody, bob.user, bob.password, bobReceived);
  const QString alice = "alice@" + prosody->domain();
  ASSERT_TRUE(bobStream->send(
      XmlElement::make("presence").withAttribute("to", alice).withAttribute("type", "subscribe")));
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return content.requestsAction().text() == "Jabber Requests (1)"; }, 10000));
  auto *banner = window.findChild<QWidget *>("jabberRequestBanner");
  ASSERT_TRUE(testsupport::waitUntil([&] { return banner->isVisible(); }));
  ASSERT_TRUE(bobStream->send(XmlElement::make("message")
                                  .withAttribute("to", alice)
                                  .withAttribute("type", "chat")
                                  .withChild(XmlElement::make("body").withText("hello from bob"))));
  ASSERT_TRUE(testsupport::waitUntil(
      [&] {
        const std::optional<Chat> chat = chatTitled(model, bob.address);
        return chat && chat->preview == "hello from bob";
      },
      10000));

  // IRC: a stranger writes privately; the answer reaches them.
  testsupport::IrcTestClient stranger;
  ASSERT_TRUE(stranger.connectTo(ngircd->port(), "stranger"));
  stranger.send("JOIN #launch");
  ASSERT_TRUE(stranger.waitFor("366"));
  stranger.send("PRIVMSG starter :hi from irc");
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return chatTitled(model, "stranger").has_value(); }, 10000));
  ChatListView *list = content.chatList();
  ASSERT_TRUE(list);
  const QString strangerChat = chatTitled(model, "stranger")->id;
  list->model().refreshNow();
  const QRect row = list->list().visualRect(list->model().index(list->model().rowOf(strangerChat)));
  QTest::mouseClick(list->list().viewport(), Qt::LeftButton, {}, row.center());
  ASSERT_TRUE(testsupport::waitUntil([&] { return model.selectedChatID() == strangerChat; }));
  model.setComposerText("hello stranger");
  model.sendMessage();
  EXPECT_TRUE(stranger.waitFor("PRIVMSG stranger :hello stranger"));
  screenshot(window, "chats-over-three-networks");

  // The requests sheet from the toolbar.
  QTest::mouseClick(window.findChild<QWidget *>("jabberRequestsActionButton"), Qt::LeftButton);
  QDialog *requests = nullptr;
  ASSERT_TRUE(testsupport::waitUntil([&] {
    requests = window.findChild<QDialog *>();
    return requests && requests->isVisible();
  }));
  requests->close();

  // Deleting #launch: the channel is left and no longer joined at start.
  const std::optional<Chat> launch = chatTitled(model, "#launch");
  ASSERT_TRUE(launch);
  content.deletion().run(*launch);
  EXPECT_TRUE(stranger.waitFor("PART #launch"));
  EXPECT_FALSE(chatTitled(model, "#launch").has_value());
  IRCCredentialStore stored(true, std::make_unique<IRCKeychainStorage>(world.keyring));
  ASSERT_TRUE(testsupport::loaded(stored));
  ASSERT_EQ(stored.accounts().size(), 1);
  EXPECT_FALSE(stored.accounts().first().details.channels.contains("#launch"));
  EXPECT_TRUE(stored.accounts().first().details.channels.contains("#second"));
}

// Typing fast, as a user does: a saved draft is selected, written over and sent before the
// draft's save was due. The message clears the draft for good: in the chat list, in the
// composer when the chat is opened again, in the stored history and after a restart.
TEST_F(StartupServers, ASentMessageClearsItsDraftForGood) {
  constexpr auto oldDraft = "an old thought";
  constexpr auto sent = "sent right away";
  storeAccounts();
  const JabberTestAccount bob = registerJabberTestAccount(*prosody, "bob");
  QList<XmlElement> bobReceived;
  std::unique_ptr<XmppClientStream> bobStream =
      signInJabberPeer(*prosody, bob.user, bob.password, bobReceived);
  // Available, so that the server hands him what alice writes.
  ASSERT_TRUE(bobStream->send(XmlElement::make("presence")));

  auto draftOf = [](AppRootView &root, const QString &chatID) -> std::optional<QString> {
    for (const Chat &chat : root.chatViewModel().chats())
      if (chat.id == chatID)
        return chat.draftText;
    return std::nullopt;
  };
  auto storedDraftOf = [&](AppRootView &root) {
    const JabberConversationTable &stored = root.jabberSession().conversations().conversations();
    const auto found = stored.constFind(bob.address);
    return found == stored.cend() ? QString("(none)") : found->draft;
  };

  QString bobChat;
  {
    QWidget window;
    AppRootView *root = showRoot(window);
    ASSERT_TRUE(signedIn(*root));
    ChatViewModel &model = root->chatViewModel();
    bobChat = root->jabberSession().openChat(bob.address).value_or(QString());
    ASSERT_FALSE(bobChat.isEmpty());
    ASSERT_TRUE(testsupport::waitUntil([&] { return model.selectedChatID() == bobChat; }));
    auto *field = window.findChild<ComposerTextField *>("composerTextField");
    ASSERT_TRUE(field);

    // The draft is saved, as the chat list shows it.
    QTest::keyClicks(field, oldDraft);
    ASSERT_TRUE(testsupport::waitUntil([&] { return storedDraftOf(*root) == oldDraft; }, 5000));
    EXPECT_EQ(draftOf(*root, bobChat), QString(oldDraft));

    // Written over and sent at once, well inside the draft's delay.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, sent);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
          return std::any_of(bobReceived.begin(), bobReceived.end(), [&](const XmlElement &e) {
            const XmlElement *body = e.child("body");
            return e.name == "message" && body && body->text == sent;
          });
        },
        10000));
    // Every timer of the draft has run by now, and the session has published the chat again.
    ASSERT_TRUE(testsupport::waitForTimer(3 * ChatViewModel::draftSaveDelayMs));
    EXPECT_EQ(draftOf(*root, bobChat), QString());
    EXPECT_EQ(storedDraftOf(*root), QString());

    // Another chat and back: the composer stays empty.
    const std::optional<Chat> launch = chatTitled(model, "#launch");
    ASSERT_TRUE(launch);
    model.setSelectedChatID(launch->id);
    QTest::qWait(50);
    model.setSelectedChatID(bobChat);
    ASSERT_TRUE(testsupport::waitForTimer(3 * ChatViewModel::draftSaveDelayMs));
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(draftOf(*root, bobChat), QString());
    EXPECT_EQ(storedDraftOf(*root), QString());
  }

  // Started again on the same data: no draft comes back.
  QWidget window;
  AppRootView *root = showRoot(window);
  ASSERT_TRUE(testsupport::waitUntil([&] { return draftOf(*root, bobChat).has_value(); }, 15000));
  EXPECT_EQ(draftOf(*root, bobChat), QString());
  EXPECT_EQ(storedDraftOf(*root), QString());
}
