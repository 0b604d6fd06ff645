#include "app/SignInGate.h"
#include "AppRootFixture.h"
#include "AppTestSupport.h"
#include "app/AppPalettes.h"
#include "app/ConnectingNotice.h"
#include "app/HistoryNotice.h"
#include "app/SignInGateRule.h"
#include "core/NotificationService.h"
#include "core/SoundManager.h"
#include "irc/IRCConnectionManager.h"
#include "irc/IRCHistoryStore.h"
#include "irc/IRCSession.h"
#include "jabber/JabberAccountWrites.h"
#include "jabber/JabberConversations.h"
#include "jabber/JabberCredentialStore.h"
#include "jabber/JabberSession.h"
#include "jabber/JabberTestPeers.h"
#include "jabber/XMPPJabberTransport.h"
#include "preferences/JabberAccountSettingsView.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"
#include "telegram/CredentialStore.h"
#include "telegram/TDLibDatabaseKey.h"
#include "telegram/TelegramLoginView.h"
#include "telegram/TelegramSession.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <gtest/gtest.h>

// The welcome and sign-in gate and the two notices over the main layout, on the real offline
// TDLib (or one that cannot load), the system keyring of the test environment, and real Jabber
// and IRC sessions reading damaged stored histories.
namespace {

using Panel = SignInGateRule::Panel;
using Step = TelegramSessionStep;

// ---- The rule ----

struct GateCase {
  const char *name;
  SignInGateRule::Inputs inputs;
  Panel panel;
  bool connecting;
};

void PrintTo(const GateCase &c, std::ostream *out) {
  *out << c.name;
}

class SignInGateRuleTable : public testing::TestWithParam<GateCase> {};

TEST_P(SignInGateRuleTable, PanelAndConnectingNotice) {
  EXPECT_EQ(SignInGateRule::panel(GetParam().inputs), GetParam().panel);
  EXPECT_EQ(SignInGateRule::showsConnectingNotice(GetParam().inputs), GetParam().connecting);
}

// Inputs: choosing, Jabber setup, Telegram enabled, needs setup, step, Jabber account known.
const GateCase gateCases[] = {
    {"Welcome", {true, false, false, false, Step::idle()}, Panel::welcome, false},
    {"JabberSetup", {true, true, false, false, Step::idle()}, Panel::jabberSetup, false},
    {"ChoosingWinsOverACodeStep",
     {true, false, true, false, Step::verificationCode()},
     Panel::welcome,
     false},
    {"ChooserWithConnecting", {true, false, true, false, Step::starting()}, Panel::welcome, true},
    {"Idle", {false, false, true, false, Step::idle()}, Panel::hidden, false},
    {"Starting", {false, false, true, false, Step::starting()}, Panel::hidden, true},
    {"PhoneNumber", {false, false, true, false, Step::phoneNumber()}, Panel::telegramSignIn, false},
    {"Code", {false, false, true, false, Step::verificationCode()}, Panel::telegramSignIn, false},
    {"Password", {false, false, true, false, Step::password("pet")}, Panel::telegramSignIn, false},
    {"Unavailable",
     {false, false, true, false, Step::unavailable("gone")},
     Panel::telegramSignIn,
     false},
    {"Ready", {false, false, true, false, Step::ready()}, Panel::hidden, false},
    {"TelegramOff", {false, false, false, false, Step::phoneNumber()}, Panel::hidden, false},
    {"TelegramOffStarting", {false, false, false, false, Step::starting()}, Panel::hidden, false},
    {"NeedsSetup", {false, false, true, true, Step::phoneNumber()}, Panel::hidden, false},
    {"NeedsSetupStarting", {false, false, true, true, Step::starting()}, Panel::hidden, false},
    {"ChoosingBeforeTheKeyringAnswered",
     {true, false, false, false, Step::idle(), false},
     Panel::hidden,
     false},
    {"JabberSetupBeforeTheKeyringAnswered",
     {true, true, true, false, Step::starting(), false},
     Panel::hidden,
     true},
    {"SignInCardBeforeTheKeyringAnswered",
     {false, false, true, false, Step::phoneNumber(), false},
     Panel::telegramSignIn,
     false},
};

INSTANTIATE_TEST_SUITE_P(Cases, SignInGateRuleTable, testing::ValuesIn(gateCases),
                         [](const testing::TestParamInfo<GateCase> &gate) {
                           return std::string(gate.param.name);
                         });

// ---- The sheet ----

QString gateService() {
  return QStringLiteral("org.quorvex.Quorvex5.tests.gate.") +
         QUuid::createUuid().toString(QUuid::WithoutBraces);
}

BundleInfo gateBundle(bool withCredentials) {
  if (!withCredentials)
    return BundleInfo();
  return BundleInfo(QJsonObject{{"TelegramAPIID", 94575},
                                {"TelegramAPIHash", "0123456789abcdef0123456789abcdef"}});
}

// The gate over a main window, with the root view's part played by the test: it starts Telegram
// when the gate asks and the credentials allow it. Telegram is the real TDLib of the build tree
// unless the test names another library folder.
struct GateOnScreen {
  testsupport::TempDataHome home;
  testsupport::TempPreferences preferences;
  SoundManager sounds{*preferences, [](const QString &) {}};
  NotificationService notifications;
  TelegramSession session;
  SecretStore keyring{gateService()};
  CredentialStore credentials;
  JabberCredentialStore jabberStore{keyring};
  QWidget window;
  SignInGate gate{*preferences, credentials, session, jabberStore, &window};
  ConnectingNotice notice{*preferences, credentials, session, &window};
  int starts = 0;

