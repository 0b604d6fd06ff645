// The welcome and sign-in gate on the real main window, over the root view's own sessions: the
// real keyring of the test environment, prosody on loopback and the real TDLib offline.
#include "AppRootFixture.h"
#include "AppTestSupport.h"
#include "GateWindow.h"
#include "app/ConnectingNotice.h"
#include "app/HistoryNotice.h"
#include "app/MainWindow.h"
#include "app/SignInGate.h"
#include "app/SignInGatePresenter.h"
#include "jabber/JabberAccountWrites.h"
#include "jabber/JabberConversations.h"
#include "jabber/JabberCredentialStore.h"
#include "jabber/JabberTestPeers.h"
#include "jabber/XMPPJabberTransport.h"
#include "platform/AppEvents.h"
#include "preferences/JabberAccountSettingsView.h"
#include "preferences/MessageStyleSettingsView.h"
#include "support/ChildProcess.h"
#include "support/HeldSessionBus.h"
#include "support/ProsodyServer.h"
#include "telegram/TelegramLoginView.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using Panel = SignInGateRule::Panel;
using Step = TelegramSessionStep;
using apptest::GateWindow;
using apptest::saveJabberAccountInTheGate;

} // namespace

// Neither a choice nor an account is written before open(), which returns once the keyring has
// answered, so the wait below is only for the welcome to appear. The checks then cover its
// modality, its refusal to be dismissed, and the way into the Jabber setup and back.
TEST(MainWindowGate, AFirstStartWithNothingStoredShowsTheWelcomeThatStays) {
  approot::RootWorld world;
  GateWindow g(world);
  g.open();
  ASSERT_TRUE(testsupport::waitUntil([&] { return g.shows(Panel::welcome); }));
  EXPECT_TRUE(g.root().choosingAccount());
  EXPECT_EQ(g.gate().parentWidget(), g.window.get());
  EXPECT_EQ(g.gate().windowModality(), Qt::WindowModal);
  // Window modality alone does not say which dialog takes the input. The active modal widget does,
  // and the options window tests below rely on the same check.
  EXPECT_EQ(QApplication::activeModalWidget(), &g.gate());
  EXPECT_FALSE(g.window->signInGate().connectingNotice().isVisible());
  EXPECT_FALSE(g.window->signInGate().historyNotice().isVisible());
  apptest::screenshot(&g.gate(), "window-gate-welcome");

  // Escape and a direct reject() are both tried, since either would normally dismiss a dialog. The
  // 50 ms let a hide that was only queued take effect before the panel is checked.
  QTest::keyClick(&g.gate(), Qt::Key_Escape);
  g.gate().reject();
  QTest::qWait(50);
  EXPECT_TRUE(g.shows(Panel::welcome));

  // "Back" from the Jabber setup, through the root's flag as well.
  g.gate().signInWithJabberButton()->click();
  EXPECT_TRUE(g.root().showingJabberSetup());
  g.gate().backButton()->click();
  EXPECT_FALSE(g.root().showingJabberSetup());
  EXPECT_EQ(g.gate().jabberAccountPane(), nullptr);
  EXPECT_TRUE(g.shows(Panel::welcome));
  // Entering the setup and leaving it again must not record a choice: a stored "jabber" would keep
  // the welcome away on the next start.
  EXPECT_EQ(g.choice(), "");
}

// The options window and the gate never cover one another: opened from the welcome (its key
// works while the gate blocks the window), the options window is above the gate; a gate that
// would open while the options window is open waits until it closes.
TEST(MainWindowGate, TheOptionsWindowStaysAboveTheWelcome) {
  approot::RootWorld world;
  GateWindow g(world);
  g.open();
  ASSERT_TRUE(testsupport::waitUntil([&] { return g.shows(Panel::welcome); }));
  // Window shortcuts reach only the active window.
  ASSERT_TRUE(testsupport::activate(g.gate()));
  QTest::keyClick(&g.gate(), Qt::Key_Comma, Qt::ControlModifier);
  auto *options = g.window->findChild<MessageStyleSettingsView *>();
  ASSERT_NE(options, nullptr);
  EXPECT_TRUE(options->isVisible());
  EXPECT_TRUE(g.shows(Panel::welcome));
  // Both windows are visible at this point, so visibility cannot tell which one is on top. The
  // active modal widget can, and it has to go back to the gate once the options close.
  EXPECT_EQ(QApplication::activeModalWidget(), options);

  options->close();
  EXPECT_TRUE(g.shows(Panel::welcome));
  EXPECT_EQ(QApplication::activeModalWidget(), &g.gate());
}

