#include "preferences/JabberAccountSettingsView.h"
#include "PaneFixtures.h"
#include "jabber/JabberCredentialStore.h"
#include "jabber/JabberSession.h"
#include "jabber/XMPPJabberTransport.h"
#include "preferences/AccountPaneText.h"
#include "support/ChildProcess.h"
#include "support/ProsodyServer.h"

#include <QDirIterator>
#include <QTcpServer>
#include <QTcpSocket>
#include <optional>

// The Jabber pane as a user drives it, over the account store on the real keyring and the
// session on prosody.
namespace {

using panetest::part;
using panetest::shows;
using testsupport::runsOnTheDisplay;
using testsupport::waitUntil;
using JabberPaneKind = JabberSession::State::Kind;

QString jabberPaneService() {
  return QStringLiteral("org.quorvex.Quorvex5.tests.preferences.jabber.") +
         QUuid::createUuid().toString(QUuid::WithoutBraces);
}

struct JabberForm {
  QString jid, password, server, port;
  bool operator==(const JabberForm &) const = default;
};

void PrintTo(const JabberForm &f, std::ostream *out) {
  *out << "{" << f.jid.toStdString() << " / " << f.server.toStdString() << ":"
       << f.port.toStdString() << (f.password.isEmpty() ? " no password}" : " password}");
}

class JabberPaneTest : public testsupport::ProsodySuite {
protected:
  testsupport::TempPreferences preferences;
  SecretStore keyring{jabberPaneService()};
  JabberCredentialStore store{keyring};
  JabberSession session{
      *preferences, [] { return std::make_unique<XMPPJabberTransport>(server->caCertificates()); }};
  panetest::OptionsWindowStandIn options;
  JabberAccountSettingsView *pane = nullptr;
  QList<JabberPaneKind> states;
  // Whether the green confirmation showed as each state came (before the pane took it in).
  QList<bool> confirmedAt;

  JabberPaneTest() {
    QObject::connect(&session, &JabberSession::stateChanged, [this] {
      states << session.state().kind;
      confirmedAt << (pane && shows(confirmation()));
    });
  }
  void open() {
    EXPECT_TRUE(testsupport::loaded(store));
    pane = options.host(new JabberAccountSettingsView(store, session));
  }