  explicit GateOnScreen(bool withCredentials = true, const QString &libraryFolder = {})
      : credentials(gateBundle(withCredentials), keyring) {
    if (!libraryFolder.isEmpty())
      session.setLibraryFolder(libraryFolder);
    session.setAlertServices(&sounds, &notifications);
    session.setReceiveInterval(10);
    session.setDatabaseKeySource([] {
      return TelegramDatabaseKeyResult{QString::fromLatin1(QByteArray(32, 'g').toBase64()), {}};
    });
    QObject::connect(&gate, &SignInGate::telegramStartRequested, [this] {
      ++starts;
      if (!credentials.requiresSetup())
        session.start(*credentials.apiID(), *credentials.apiHash());
    });
    window.resize(1000, 700);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The welcome is offered once the keyring has said whether a Jabber account is stored.
    EXPECT_TRUE(testsupport::loaded(jabberStore));
  }
  bool shows(Panel panel) const { return gate.isVisible() && gate.panel() == panel; }
  QString choice() {
    return preferences->stringValue(PreferenceKeys::initialProtocolChoice, "<none>");
  }
  bool telegramEnabled() { return preferences->boolValue(PreferenceKeys::telegramEnabled, false); }
};

TEST(SignInGate, TheWelcomeCannotBeDismissed) {
  GateOnScreen g;
  EXPECT_FALSE(g.gate.isVisible());
  g.gate.setChoosingAccount(true);
  ASSERT_TRUE(g.shows(Panel::welcome));
  EXPECT_TRUE(g.gate.isModal());
  EXPECT_TRUE(apptest::shown(g.gate.findChild<QWidget *>("welcomePanel")));
  EXPECT_EQ(apptest::child<QLabel>(g.gate, "welcomeTitle")->text(), "Welcome to Quorvex");
  EXPECT_EQ(g.gate.signInWithJabberButton()->text(), "Sign in with Jabber");
  EXPECT_EQ(g.gate.signInWithTelegramButton()->text(), "Sign in with Telegram");
  apptest::screenshot(&g.gate, "gate-welcome");

  // The window manager's close is refused too (checked on the real display by the smoke test);
  // a close the application makes, as quitting does, is not.
  QTest::keyClick(&g.gate, Qt::Key_Escape);
  EXPECT_TRUE(g.gate.isVisible());
  g.gate.reject();
  QTest::qWait(20);
  EXPECT_TRUE(g.shows(Panel::welcome));
  EXPECT_EQ(g.choice(), "<none>");
}

class SignInGateJabber : public testsupport::ProsodySuite {
protected:
  // A Jabber session over the gate's preferences that trusts the test server.
  static std::unique_ptr<JabberSession> sessionFor(GateOnScreen &g) {
    return std::make_unique<JabberSession>(
        *g.preferences,
        [authorities = server->caCertificates()]() -> std::unique_ptr<JabberTransport> {
          return std::make_unique<XMPPJabberTransport>(authorities);
        });
  }
};

// The account form saves to the keyring; the root view connects on the store's new revision
// (played here by the test). Continue is possible only once the account is saved.
TEST_F(SignInGateJabber, ContinueToQuorvexWaitsForTheSavedAccount) {
  GateOnScreen g;
  const std::unique_ptr<JabberSession> session = sessionFor(g);
  JabberSession &jabber = *session;
  QObject::connect(&g.jabberStore, &JabberCredentialStore::revisionChanged,
                   [&] { jabber.connect(jabbertest::storedDetails(g.jabberStore)); });
  const JabberTestAccount ann = registerJabberTestAccount(*server, "ann");
  auto *pane = new QWidget;
  pane->setObjectName("jabberAccountPane");
  g.gate.setJabberAccountPane(pane);
  g.gate.setChoosingAccount(true);

  g.gate.signInWithJabberButton()->click();
  ASSERT_TRUE(g.shows(Panel::jabberSetup));
  EXPECT_TRUE(apptest::shown(pane));
  // Shorter than the form wants: it scrolls, so that the setup fits over the smallest window.
  EXPECT_EQ(pane->parentWidget()->size(), QSize(560, 430));
  apptest::screenshot(&g.gate, "gate-jabber-setup");
  EXPECT_FALSE(g.gate.continueButton()->isEnabled());
  g.gate.continueButton()->click();
  EXPECT_TRUE(g.shows(Panel::jabberSetup));

  g.gate.backButton()->click();
  EXPECT_TRUE(g.shows(Panel::welcome));
  g.gate.signInWithJabberButton()->click();

  // What the account pane does when the user saves.
  ASSERT_EQ(jabbertest::saved(g.jabberStore, ann.address, "127.0.0.1",
                              QString::number(server->port()), ann.password),
            std::nullopt);
  ASSERT_TRUE(testsupport::waitUntil([&] { return g.gate.continueButton()->isEnabled(); }));
  EXPECT_TRUE(testsupport::waitUntil(
      [&] { return jabber.state() == JabberSession::State::connected(); }, 10000))
      << jabber.state().failure.toStdString();
  g.gate.continueButton()->click();
  EXPECT_TRUE(testsupport::waitUntil([&] { return !g.gate.isVisible(); }));
  EXPECT_EQ(g.choice(), "jabber");
  EXPECT_FALSE(g.telegramEnabled());
  EXPECT_TRUE(g.gate.showingJabberSetup());
  EXPECT_EQ(g.starts, 0);
  // The account is in the keyring, where the next start finds it.
  EXPECT_TRUE(approot::jabberAccountStored(g.keyring));
}

// The Jabber form of the welcome as a user types it, with Space on "Save Account" and once more
// while the keyring takes the save: the second Space presses nothing (Qt handed the keyboard of
// the disabled button to "Back", which left the form while the account signed in), and the
// keyboard is back on the button once the account is saved.
TEST_F(SignInGateJabber, ASecondSpaceWhileTheAccountIsSavedStaysInTheForm) {
  if (!testsupport::runsOnTheDisplay())
    return;
  GateOnScreen g;
  const std::unique_ptr<JabberSession> session = sessionFor(g);
  JabberSession &jabber = *session;
  auto *pane = new JabberAccountSettingsView(g.jabberStore, jabber);
  g.gate.setJabberAccountPane(pane);
  g.gate.setChoosingAccount(true);
  g.gate.signInWithJabberButton()->click();
  ASSERT_TRUE(g.shows(Panel::jabberSetup));
  const struct {
    const char *field;
    QString text;
  } typed[] = {
      {"jabberAddressField", "alice@" + server->domain()},
      {"jabberPasswordField", QLatin1String(kAlicePassword)},
      {"jabberServerField", "127.0.0.1"},
      {"jabberPortField", QString::number(server->port())},
  };
  for (const auto &[field, text] : typed) {
    apptest::child<QLineEdit>(*pane, field)->clear();
    QTest::keyClicks(apptest::child<QLineEdit>(*pane, field), text);
  }
  ASSERT_TRUE(testsupport::activate(g.gate)) << "the display gave the welcome no focus";
  auto *save = apptest::child<QPushButton>(*pane, "jabberSaveAccountButton");
  save->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(g.gate.focusWidget(), save);

  QTest::keyClick(g.gate.windowHandle(), Qt::Key_Space);
  ASSERT_TRUE(g.jabberStore.isWriting());
  EXPECT_FALSE(save->isEnabled());
  QTest::keyClick(g.gate.windowHandle(), Qt::Key_Space);
  EXPECT_TRUE(g.shows(Panel::jabberSetup));
  ASSERT_TRUE(testsupport::waitUntil([&] { return !g.jabberStore.isWriting(); }, 30000));
  EXPECT_TRUE(g.jabberStore.isConfigured());
  EXPECT_TRUE(g.shows(Panel::jabberSetup));
  EXPECT_EQ(g.gate.jabberAccountPane(), pane);
  EXPECT_EQ(g.gate.focusWidget(), save);
  EXPECT_TRUE(testsupport::waitUntil(
      [&] { return jabber.state() == JabberSession::State::connected(); }, 10000))
      << jabber.state().failure.toStdString();
}

// The welcome by keyboard, with keys as the window system hands them to the sheet: Return
// presses the blue "Sign in with Jabber", the keyboard starts in the form's address field, and
// Return in a field saves the account, which then signs in.
TEST_F(SignInGateJabber, ReturnSignsInWithJabberFromTheFirstFieldOn) {
  if (!testsupport::runsOnTheDisplay())
    return;
  GateOnScreen g;
  const std::unique_ptr<JabberSession> session = sessionFor(g);
  JabberSession &jabber = *session;
  // A new form each time the setup opens, as the app makes it.
  QObject::connect(&g.gate, &SignInGate::showingJabberSetupChanged, [&] {
    g.gate.setJabberAccountPane(g.gate.showingJabberSetup()
                                    ? new JabberAccountSettingsView(g.jabberStore, jabber)
                                    : nullptr);
  });
  g.gate.setChoosingAccount(true);
  ASSERT_TRUE(g.shows(Panel::welcome));
  ASSERT_TRUE(testsupport::activate(g.gate)) << "the display gave the welcome no focus";
  const auto keys = [&](const QByteArray &text) {
    for (const char c : text)
      QTest::keyClick(g.gate.windowHandle(), c);
  };

  QTest::keyClick(g.gate.windowHandle(), Qt::Key_Return);
  ASSERT_TRUE(g.shows(Panel::jabberSetup));
  ASSERT_TRUE(g.gate.jabberAccountPane());
  auto *address = apptest::child<QLineEdit>(*g.gate.jabberAccountPane(), "jabberAddressField");
  ASSERT_TRUE(testsupport::waitUntil([&] { return g.gate.focusWidget() == address; }))
      << (g.gate.focusWidget() ? g.gate.focusWidget()->objectName().toStdString() : "nothing");
  keys(("alice@" + server->domain()).toLatin1());
  QTest::keyClick(g.gate.windowHandle(), Qt::Key_Tab);
  keys(kAlicePassword);
  QTest::keyClick(g.gate.windowHandle(), Qt::Key_Tab);
  keys("127.0.0.1");
  QTest::keyClick(g.gate.windowHandle(), Qt::Key_Tab);
  keys(QByteArray::number(server->port()));
  QTest::keyClick(g.gate.windowHandle(), Qt::Key_Return);

  ASSERT_TRUE(testsupport::waitUntil([&] { return g.gate.continueButton()->isEnabled(); }, 30000));
  EXPECT_EQ(g.jabberStore.jid(), "alice@" + server->domain());
  EXPECT_EQ(g.jabberStore.port(), server->port());
  EXPECT_TRUE(g.shows(Panel::jabberSetup));
  EXPECT_TRUE(testsupport::waitUntil(
      [&] { return jabber.state() == JabberSession::State::connected(); }, 10000))
      << jabber.state().failure.toStdString();
}

TEST(SignInGate, WithoutApiCredentialsSigningInWithTelegramOpensNothing) {
  GateOnScreen g(false);
  g.gate.setChoosingAccount(true);
  g.gate.signInWithTelegramButton()->click();
  EXPECT_TRUE(testsupport::waitUntil([&] { return !g.gate.isVisible(); }));
  EXPECT_EQ(g.choice(), "telegram");
  EXPECT_TRUE(g.telegramEnabled());
  EXPECT_EQ(g.starts, 1);
  EXPECT_EQ(g.session.step(), Step::idle());
  EXPECT_FALSE(g.notice.isVisible());
}

TEST(SignInGate, ALibraryThatCannotLoadShowsTheUnavailableCard) {
  QTemporaryDir empty;
  GateOnScreen g(true, empty.path());
  g.gate.setChoosingAccount(true);
  g.gate.signInWithTelegramButton()->click();
  ASSERT_TRUE(testsupport::waitUntil([&] { return g.shows(Panel::telegramSignIn); }, 30000));
  EXPECT_TRUE(apptest::shown(g.gate.telegramLoginView()->unavailableLabel()));
  EXPECT_FALSE(g.gate.telegramLoginView()->unavailableLabel()->text().isEmpty());
  EXPECT_TRUE(apptest::shown(g.gate.chooseAnotherServiceButton()));
  QTest::keyClick(&g.gate, Qt::Key_Escape);
  EXPECT_TRUE(g.shows(Panel::telegramSignIn));
}

// The real TDLib, offline: signing in starts it, the notice shows while it starts, and the card
// opens at the phone number; choosing another service and Telegram again go straight back.
TEST(SignInGateRealTdlib, SigningInWithTelegramConnectsAndAsksForThePhoneNumber) {
  GateOnScreen g;
  g.gate.setChoosingAccount(true);
  QList<bool> noticeShown;
  QObject::connect(&g.session, &TelegramSession::stepChanged,
                   [&] { noticeShown << (g.notice.isVisible() && !g.gate.isVisible()); });
  g.gate.signInWithTelegramButton()->click();
  EXPECT_FALSE(g.gate.isVisible());
  EXPECT_EQ(g.choice(), "telegram");
  EXPECT_TRUE(g.telegramEnabled());
  ASSERT_EQ(g.session.step(), Step::starting());
  EXPECT_TRUE(g.notice.isVisible());
  EXPECT_EQ(g.notice.label()->text(), "Connecting to Telegram…");
  EXPECT_EQ(g.notice.geometry().top(), 8);
  EXPECT_EQ(g.notice.geometry().center().x(), g.window.rect().center().x());
  apptest::screenshot(&g.window, "gate-connecting-notice");

  ASSERT_TRUE(
      testsupport::waitUntil([&] { return g.session.step() == Step::phoneNumber(); }, 30000))
      << g.session.step().reason().toStdString();
  EXPECT_TRUE(g.shows(Panel::telegramSignIn));
  EXPECT_TRUE(apptest::shown(g.gate.telegramLoginView()->phoneNumberField()));
  apptest::screenshot(&g.gate, "gate-telegram-phone-number");
  EXPECT_FALSE(g.notice.isVisible());

  g.gate.chooseAnotherServiceButton()->click();
  EXPECT_TRUE(g.shows(Panel::welcome));
  EXPECT_FALSE(g.telegramEnabled());
  EXPECT_EQ(g.choice(), "telegram");
  EXPECT_EQ(g.session.step(), Step::phoneNumber());

  g.gate.signInWithTelegramButton()->click();
  EXPECT_TRUE(g.shows(Panel::telegramSignIn));
  g.session.shutDown();
}

constexpr auto gateRestartVariable = "QUORVEX_GATE_PREFERENCES";

// The child's run: Telegram is chosen, asks for the phone number, and the user goes back to the
// chooser before quitting.
void chooseTelegramThenAnotherService(const QString &path) {
  Preferences preferences(path);
  SecretStore keyring(gateService());
  CredentialStore credentials(gateBundle(true), keyring);
  JabberCredentialStore jabberStore(keyring);
  TelegramSession session;
  QWidget window;
  window.show();
  SignInGate gate(preferences, credentials, session, jabberStore, &window);
  ASSERT_TRUE(testsupport::loaded(jabberStore));
  gate.setChoosingAccount(true);
  gate.signInWithTelegramButton()->click();
  session.setStep(Step::phoneNumber());
  ASSERT_TRUE(gate.isVisible());
  ASSERT_EQ(gate.panel(), Panel::telegramSignIn);
  gate.chooseAnotherServiceButton()->click();
  ASSERT_EQ(gate.panel(), Panel::welcome);
}

TEST(SignInGateAcrossRestart, AfterChoosingAnotherServiceTheNextStartShowsNoGate) {
  if (qEnvironmentVariableIsSet("QUORVEX_TEST_CHILD")) {
    chooseTelegramThenAnotherService(qEnvironmentVariable(gateRestartVariable));
    return;
  }
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("prefs.conf"));
  ASSERT_TRUE(testsupport::exitsCleanlyInChild(
      QStringLiteral("SignInGateAcrossRestart.AfterChoosingAnotherServiceTheNextStartShowsNoGate"),
      {{gateRestartVariable, path}}));

