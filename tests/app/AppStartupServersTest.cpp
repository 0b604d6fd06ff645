// The start-up against real servers: the stored Jabber account signs in to prosody and the stored
// IRC account joins its channels on ngircd, both over TLS on loopback, with the accounts read
// from the real keyring.
#include "AppRootFixture.h"
#include "app/AppRootView.h"
#include "irc/IRCCredentialStore.h"
#include "jabber/JabberCredentialStore.h"
#include "jabber/XMPPJabberTransport.h"
#include "support/NgircdServer.h"
#include "support/ProsodyServer.h"

#include "platform/SystemWakeMonitor.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QPointer>
#include <QTest>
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
    ASSERT_EQ(jabber.save("alice@" + prosody->domain(), "127.0.0.1",
                          QString::number(prosody->port()), startupAlicePassword),
              std::nullopt);
    IRCCredentialStore irc(true, std::make_unique<IRCKeychainStorage>(world.keyring));
    const auto saved =
        irc.save(std::nullopt, "127.0.0.1", QString::number(ngircd->tlsPort()), "starter",
                 "starter", "Start-up test", "#launch, #second", "", true);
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