  QLineEdit *field(const char *name) const { return part<QLineEdit>(*pane, name); }
  QPushButton *button(const char *name) const { return part<QPushButton>(*pane, name); }
  JabberForm form() const {
    return {field("jabberAddressField")->text(), field("jabberPasswordField")->text(),
            field("jabberServerField")->text(), field("jabberPortField")->text()};
  }
  void fill(const JabberForm &wanted) {
    panetest::type(field("jabberAddressField"), wanted.jid);
    panetest::type(field("jabberPasswordField"), wanted.password);
    panetest::type(field("jabberServerField"), wanted.server);
    panetest::type(field("jabberPortField"), wanted.port);
  }
  JabberForm alice(quint16 port, const QString &password = QLatin1String(kAlicePassword)) const {
    return {"alice@" + server->domain(), password, "127.0.0.1", QString::number(port)};
  }
  AccountStatus card() const {
    return part<AccountStatusCard>(*pane, "jabberStatusCard")->status();
  }
  QString connection() const { return part<QLabel>(*pane, "jabberConnectionState")->text(); }
  bool dotGlows() const {
    return part<QWidget>(*pane, "jabberConnectionDot")->property("online").toBool();
  }
  QLabel *error() const { return part<QLabel>(*pane, "jabberErrorMessage"); }
  QLabel *confirmation() const { return part<QLabel>(*pane, "jabberConfirmation"); }
  // Clicks a button that hands a change to the keyring: Save and Remove are disabled until it
  // has answered, and the answer is shown then.
  bool clickAndAwaitKeyring(const char *name) {
    panetest::click(button(name));
    const bool held = !button("jabberSaveAccountButton")->isEnabled() &&
                      !button("jabberRemoveAccountButton")->isEnabled();
    EXPECT_TRUE(held) << name;
    return waitUntil([&] { return !store.isWriting(); }, 30000) &&
           button("jabberSaveAccountButton")->isEnabled() && held;
  }
  // The session's state changed at least once: the pane read the account anew and connected.
  bool awaitStates() {
    return waitUntil([&] { return !states.isEmpty(); }, 30000);
  }
  bool waitFor(JabberPaneKind kind) {
    return waitUntil([&] { return session.state().kind == kind; }, 15000);
  }
};

const AccountStatus jabberNotConfigured{"Not Configured", "Add an account to prepare Jabber.",
                                        AccountStatusTone::secondary, "pause.circle"};
const AccountStatus jabberConnected{"Connected", "Jabber \u00B7 Secure XMPP connection",
                                    AccountStatusTone::green, "checkmark.circle.fill"};

TEST_F(JabberPaneTest, WithoutAnAccountOnlySavingIsOffered) {
  open();
  EXPECT_EQ(form(), (JabberForm{"", "", "", "5222"}));
  EXPECT_EQ(card(), jabberNotConfigured);
  EXPECT_EQ(connection(), "Offline");
  EXPECT_FALSE(dotGlows());
  EXPECT_TRUE(shows(button("jabberSaveAccountButton")));
  EXPECT_FALSE(shows(button("jabberReconnectButton")));
  EXPECT_FALSE(shows(button("jabberRemoveAccountButton")));
  EXPECT_FALSE(shows(error()));
  EXPECT_FALSE(shows(confirmation()));
  EXPECT_TRUE(panetest::everyLabelIsPlain(*pane));
}

// ---- refused saves ----

struct JabberRefusalCase {
  const char *name;
  JabberForm form;
  const char *sentence;
};

void PrintTo(const JabberRefusalCase &c, std::ostream *out) {
  *out << c.name;
}

constexpr auto jabberAddressSentence = "Enter a complete Jabber address, such as name@example.com.";
constexpr auto jabberPortSentence = "The port must be a number between 1 and 65535.";

const JabberRefusalCase jabberRefusalCases[] = {
    {"BlankAddress", {"   ", "pw", "", "5222"}, jabberAddressSentence},
    {"AddressWithoutAnAtSign", {"alice.example.com", "pw", "", "5222"}, jabberAddressSentence},
    {"AddressWithAResource", {"alice@example.com/home", "pw", "", "5222"}, jabberAddressSentence},
    {"EmptyPassword",
     {"alice@example.com", "", "", "5222"},
     "Enter the password for this Jabber account."},
    {"PortZero", {"alice@example.com", "pw", "", "0"}, jabberPortSentence},
    {"PortTooLarge", {"alice@example.com", "pw", "", "65536"}, jabberPortSentence},
    {"PortInLetters", {"alice@example.com", "pw", "", "xmpp"}, jabberPortSentence},
    {"EmptyPort", {"alice@example.com", "pw", "", ""}, jabberPortSentence},
    {"PortWithALeadingBlank", {"alice@example.com", "pw", "", " 5222"}, jabberPortSentence},
};

class JabberPaneRefusals : public JabberPaneTest,
                           public testing::WithParamInterface<JabberRefusalCase> {};

TEST_P(JabberPaneRefusals, ShowTheStoresSentenceKeepEverythingTypedAndConnectNothing) {
  const JabberRefusalCase &c = GetParam();
  open();
  fill(c.form);
  panetest::click(button("jabberSaveAccountButton"));
  EXPECT_TRUE(shows(error()));
  EXPECT_EQ(error()->text(), QString::fromUtf8(c.sentence));
  EXPECT_FALSE(shows(confirmation()));
  EXPECT_EQ(form(), c.form);
  EXPECT_FALSE(store.isConfigured());
  EXPECT_EQ(keyring.read(QLatin1String(JabberCredentialStore::itemAccount)).secret, std::nullopt);
  EXPECT_TRUE(states.isEmpty());
  EXPECT_FALSE(shows(button("jabberReconnectButton")));
}

INSTANTIATE_TEST_SUITE_P(JabberAccountSettingsView, JabberPaneRefusals,
                         testing::ValuesIn(jabberRefusalCases),
                         [](const testing::TestParamInfo<JabberRefusalCase> &parameter) {
                           return std::string(parameter.param.name);
                         });

// ---- saving, connecting and removing on prosody ----

TEST_F(JabberPaneTest, SavingConnectsOverStartTLSAndRemovingForgetsTheAccount) {
  open();
  JabberForm typed = alice(server->port());
  typed.jid = "Alice@" + server->domain().toUpper() + " ";
  typed.port = "+" + typed.port;
  fill(typed);
  ASSERT_TRUE(clickAndAwaitKeyring("jabberSaveAccountButton"));

  EXPECT_EQ(store.jid(), "alice@" + server->domain());
  EXPECT_EQ(store.port(), server->port());
  // The password is emptied; the address and port stay as typed until the pane is shown again.
  EXPECT_EQ(form(), (JabberForm{typed.jid, "", "127.0.0.1", typed.port}));
  EXPECT_FALSE(shows(error()));
  EXPECT_TRUE(shows(confirmation()));
  EXPECT_EQ(confirmation()->text(), "Account saved securely.");
  ASSERT_TRUE(awaitStates());
  EXPECT_EQ(states.first(), JabberPaneKind::connecting);
  ASSERT_TRUE(waitFor(JabberPaneKind::connected)) << session.state().failure.toStdString();
  EXPECT_EQ(card(), jabberConnected);
  options.screenshot("jabber-connected");
  EXPECT_EQ(connection(), "Online");
  EXPECT_TRUE(dotGlows());
  EXPECT_TRUE(shows(button("jabberReconnectButton")));
  EXPECT_FALSE(button("jabberReconnectButton")->isEnabled());
  EXPECT_TRUE(shows(button("jabberRemoveAccountButton")));

  // The same account saved again while connected keeps its connection.
  states.clear();
  panetest::type(field("jabberPasswordField"), QLatin1String(kAlicePassword));
  ASSERT_TRUE(clickAndAwaitKeyring("jabberSaveAccountButton"));
  EXPECT_EQ(confirmation()->text(), "Account saved securely.");
  QTest::qWait(200);
  EXPECT_TRUE(states.isEmpty());
  EXPECT_EQ(card(), jabberConnected);

  ASSERT_TRUE(clickAndAwaitKeyring("jabberRemoveAccountButton"));
  EXPECT_EQ(form(), (JabberForm{"", "", "", "5222"}));
  EXPECT_EQ(confirmation()->text(), "Account removed.");
  EXPECT_FALSE(shows(error()));
  EXPECT_EQ(card(), jabberNotConfigured);
  EXPECT_EQ(connection(), "Offline");
  EXPECT_FALSE(shows(button("jabberReconnectButton")));
  EXPECT_FALSE(shows(button("jabberRemoveAccountButton")));
  EXPECT_FALSE(store.isConfigured());
  EXPECT_EQ(keyring.read(QLatin1String(JabberCredentialStore::itemAccount)).secret, std::nullopt);
}

// Direct TLS is what port 5223 means: a listener there hands each connection on to the
// server's direct-TLS port, byte for byte.
class JabberDirectTlsForwarder {
public:
  bool listen(quint16 target) {
    target_ = target;
    QObject::connect(&listener_, &QTcpServer::newConnection, [this] { forwardNext(); });
    return listener_.listen(QHostAddress::LocalHost, 5223);
  }

private:
  void forwardNext() {
    while (QTcpSocket *client = listener_.nextPendingConnection()) {
      auto *upstream = new QTcpSocket(client);
      upstream->connectToHost(QHostAddress::LocalHost, target_);
      QObject::connect(client, &QTcpSocket::readyRead, upstream,
                       [client, upstream] { upstream->write(client->readAll()); });
      QObject::connect(upstream, &QTcpSocket::readyRead, client,
                       [client, upstream] { client->write(upstream->readAll()); });
      QObject::connect(upstream, &QTcpSocket::disconnected, client,
                       &QTcpSocket::disconnectFromHost);
      QObject::connect(client, &QTcpSocket::disconnected, upstream,
                       &QTcpSocket::disconnectFromHost);
    }
  }
  QTcpServer listener_;
  quint16 target_ = 0;
};

TEST_F(JabberPaneTest, ConnectsOverDirectTLSOnPort5223) {
  JabberDirectTlsForwarder forwarder;
  if (!forwarder.listen(server->directTlsPort()))
    GTEST_SKIP() << "port 5223 is taken on this machine";
  open();
  fill(alice(5223));
  panetest::click(button("jabberSaveAccountButton"));
  ASSERT_TRUE(waitFor(JabberPaneKind::connected)) << session.state().failure.toStdString();
  EXPECT_EQ(card(), jabberConnected);
}

TEST_F(JabberPaneTest, AWrongPasswordFailsAndReconnectTriesAgain) {
  open();
  fill(alice(server->port(), "not-the-password"));
  ASSERT_TRUE(clickAndAwaitKeyring("jabberSaveAccountButton"));
  ASSERT_TRUE(waitFor(JabberPaneKind::failed));
  // "Account saved securely." showed while the session connected, and went with its failure.
  ASSERT_EQ(states.first(), JabberPaneKind::connecting);
  EXPECT_TRUE(confirmedAt.first());
  EXPECT_FALSE(shows(confirmation()));
  EXPECT_EQ(card().title, "Connection Failed");
  EXPECT_EQ(card().detail, session.state().failure);
  EXPECT_EQ(card().tone, AccountStatusTone::red);
  EXPECT_EQ(card().symbol, "exclamationmark.triangle.fill");
  EXPECT_EQ(connection(), "Offline");
  // The session's sentence never reaches the error line, and is shown as plain text.
  EXPECT_FALSE(shows(error()));
  EXPECT_TRUE(panetest::everyLabelIsPlain(*pane));

  states.clear();
  // What the pane shows while the session connects, read as it changes: on a loopback server the
  // wrong password may fail again before the test looks.
  std::optional<std::pair<QString, bool>> whileConnecting;
  QObject scope;
  QObject::connect(&session, &JabberSession::stateChanged, &scope, [&] {
    if (session.state().kind == JabberPaneKind::connecting && !whileConnecting)
      whileConnecting = {card().title, button("jabberReconnectButton")->isEnabled()};
  });
  panetest::click(button("jabberReconnectButton"));
  ASSERT_TRUE(awaitStates());
  EXPECT_EQ(states.first(), JabberPaneKind::connecting);
  ASSERT_TRUE(whileConnecting);
  EXPECT_EQ(whileConnecting->first, "Connecting\u2026");
  EXPECT_FALSE(whileConnecting->second) << "Reconnect stayed enabled while connecting";
  EXPECT_FALSE(shows(confirmation()));
  EXPECT_FALSE(shows(error()));
}

TEST_F(JabberPaneTest, APaneShownAgainShowsTheStoredAccountWithoutItsPassword) {
  open();
  fill({"bob@example.com", "pw", "XMPP.Example.COM", "5223"});
  ASSERT_TRUE(clickAndAwaitKeyring("jabberSaveAccountButton"));
  // The server as the store keeps it, once stored.
  EXPECT_EQ(field("jabberServerField")->text(), "xmpp.example.com");
  session.connect(std::nullopt);

  JabberAccountSettingsView again(store, session);
  EXPECT_EQ(part<QLineEdit>(again, "jabberAddressField")->text(), "bob@example.com");
  EXPECT_EQ(part<QLineEdit>(again, "jabberPasswordField")->text(), "");
  EXPECT_EQ(part<QLineEdit>(again, "jabberServerField")->text(), "xmpp.example.com");
  EXPECT_EQ(part<QLineEdit>(again, "jabberPortField")->text(), "5223");
  EXPECT_FALSE(shows(part<QLabel>(again, "jabberConfirmation")));

  // Over a store whose keyring has not answered yet: an empty form, disabled, until it has.
  JabberCredentialStore reopened(keyring);
  JabberAccountSettingsView waiting(reopened, session);
  EXPECT_FALSE(waiting.isEnabled());
  EXPECT_EQ(part<QLineEdit>(waiting, "jabberAddressField")->text(), "");
  EXPECT_FALSE(part<QPushButton>(waiting, "jabberRemoveAccountButton")->isVisibleTo(&waiting));
  ASSERT_TRUE(testsupport::loaded(reopened));
  EXPECT_TRUE(waiting.isEnabled());
  EXPECT_EQ(part<QLineEdit>(waiting, "jabberAddressField")->text(), "bob@example.com");
  EXPECT_EQ(part<QLineEdit>(waiting, "jabberServerField")->text(), "xmpp.example.com");
  EXPECT_EQ(part<QLineEdit>(waiting, "jabberPortField")->text(), "5223");
  EXPECT_TRUE(part<QPushButton>(waiting, "jabberRemoveAccountButton")->isVisibleTo(&waiting));
}

// Spaces pressed on a button while its work runs, as if the first had not been taken: the button
// shows that it is busy and the keyboard waits beside it, so that the next Space presses nothing
// else (Qt handed the keyboard of the disabled button on: after "Save Account" to the window's
// "Done", which closed the options; after "Reconnect" to "Remove Account"). It is back on the
// button once the button is enabled again.
TEST_F(JabberPaneTest, ASpaceWhileAButtonsWorkRunsPressesNoOtherButton) {
  if (!runsOnTheDisplay())
    return;
  open();
  fill(alice(server->port(), "not-the-password"));
  ASSERT_TRUE(options.activate()) << "the display gave the options no focus";
  QPushButton *save = button("jabberSaveAccountButton");
  save->setFocus(Qt::TabFocusReason);
  // The window's own: another test's window on the shared display may take the display's focus
  // meanwhile, and the window's keys still go there.
  ASSERT_EQ(options.window.focusWidget(), save);
  options.press(Qt::Key_Space);
  ASSERT_TRUE(store.isWriting());
  EXPECT_FALSE(save->isEnabled());
  options.press(Qt::Key_Space);
  EXPECT_TRUE(options.window.isVisible());
  EXPECT_EQ(options.window.result(), 0);
  ASSERT_TRUE(waitUntil([&] { return !store.isWriting(); }, 30000));
  EXPECT_EQ(options.window.focusWidget(), save);
  ASSERT_TRUE(waitFor(JabberPaneKind::failed));
  EXPECT_TRUE(confirmedAt.first());

  // "Reconnect" is disabled while the session connects: a Space then, as it is published.
  QPushButton *reconnect = button("jabberReconnectButton");
  ASSERT_TRUE(reconnect->isEnabled());
  reconnect->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(options.window.focusWidget(), reconnect);
  bool pressedWhileConnecting = false;
  QObject scope;
  QObject::connect(&session, &JabberSession::stateChanged, &scope, [&] {
    if (session.state().kind != JabberPaneKind::connecting || pressedWhileConnecting)
      return;
    pressedWhileConnecting = true;
    EXPECT_FALSE(reconnect->isEnabled());
    options.press(Qt::Key_Space);
  });
  options.press(Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return pressedWhileConnecting; }, 30000));
  ASSERT_TRUE(waitFor(JabberPaneKind::failed));
  ASSERT_TRUE(waitUntil([&] { return !store.isWriting(); }, 30000));
  EXPECT_TRUE(store.isConfigured());
  EXPECT_FALSE(shows(confirmation()));
  EXPECT_TRUE(reconnect->isEnabled());
  EXPECT_EQ(options.window.focusWidget(), reconnect);
  EXPECT_TRUE(options.window.isVisible());
}