  Preferences restarted(path);
  EXPECT_EQ(restarted.stringValue(PreferenceKeys::initialProtocolChoice), "telegram");
  ASSERT_TRUE(restarted.contains(PreferenceKeys::telegramEnabled));
  EXPECT_FALSE(restarted.boolValue(PreferenceKeys::telegramEnabled, true));
  // A start with a choice made opens no chooser, and Telegram is off: nothing shows.
  SecretStore keyring(gateService());
  CredentialStore credentials(gateBundle(true), keyring);
  JabberCredentialStore jabberStore(keyring);
  TelegramSession session;
  SignInGate gate(restarted, credentials, session, jabberStore);
  session.setStep(Step::phoneNumber());
  EXPECT_FALSE(gate.isVisible());
}

// How far the drawn text of a label lies from the sheet's colour, as a share of how far the
// colour it should have lies: the strongest pixel of its text against the sheet's.
double gateInkShare(const QLabel &label, const QColor &ink) {
  const QImage drawn = testsupport::grabInWindow(label).convertToFormat(QImage::Format_RGB32);
  const int ground = qGray(label.window()->palette().color(QPalette::Window).rgb());
  int strongest = 0;
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x) {
      const int away = qGray(drawn.pixel(x, y)) - ground;
      // Only towards the colour it should have: the other way is no ink of this label.
      if ((away > 0) == (qGray(ink.rgb()) > ground))
        strongest = std::max(strongest, std::abs(away));
    }
  return double(strongest) / std::max(1, std::abs(qGray(ink.rgb()) - ground));
}