// The gate is kept back while the options window is open, although Telegram has already reached a
// step that needs it. Closing the options is what brings the card up, with no further change in
// the session.
TEST(MainWindowGate, TheTelegramCardWaitsForTheOptionsWindowToClose) {
  approot::RootWorld world;
  GateWindow g(world, approot::bundleWithCredentials());
  // Has to be written before open(), because the start-up reads it. The choice alone is enough to
  // keep the welcome away, though no Jabber account is stored here.
  world.preferences->setString(PreferenceKeys::initialProtocolChoice, "jabber");
  g.open();
  EXPECT_FALSE(g.gate().isVisible());
  AppEvents::shared().postShowQuorvexOptions();
  auto *options = g.window->findChild<MessageStyleSettingsView *>();
  ASSERT_NE(options, nullptr);
  ASSERT_TRUE(options->isVisible());

  // Telegram switched on in the options: it starts and asks for the telephone number there.
  g.root().setTelegramEnabled(true);
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return g.root().session().step() == Step::phoneNumber(); }, 30000))
      << g.root().session().step().reason().toStdString();
  // The card must not appear, so there is no condition to wait for. A gate that opened slightly
  // late would show up within this pause.
  QTest::qWait(50);
  EXPECT_FALSE(g.gate().isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), options);

  options->close();
  EXPECT_TRUE(testsupport::waitUntil([&] { return g.shows(Panel::telegramSignIn); }));
  // Ended while the window and the TDLib folder still exist: the locals go in reverse order, g
  // before world.
  g.root().session().shutDown();
}

// Follows the Telegram route from the welcome: the click hides the gate and stores the choice, the
// notice stands in while the session starts, and the gate returns for the phone number. Going back
// to the chooser then switches Telegram off without ending its session.
TEST(MainWindowGate, SigningInWithTelegramConnectsThenAsksForThePhoneNumber) {
  approot::RootWorld world;
  GateWindow g(world, approot::bundleWithCredentials());
  g.open();
  ASSERT_TRUE(testsupport::waitUntil([&] { return g.shows(Panel::welcome); }));
  ConnectingNotice &notice = g.window->signInGate().connectingNotice();
  g.gate().signInWithTelegramButton()->click();
  EXPECT_FALSE(g.gate().isVisible());
  EXPECT_FALSE(g.root().choosingAccount());
  EXPECT_EQ(g.choice(), "telegram");
  EXPECT_TRUE(g.root().telegramEnabled());
  // Read straight after the click, before the event loop turns again. It is an ASSERT because the
  // notice checks below hold only in this step: once the phone number is asked for, the notice is
  // hidden.
  ASSERT_EQ(g.root().session().step(), Step::starting());
  EXPECT_TRUE(apptest::shown(&notice));
  EXPECT_EQ(notice.parentWidget(), &g.root());
  EXPECT_EQ(notice.label()->text(), "Connecting to Telegram…");
  // The notice is a child of the root view, so this is 8 pixels below the root's top edge, not a
  // screen position.
  EXPECT_EQ(notice.geometry().top(), 8);
  apptest::screenshot(g.window.get(), "window-gate-connecting");

  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return g.root().session().step() == Step::phoneNumber(); }, 30000))
      << g.root().session().step().reason().toStdString();
  EXPECT_TRUE(g.shows(Panel::telegramSignIn));
  EXPECT_TRUE(apptest::shown(g.gate().telegramLoginView()->phoneNumberField()));
  EXPECT_FALSE(notice.isVisible());
  apptest::screenshot(&g.gate(), "window-gate-telegram-phone-number");

  // Back to the chooser: the root is choosing again, and Telegram waits where it was.
  g.gate().chooseAnotherServiceButton()->click();
  EXPECT_TRUE(g.shows(Panel::welcome));
  EXPECT_TRUE(g.root().choosingAccount());
  EXPECT_FALSE(g.root().telegramEnabled());
  // The session keeps its step although Telegram is now disabled, so switching it off does not
  // shut it down. That is why the test ends the session itself.
  EXPECT_EQ(g.root().session().step(), Step::phoneNumber());
  g.root().session().shutDown();
}