// The form by keyboard, with keys as the window system hands them to the options: the keyboard
// starts in the address field, Return in any field (or on "Save Account") saves and never closes
// the options, and pressing Save again once connected confirms the stored account, the card
// still "Connected" and no red sentence beside it.
TEST_F(JabberPaneTest, TheKeyboardStartsInTheFirstEmptyFieldAndReturnSaves) {
  if (!runsOnTheDisplay())
    return;
  open();
  ASSERT_TRUE(options.activate()) << "the display gave the options no focus";
  ASSERT_TRUE(waitUntil([&] {
    return options.window.focusWidget() == field("jabberAddressField");
  })) << (options.window.focusWidget() ? options.window.focusWidget()->objectName().toStdString()
                                       : "nothing");
  const QByteArray address = ("alice@" + server->domain()).toLatin1();
  options.typeKeys(address.constData());
  options.press(Qt::Key_Tab);
  options.press(Qt::Key_Tab);
  options.typeKeys("127.0.0.1");
  options.press(Qt::Key_Tab);
  options.typeKeys(QByteArray::number(server->port()).constData());
  EXPECT_EQ(form(), (JabberForm{QString::fromLatin1(address), "", "127.0.0.1",
                                QString::number(server->port())}));

  // Without the password, Return from every field and from the button is a refused save.
  for (const char *name : {"jabberAddressField", "jabberPasswordField", "jabberServerField",
                           "jabberPortField", "jabberSaveAccountButton"}) {
    SCOPED_TRACE(name);
    part<QWidget>(*pane, name)->setFocus(Qt::TabFocusReason);
    AccountPaneText::showText(error(), std::nullopt);
    options.press(Qt::Key_Return);
    EXPECT_TRUE(shows(error()));
    EXPECT_EQ(error()->text(), "Enter the password for this Jabber account.");
    EXPECT_TRUE(options.window.isVisible());
    EXPECT_EQ(options.window.result(), 0);
  }
  field("jabberPasswordField")->setFocus(Qt::TabFocusReason);
  options.typeKeys(kAlicePassword);
  options.press(Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return store.isConfigured() && !store.isWriting(); }, 30000));
  EXPECT_FALSE(shows(error()));
  ASSERT_TRUE(waitFor(JabberPaneKind::connected)) << session.state().failure.toStdString();
  EXPECT_TRUE(options.window.isVisible());

  // Save once more, by Space and by Return: the keyring keeps the password, the session its
  // connection.
  states.clear();
  QPushButton *save = button("jabberSaveAccountButton");
  for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
    save->setFocus(Qt::TabFocusReason);
    options.press(key);
    EXPECT_FALSE(shows(error())) << error()->text().toStdString();
    EXPECT_EQ(confirmation()->text(), "Account saved securely.");
    EXPECT_TRUE(shows(confirmation()));
  }
  // The pane read the account from the keyring for the session; a read asked for after it is
  // answered after it.
  bool answered = false;
  const auto read = store.accountDetailsLater([&](const auto &) { answered = true; });
  ASSERT_TRUE(waitUntil([&] { return answered; }, 30000));
  EXPECT_TRUE(states.isEmpty());
  EXPECT_EQ(card(), jabberConnected);
  EXPECT_FALSE(store.isWriting());
}