// The Telegram card's title and notes are drawn in the text colours of the look in force,
// whichever look was in force as the gate was made (the window is made before the app's look is
// applied): in the dark look too, they stand out from the sheet as the welcome's do.
TEST(SignInGate, TheTelegramCardIsDrawnInTheLookInForce) {
  const struct {
    const char *name;
    QPalette palette;
  } madeIn[] = {
      {"the style's own palette", QApplication::style()->standardPalette()},
      {"the light look", AppPalettes::light()},
      {"the dark look", AppPalettes::dark()},
  };
  for (const auto &made : madeIn) {
    SCOPED_TRACE(made.name);
    QApplication::setPalette(made.palette);
    GateOnScreen g;
    g.preferences->setBool(PreferenceKeys::telegramEnabled, true);
    g.session.setStep(Step::phoneNumber());
    ASSERT_TRUE(g.shows(Panel::telegramSignIn));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g.gate));
    const TelegramLoginView &card = *g.gate.telegramLoginView();
    EXPECT_EQ(card.titleLabel()->text(), "Sign in to Telegram");
    for (const bool dark : {true, false, true}) {
      SCOPED_TRACE(dark ? "dark" : "light");
      AppPalettes::apply(dark);
      QCoreApplication::processEvents();
      const QPalette look = QApplication::palette();
      const struct {
        const char *name;
        const QLabel *label;
        QPalette::ColorRole role;
      } labels[] = {
          {"title", card.titleLabel(), QPalette::WindowText},
          {"instruction", card.instructionLabel(), QPalette::PlaceholderText},
          {"note", card.noteLabel(), QPalette::PlaceholderText},
      };
      for (const auto &l : labels)
        EXPECT_GT(gateInkShare(*l.label, look.color(l.role)), 0.75) << l.name;
      if (dark && &made == madeIn)
        apptest::screenshot(&g.gate, "gate-telegram-dark");
    }
  }
  AppPalettes::apply(false);
}