TEST(MainWindowGate, AnUnreadableJabberHistoryIsToldAtTheBottom) {
  approot::RootWorld world;
  GateWindow g(world);
  // With the choice made beforehand no welcome opens, and the notice can be checked with the gate
  // out of the way.
  world.preferences->setString(PreferenceKeys::initialProtocolChoice, "jabber");
  // The port is closed: the account loads its history and fails to connect, quietly.
  const QString jid = "ann@quorvex.test";
  JabberCredentialStore stored(world.keyring);
  ASSERT_EQ(jabbertest::saved(stored, jid, "127.0.0.1", "1", "secret"), std::nullopt);
  // Written before open(), under the key for this account's address, so that the start-up finds
  // it. No JSON text can begin with "<", so parsing is sure to fail.
  world.preferences->setBytes(JabberConversations::historyKeyPrefix + jid, "<not json>");
  g.open();
  HistoryNotice &notice = g.window->signInGate().historyNotice();
  ASSERT_TRUE(testsupport::waitUntil([&] { return apptest::shown(&notice); }));
  EXPECT_EQ(notice.parentWidget(), &g.root());
  // The label must carry the session's own error text unchanged. value_or keeps the comparison
  // defined when the session has no error.
  EXPECT_EQ(notice.label()->text(), g.root().jabberSession().historyError().value_or(""));
  EXPECT_FALSE(g.gate().isVisible());
}

// Adds nothing to the suite it derives from, which provides the server; it only gives these tests
// a suite name of their own.
class MainWindowGateJabber : public testsupport::ProsodySuite {};

TEST_F(MainWindowGateJabber, SavingTheAccountInTheWelcomeContinuesToQuorvex) {
  approot::RootWorld world;
  GateWindow g(world);
  g.open(server->caCertificates());
  const JabberTestAccount account = registerJabberTestAccount(*server, "gate");
  saveJabberAccountInTheGate(g, account, server->port());
  apptest::screenshot(&g.gate(), "window-gate-jabber-saved");
  // Saving has already connected the account, yet the gate stays on the setup panel. Only the
  // click on the continue button below closes it and leaves the choosing state.
  EXPECT_TRUE(g.shows(Panel::jabberSetup));
  g.gate().continueButton()->click();
  EXPECT_FALSE(g.gate().isVisible());
  EXPECT_FALSE(g.root().choosingAccount());
  EXPECT_EQ(g.choice(), "jabber");
  EXPECT_TRUE(approot::jabberAccountStored(world.keyring));
}