// Without any Secret Service the store's sentence is shown and the password is kept nowhere:
// the child process looks for the service on a bus that does not exist.
TEST(JabberPaneWithoutSecretService, ShowsTheStoresSentenceAndKeepsNoPlainTextCopy) {
  if (!qEnvironmentVariableIsSet("QUORVEX_TEST_CHILD")) {
    EXPECT_TRUE(testsupport::exitsCleanlyInChild(
        QStringLiteral("JabberPaneWithoutSecretService.*"),
        {{"DBUS_SESSION_BUS_ADDRESS", QStringLiteral("unix:path=/nonexistent/quorvex-test-bus")}}));
    return;
  }
  const QByteArray password = "never-in-plain-text-" + QUuid::createUuid().toByteArray();
  testsupport::TempPreferences preferences;
  SecretStore keyring(jabberPaneService());
  JabberCredentialStore store(keyring);
  ASSERT_TRUE(testsupport::loaded(store));
  JabberSession session(*preferences, [] { return std::unique_ptr<JabberTransport>(); });
  panetest::OptionsWindowStandIn options;
  auto *pane = options.host(new JabberAccountSettingsView(store, session));
  panetest::type(part<QLineEdit>(*pane, "jabberAddressField"), "alice@example.com");
  panetest::type(part<QLineEdit>(*pane, "jabberPasswordField"), QString::fromUtf8(password));
  auto *save = part<QPushButton>(*pane, "jabberSaveAccountButton");
  panetest::click(save);
  EXPECT_FALSE(save->isEnabled());

  // The keyring's refusal is shown when it comes; the form keeps what was typed.
  QLabel *error = part<QLabel>(*pane, "jabberErrorMessage");
  ASSERT_TRUE(testsupport::waitUntil([&] { return shows(error); }, 30000));
  EXPECT_TRUE(error->text().startsWith("The system keyring could not update the Jabber account "
                                       "(error "))
      << error->text().toStdString();
  EXPECT_TRUE(save->isEnabled());
  EXPECT_EQ(part<QLineEdit>(*pane, "jabberPasswordField")->text(), QString::fromUtf8(password));
  EXPECT_FALSE(store.isConfigured());
  EXPECT_EQ(session.state().kind, JabberPaneKind::notConfigured);
  preferences->sync();
  for (const QString &root :
       {preferences.dir.path(), qEnvironmentVariable("HOME"),
        qEnvironmentVariable("XDG_CONFIG_HOME"), qEnvironmentVariable("XDG_DATA_HOME")}) {
    if (root.isEmpty()) {
      continue;
    }
    QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      QFile file(files.next());
      if (file.size() < 4 * 1024 * 1024 && file.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(file.readAll().contains(password)) << file.fileName().toStdString();
      }
    }
  }
}

} // namespace