// Hidden until the enabled session asks for the user again, whoever started it.
TEST(SignInGate, TheCardOpensWheneverTheEnabledSessionWaitsForTheUser) {
  GateOnScreen g;
  g.preferences->setBool(PreferenceKeys::telegramEnabled, true);
  EXPECT_FALSE(g.gate.isVisible());
  g.session.setStep(Step::password("pet"));
  EXPECT_TRUE(g.shows(Panel::telegramSignIn));
  g.session.setStep(Step::ready());
  EXPECT_FALSE(g.gate.isVisible());
  g.session.setStep(Step::unavailable("The Telegram session closed."));
  EXPECT_TRUE(g.shows(Panel::telegramSignIn));
  g.preferences->setBool(PreferenceKeys::telegramEnabled, false);
  EXPECT_FALSE(g.gate.isVisible());
}

// ---- The notices ----

TEST(ConnectingNotice, ClicksPassThroughToTheViewsBelow) {
  GateOnScreen g;
  auto *below = new QPushButton("Chats", &g.window);
  below->setGeometry(0, 0, 1000, 60);
  below->show();
  g.preferences->setBool(PreferenceKeys::telegramEnabled, true);
  g.session.setStep(Step::starting());
  ASSERT_TRUE(g.notice.isVisible());
  g.notice.raise();
  QSignalSpy clicked(below, &QPushButton::clicked);
  QTest::mouseClick(g.window.windowHandle(), Qt::LeftButton, {}, g.notice.geometry().center());
  EXPECT_EQ(clicked.count(), 1);
}