namespace {

// The parent sets these variables and the child reads them. Both sides use the constants, because
// a misspelt name would only read as an empty string in the child.
constexpr auto gateRestartPreferences = "QUORVEX_GATE_WINDOW_PREFERENCES";
constexpr auto gateRestartData = "QUORVEX_GATE_WINDOW_DATA";
constexpr auto gateRestartService = "QUORVEX_GATE_WINDOW_SERVICE";
constexpr auto gateRestartAuthority = "QUORVEX_GATE_WINDOW_CA";
constexpr auto gateRestartPort = "QUORVEX_GATE_WINDOW_PORT";
constexpr auto gateRestartAddress = "QUORVEX_GATE_WINDOW_ADDRESS";
constexpr auto gateRestartPassword = "QUORVEX_GATE_WINDOW_PASSWORD";

// The first start, in a process of its own: Jabber is chosen and its account saved.
void firstStartChoosesJabber() {
  Preferences preferences(qEnvironmentVariable(gateRestartPreferences));
  const QString data = qEnvironmentVariable(gateRestartData);
  // Points the child at the data folder of the parent's world, before the window is made, so that
  // what this start leaves behind is there for the second one.
  testsupport::TempDataHome home(data);
  GateWindow g(preferences, SecretStore(qEnvironmentVariable(gateRestartService)),
               data + "/Quorvex5/TDLib");
  g.open(QSslCertificate::fromPath(qEnvironmentVariable(gateRestartAuthority)));
  const JabberTestAccount account{
      {}, qEnvironmentVariable(gateRestartAddress), qEnvironmentVariable(gateRestartPassword)};
  // The parent wrote the port as decimal text. A missing or malformed value would become 0 here.
  saveJabberAccountInTheGate(g, account, quint16(qEnvironmentVariableIntValue(gateRestartPort)));
  g.gate().continueButton()->click();
  ASSERT_FALSE(g.gate().isVisible());
}

} // namespace

// One test plays both starts. The parent runs it again by name in a child process, which takes the
// branch below and returns early; without that return the child would go on to start a server and
// a child of its own.
TEST(MainWindowGateAcrossRestart, AfterJabberWasChosenTheNextStartShowsNoGate) {
  if (qEnvironmentVariableIsSet("QUORVEX_TEST_CHILD")) {
    firstStartChoosesJabber();
    return;
  }
  testsupport::ProsodyServer server;
  const JabberTestAccount account = registerJabberTestAccount(server, "again");
  ASSERT_TRUE(server.start()) << server.error().toStdString();
  QTemporaryDir dir;
  const QString authority = dir.filePath("ca.pem");
  {
    // The enclosing block closes the file, and so flushes it, before the child reads it. Several
    // certificates may follow one another in one PEM file, and fromPath() in the child loads them
    // all.
    QFile file(authority);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (const QSslCertificate &certificate : server.caCertificates())
      file.write(certificate.toPem());
  }
  approot::RootWorld world;
  // The child's exit must come before the second start, which then finds the finished state. It
  // gets the path, folder and keyring service of this world, so both starts share the same stores.
  // A failed assertion in the child makes this one fail too.
  ASSERT_TRUE(testsupport::exitsCleanlyInChild(
      "MainWindowGateAcrossRestart.AfterJabberWasChosenTheNextStartShowsNoGate",
      {{gateRestartPreferences, world.preferences.path()},
       {gateRestartData, world.dataHome.dir.path()},
       {gateRestartService, world.keyring.service()},
       {gateRestartAuthority, authority},
       {gateRestartPort, QString::number(server.port())},
       {gateRestartAddress, account.address},
       {gateRestartPassword, account.password}}));

  // The second start: the stored choice and account, straight to the window.
  const std::unique_ptr<Preferences> stored = world.preferences.reopen();
  GateWindow g(*stored, world.keyring, world.tdlibFolder);
  // Checked before open() on purpose: a start-up that finds a stored account sets the choice to
  // "jabber" by itself, as the held keyring test shows. Only here does the value prove that the
  // first start saved it.
  EXPECT_EQ(g.choice(), "jabber");
  g.open(server.caCertificates());
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return g.root().jabberSession().state() == JabberSession::State::connected(); }, 10000))
      << g.root().jabberSession().state().failure.toStdString();
  EXPECT_FALSE(g.root().choosingAccount());
  EXPECT_FALSE(g.gate().isVisible());
}

namespace {

constexpr auto heldKeyringService = "QUORVEX_HELD_KEYRING_SERVICE";

// The name becomes the last part of the test's name, so it must be unique among the cases and made
// of letters, digits or underscores.
struct HeldKeyringCase {
  const char *name;
  bool accountStored;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const HeldKeyringCase &c, std::ostream *out) {
  *out << c.name;
}

class MainWindowHeldKeyring : public testing::TestWithParam<HeldKeyringCase> {};

} // namespace