IRCConnectionManager::Account historyNoticeAccount() {
  IRCConnectionManager::Account account;
  account.id = QUuid::createUuid();
  account.details.server = QStringLiteral("irc.quorvex.test");
  account.details.port = 6697;
  account.details.nickname = QStringLiteral("Ann");
  account.details.username = QStringLiteral("ann");
  account.details.realName = QStringLiteral("Ann");
  return account;
}

TEST(HistoryNotice, JabberFirstThenIrcUntilBothAreGone) {
  testsupport::TempPreferences preferences;
  // Both stored histories are unreadable, and their backups too.
  const IRCConnectionManager::Account ircAccount = historyNoticeAccount();
  const QString ircKey = IRCHistoryStore::historyKey(
      QString::fromLatin1(QByteArray("irc.quorvex.test:6697:ann").toBase64()));
  preferences->setBytes(ircKey, "not a history");
  preferences->setBytes(ircKey + ".backup", "nor this");
  const JabberAccount broken{"ann@quorvex.test", "127.0.0.1", int(testsupport::freePort()),
                             "secret"};
  const QString jabberKey = JabberConversations::historyKeyPrefix + broken.jid;
  preferences->setBytes(jabberKey, "<not json>");

  IRCConnectionManager irc([&preferences] {
    return new IRCSession(*preferences, [](const QString &, IRCSession::CommandCompletion done) {
      done(std::nullopt);
    });
  });
  JabberSession jabber(*preferences, [] {
    return std::unique_ptr<JabberTransport>(std::make_unique<XMPPJabberTransport>());
  });
  QWidget window;
  window.resize(800, 600);
  HistoryNotice notice(jabber, irc, &window);
  window.show();
  EXPECT_FALSE(notice.isVisible());

  irc.connect({ircAccount});
  jabber.connect(broken);
  ASSERT_TRUE(testsupport::waitUntil([&] { return notice.isVisible(); }));
  ASSERT_TRUE(jabber.historyError().has_value());
  EXPECT_EQ(notice.label()->text(), *jabber.historyError());
  EXPECT_EQ(notice.label()->textFormat(), Qt::PlainText);
  EXPECT_EQ(notice.geometry().bottom(), window.rect().bottom() - 20);
  apptest::screenshot(&window, "history-notice");

  // Another Jabber account loads its own history: the IRC sentence takes the place.
  jabber.connect(JabberAccount{"bea@quorvex.test", "127.0.0.1", broken.port, "secret"});
  ASSERT_TRUE(testsupport::waitUntil([&] { return !jabber.historyError(); }));
  EXPECT_EQ(notice.label()->text(), QString::fromLatin1(IRCHistoryStore::loadFailedText));
  EXPECT_TRUE(notice.isVisible());

  irc.connect({});
  EXPECT_TRUE(testsupport::waitUntil([&] { return !notice.isVisible(); }));
}

} // namespace