// A keyring that waits for the user to unlock it: the window comes and the event loop turns, but
// nothing is decided on the Jabber account (no welcome, no choice, no connection) until it has
// answered; then the stored account is chosen and connects, or the welcome is offered.
TEST_P(MainWindowHeldKeyring, NothingIsDecidedOnJabberBeforeTheKeyringAnswers) {
  const HeldKeyringCase &c = GetParam();
  // The parent only seeds the keyring, over the ordinary session bus, and hands its service name
  // on. The held bus exists only in the child, so it cannot block the seeding.
  if (!qEnvironmentVariableIsSet("QUORVEX_TEST_CHILD")) {
    approot::RootWorld seeded;
    // The port is closed: the connection attempt fails quietly.
    JabberCredentialStore stored(seeded.keyring);
    if (c.accountStored) {
      ASSERT_EQ(jabbertest::saved(stored, "ann@quorvex.test", "127.0.0.1", "1", "secret"),
                std::nullopt);
    }
    // For a parameterised test these include the instance and the case, such as
    // "Cases/MainWindowHeldKeyring" and
    // "NothingIsDecidedOnJabberBeforeTheKeyringAnswers/AccountStored". The child therefore runs
    // just this case and gets the same parameter.
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    EXPECT_TRUE(testsupport::exitsCleanlyInChild(QString::fromLatin1(test->test_suite_name()) +
                                                     '.' + QString::fromLatin1(test->name()),
                                                 {{heldKeyringService, seeded.keyring.service()}}));
    return;
  }
  // Has to stand before anything in the child that reaches for the keyring. Being declared first,
  // it also outlives the window.
  testsupport::HeldSessionBus bus;
  ASSERT_TRUE(bus.isListening());
  approot::RootWorld world;
  GateWindow g(*world.preferences, SecretStore(qEnvironmentVariable(heldKeyringService)),
               world.tdlibFolder);
  // Not open(), which waits for the credential store to load: that cannot happen before release()
  // below.
  g.show();
  QSignalSpy choosing(&g.root(), &AppRootView::choosingAccountChanged);
  QSignalSpy applied(&g.root(), &AppRootView::jabberAccountApplied);

  // The checks that nothing has happened mean something only after the event loop has had turns in
  // which it could have. This also shows that the waiting keyring does not block the loop.
  ASSERT_TRUE(testsupport::letTheLoopTurn(20));
  EXPECT_TRUE(g.root().jabberCredentialStore().isLoading());
  EXPECT_FALSE(g.gate().isVisible());
  EXPECT_FALSE(g.root().choosingAccount());
  EXPECT_EQ(choosing.count(), 0);
  EXPECT_EQ(g.choice(), "");
  EXPECT_EQ(applied.count(), 0);
  EXPECT_EQ(g.root().jabberSession().account(), std::nullopt);

  bus.release();
  if (c.accountStored) {
    // wait() needs a signal that arrives after it is called. The loop has not turned since
    // release(), so the answer is still to come.
    ASSERT_TRUE(applied.wait(30000));
    EXPECT_EQ(g.choice(), "jabber");
    // Asserted first, because reading the address through an empty optional is undefined.
    ASSERT_TRUE(g.root().jabberSession().account());
    EXPECT_EQ(g.root().jabberSession().account()->jid, "ann@quorvex.test");
    EXPECT_FALSE(g.root().choosingAccount());
    EXPECT_FALSE(g.gate().isVisible());
  } else {
    ASSERT_TRUE(testsupport::waitUntil([&] { return g.shows(Panel::welcome); }, 30000));
    EXPECT_TRUE(g.root().choosingAccount());
    EXPECT_EQ(g.choice(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MainWindowHeldKeyring,
                         testing::Values(HeldKeyringCase{"AccountStored", true},
                                         HeldKeyringCase{"NothingStored", false}),
                         [](const testing::TestParamInfo<HeldKeyringCase> &held) {
                           // Names the cases after their text instead of an index, giving
                           // ".../AccountStored" rather than ".../0".
                           return std::string(held.param.name);
                         });
