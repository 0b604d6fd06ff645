#include "preferences/IRCAccountSettingsView.h"
#include "PaneFixtures.h"
#include "irc/IRCAccountWrites.h"
#include "irc/IRCChannelEditor.h"
#include "irc/IRCConnectionManager.h"
#include "irc/IRCCredentialStore.h"
#include "support/ChildProcess.h"
#include "support/NgircdServer.h"
#include "telegram/TelegramKeyringItems.h"

#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>
#include <string_view>

// The IRC pane as a user drives it, over the account store on the real keyring and the
// connection manager with real sessions on ngircd.
namespace {

using panetest::part;
using panetest::shows;
using testsupport::runsOnTheDisplay;
using testsupport::waitUntil;

constexpr auto ircPaneServiceVariable = "QUORVEX_TEST_IRC_PANE_SERVICE";

QString ircPaneService() {
  return QStringLiteral("org.quorvex.Quorvex5.tests.preferences.irc.") +
         QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// What the form holds, field by field.
struct IRCForm {
  QString server, port, nickname, username, realName, password;
  QStringList rooms;
  bool useTLS = true;
  bool operator==(const IRCForm &) const = default;
};

void PrintTo(const IRCForm &f, std::ostream *out) {
  *out << "{" << f.server.toStdString() << ":" << f.port.toStdString() << " "
       << f.nickname.toStdString() << " " << f.username.toStdString() << " "
       << f.realName.toStdString() << " [" << f.rooms.join(",").toStdString() << "] "
       << (f.useTLS ? "tls" : "plain") << "}";
}

// The accounts in the real keyring, whose writes wait while `holding`, as a keyring's do while
// it asks the user to unlock it: the write handed over meanwhile starts on release().
class HeldWritesStorage : public IRCAccountStorage {
public:
  explicit HeldWritesStorage(const QString &service) : keyring_(SecretStore(service)) {}
  void readLater(const QString &key, ReadDone done) override {
    keyring_.readLater(key, std::move(done));
  }
  void writeLater(const QByteArray &data, const QString &key, WriteDone done) override {
    if (!holding) {
      keyring_.writeLater(data, key, std::move(done));
      return;
    }
    held_ = [this, data, key, done = std::move(done)] { keyring_.writeLater(data, key, done); };
  }
  bool holdsAWrite() const { return bool(held_); }
  void release() {
    holding = false;
    if (const std::function<void()> start = std::exchange(held_, {}))
      start();
  }

  bool holding = false;

private:
  IRCKeychainStorage keyring_;
  std::function<void()> held_;
};

class IRCPaneTest : public testsupport::NgircdSuite {
protected:
  testsupport::TempPreferences preferences;
  QString service = qEnvironmentVariableIsSet(ircPaneServiceVariable)
                        ? qEnvironmentVariable(ircPaneServiceVariable)
                        : ircPaneService();
  std::unique_ptr<IRCCredentialStore> store = openStore();
  // How long a session made from now on tries to reach its server.
  std::chrono::milliseconds connectTimeout = IRCSession::defaultConnectTimeout;
  IRCConnectionManager manager{[this] {
    auto *session = new IRCSession(*preferences, {}, connectTimeout);
    session->setSslConfiguration(server->clientTlsConfiguration());
    return session;
  }};
  panetest::OptionsWindowStandIn options;
  IRCAccountSettingsView *pane = nullptr;

  std::unique_ptr<IRCCredentialStore> openStore() {
    auto opened = std::make_unique<IRCCredentialStore>(
        true, std::make_unique<IRCKeychainStorage>(SecretStore(service)));
    EXPECT_TRUE(testsupport::loaded(*opened));
    return opened;
  }
  void open() { pane = options.host(new IRCAccountSettingsView(*store, manager)); }
  // Clicks a button that may hand a change to the keyring and waits for its answer.
  void clickAndAwaitKeyring(const char *name) {
    panetest::click(button(name));
    EXPECT_TRUE(waitUntil([&] { return !store->isWriting(); }, 30000)) << name;
  }

  QLineEdit *field(const char *name) const { return part<QLineEdit>(*pane, name); }
  IRCChannelEditor *rooms() const { return part<IRCChannelEditor>(*pane, "ircChannelEditor"); }
  QComboBox *picker() const { return part<QComboBox>(*pane, "ircAccountPicker"); }
  QPushButton *button(const char *name) const { return part<QPushButton>(*pane, name); }
  QLabel *error() const { return part<QLabel>(*pane, "ircErrorMessage"); }

  IRCForm form() const {
    IRCForm shown{field("ircServerField")->text(),
                  field("ircPortField")->text(),
                  field("ircNicknameField")->text(),
                  field("ircUsernameField")->text(),
                  field("ircRealNameField")->text(),
                  field("ircPasswordField")->text(),
                  {},
                  part<QCheckBox>(*pane, "ircUseTLSToggle")->isChecked()};
    for (qsizetype row = 0; QLineEdit *name = rooms()->nameField(row); ++row)
      shown.rooms << name->text();
    return shown;
  }
  void fill(const IRCForm &wanted) {
    panetest::type(field("ircServerField"), wanted.server);
    panetest::type(field("ircPortField"), wanted.port);
    panetest::type(field("ircNicknameField"), wanted.nickname);
    panetest::type(field("ircUsernameField"), wanted.username);
    panetest::type(field("ircRealNameField"), wanted.realName);
    panetest::type(field("ircPasswordField"), wanted.password);
    part<QCheckBox>(*pane, "ircUseTLSToggle")->setChecked(wanted.useTLS);
    while (rooms()->nameField(1))
      QTest::mouseClick(rooms()->removeButton(1), Qt::LeftButton);
    for (qsizetype row = 0; row < wanted.rooms.size(); ++row) {
      if (!rooms()->nameField(row))
        QTest::mouseClick(rooms()->addButton(), Qt::LeftButton);
      panetest::type(rooms()->nameField(row), wanted.rooms[row]);
    }
  }
  IRCForm plainAccount(const QString &nickname) const {
    return {"127.0.0.1", QString::number(server->port()), nickname, "", "", "", {"#lobby"}, false};
  }
  // Saves the accounts "first" and then "second" through the form; their ids.
  std::pair<QUuid, QUuid> saveFirstAndSecond() {
    fill(plainAccount("first"));
    clickAndAwaitKeyring("ircSaveAndConnectButton");
    const QUuid first = pane->selectedAccountID().value_or(QUuid());
    panetest::click(button("ircAddServerAccountButton"));
    fill(plainAccount("second"));
    clickAndAwaitKeyring("ircSaveAndConnectButton");
    return {first, pane->selectedAccountID().value_or(QUuid())};
  }
  AccountStatus card() const { return part<AccountStatusCard>(*pane, "ircStatusCard")->status(); }
  bool waitForCard(const QString &title, int timeoutMs = 10000) const {
    return waitUntil([&] { return card().title == title; }, timeoutMs);
  }
};

const IRCForm ircNewAccountForm{"", "6697", "", "", "", "", {""}, true};

TEST_F(IRCPaneTest, ANewPaneOffersANewAccountWithDefaults) {
  open();
  EXPECT_EQ(picker()->count(), 1);
  EXPECT_EQ(picker()->currentText(), "New server account");
  EXPECT_EQ(form(), ircNewAccountForm);
  EXPECT_EQ(card(), (AccountStatus{"Not Configured", "Add a server, nickname, and room.",
                                   AccountStatusTone::secondary, "pause.circle"}));
  EXPECT_TRUE(shows(button("ircSaveAndConnectButton")));
  EXPECT_FALSE(shows(button("ircDisconnectButton")));
  EXPECT_FALSE(shows(button("ircRemoveAccountButton")));
  EXPECT_FALSE(shows(error()));
  EXPECT_FALSE(shows(part<QLabel>(*pane, "ircStorageError")));
}

// ---- refused saves ----

struct IRCRefusalCase {
  const char *name;
  IRCForm form;
  const char *sentence;
};

void PrintTo(const IRCRefusalCase &c, std::ostream *out) {
  *out << c.name;
}

constexpr auto ircFieldsSentence = "Check the IRC fields. Channel names cannot contain spaces, "
                                   "commas, colons or control characters.";
constexpr auto ircPortSentence = "The port must be a number between 1 and 65535.";

IRCForm ircRefusalForm(const std::function<void(IRCForm &)> &change) {
  IRCForm form{"irc.example.org", "6697", "ada", "", "", "", {"#lobby"}, true};
  change(form);
  return form;
}

const IRCRefusalCase ircRefusalCases[] = {
    {"BlankServer", ircRefusalForm([](IRCForm &f) { f.server = "   "; }),
     "Enter the IRC server address."},
    {"NicknameWithABlank", ircRefusalForm([](IRCForm &f) { f.nickname = "ada l"; }),
     "Enter a nickname without spaces."},
    {"PortZero", ircRefusalForm([](IRCForm &f) { f.port = "0"; }), ircPortSentence},
    {"PortTooLarge", ircRefusalForm([](IRCForm &f) { f.port = "65536"; }), ircPortSentence},
    {"PortInLetters", ircRefusalForm([](IRCForm &f) { f.port = "ircd"; }), ircPortSentence},
    {"EmptyPort", ircRefusalForm([](IRCForm &f) { f.port = ""; }), ircPortSentence},
    {"PortWithALeadingBlank", ircRefusalForm([](IRCForm &f) { f.port = " 6697"; }),
     ircPortSentence},
    {"UsernameWithATrailingBlank", ircRefusalForm([](IRCForm &f) { f.username = "ada "; }),
     ircFieldsSentence},
    {"RoomWithAColon", ircRefusalForm([](IRCForm &f) { f.rooms = {"#a:b"}; }), ircFieldsSentence},
    {"SameServerPortAndFoldedNickname", ircRefusalForm([](IRCForm &f) { f.nickname = "GRACE"; }),
     "This server, port and nickname already have an account. Select that account to edit it."},
};

class IRCPaneRefusals : public IRCPaneTest, public testing::WithParamInterface<IRCRefusalCase> {};

TEST_P(IRCPaneRefusals, ShowTheStoresSentenceKeepTheFormAndConnectNothing) {
  const IRCRefusalCase &c = GetParam();
  ASSERT_TRUE(irctest::saved(*store, std::nullopt, "irc.example.org", "6697", "grace", "", "",
                             "#lobby", "", true)
                  .id);
  const QList<IRCCredentialStore::Account> before = store->accounts();
  open();
  panetest::click(button("ircAddServerAccountButton"));
  fill(c.form);
  clickAndAwaitKeyring("ircSaveAndConnectButton");

  EXPECT_TRUE(shows(error()));
  EXPECT_EQ(error()->text(), QString::fromUtf8(c.sentence));
  EXPECT_EQ(form(), c.form);
  EXPECT_EQ(pane->selectedAccountID(), std::nullopt);
  EXPECT_EQ(picker()->currentText(), "New server account");
  EXPECT_EQ(store->accounts(), before);
  EXPECT_EQ(manager.state(before.first().id), IRCSession::State::notConfigured());

  // Picking an account loads it anew and clears the sentence.
  picker()->setFocus();
  QTest::keyClick(picker(), Qt::Key_Down);
  ASSERT_EQ(picker()->currentIndex(), 1);
  EXPECT_FALSE(shows(error()));
  EXPECT_EQ(form().nickname, "grace");
}

INSTANTIATE_TEST_SUITE_P(IRCAccountSettingsView, IRCPaneRefusals,
                         testing::ValuesIn(ircRefusalCases),
                         [](const testing::TestParamInfo<IRCRefusalCase> &parameter) {
                           return std::string(parameter.param.name);
                         });

// ---- saving and connecting on ngircd ----

TEST_F(IRCPaneTest, SavingStoresNormalisedValuesAndConnectsOnce) {
  open();
  const QString port = QString::number(server->port());
  fill({" 127.0.0.1", "+" + port, "ada", "", "", "", {"lobby", "#a #b", ""}, false});
  const int acceptedBefore = server->acceptedConnections();
  panetest::click(button("ircSaveAndConnectButton"));
  // Save waits for the keyring's answer, disabled; nothing is stored before it.
  EXPECT_FALSE(button("ircSaveAndConnectButton")->isEnabled());
  EXPECT_TRUE(store->accounts().isEmpty());
  ASSERT_TRUE(waitUntil([&] { return !store->isWriting(); }, 30000));
  EXPECT_TRUE(button("ircSaveAndConnectButton")->isEnabled());

  const IRCForm stored{"127.0.0.1", port, "ada", "ada", "ada", "", {"#lobby", "#a", "#b"}, false};
  EXPECT_FALSE(shows(error()));
  EXPECT_EQ(form(), stored);
  ASSERT_EQ(store->accounts().size(), 1);
  EXPECT_EQ(store->accounts().first().details.channels, "#lobby, #a, #b");
  EXPECT_EQ(picker()->currentText(), "127.0.0.1:" + port + " \u2014 ada");
  EXPECT_TRUE(shows(button("ircDisconnectButton")));
  ASSERT_TRUE(waitForCard("Online")) << card().detail.toStdString();
  EXPECT_EQ(card(), (AccountStatus{"Online", "Connected to 127.0.0.1", AccountStatusTone::green,
                                   "checkmark.circle.fill"}));
  options.screenshot("irc-online");
  // One handshake for one save: a second would have shown by the time the first is online.
  QTest::qWait(300);
  EXPECT_EQ(server->acceptedConnections() - acceptedBefore, 1);

  // The card names the server the account is connected to, not the one being typed.
  panetest::type(field("ircServerField"), "irc.elsewhere.example");
  EXPECT_EQ(card().detail, "Connected to 127.0.0.1");

  // Saved unchanged while online, the connection stays as it is.
  panetest::type(field("ircServerField"), "127.0.0.1");
  const int acceptedBeforeResave = server->acceptedConnections();
  clickAndAwaitKeyring("ircSaveAndConnectButton");
  QTest::qWait(300);
  EXPECT_EQ(card().title, "Online");
  EXPECT_EQ(server->acceptedConnections(), acceptedBeforeResave);

  panetest::click(button("ircDisconnectButton"));
  ASSERT_TRUE(waitForCard("Offline"));
  EXPECT_EQ(card(), (AccountStatus{"Offline", "The IRC connection is closed.",
                                   AccountStatusTone::secondary, "wifi.slash"}));
  // Saved unchanged after a disconnect, the account connects again, once.
  const int acceptedBeforeReconnect = server->acceptedConnections();
  clickAndAwaitKeyring("ircSaveAndConnectButton");
  ASSERT_TRUE(waitForCard("Online"));
  QTest::qWait(300);
  EXPECT_EQ(server->acceptedConnections() - acceptedBeforeReconnect, 1);
  EXPECT_EQ(store->accounts().size(), 1);
  EXPECT_EQ(pane->selectedAccountID(), store->accounts().first().id);
  EXPECT_EQ(form(), stored);
}

TEST_F(IRCPaneTest, ConnectsOverTLSAndFailsOnARefusedPort) {
  open();
  IRCForm tls = plainAccount("tlsuser");
  tls.port = QString::number(server->tlsPort());
  tls.useTLS = true;
  fill(tls);
  clickAndAwaitKeyring("ircSaveAndConnectButton");
  ASSERT_TRUE(waitForCard("Online")) << card().detail.toStdString();

  panetest::click(button("ircAddServerAccountButton"));
  EXPECT_EQ(form(), ircNewAccountForm);
  EXPECT_EQ(card().title, "Not Configured");
  // Nothing listens there: the session tries until its time-out.
  connectTimeout = std::chrono::milliseconds(1500);
  IRCForm refused = plainAccount("nobody");
  refused.port = QString::number(testsupport::freePort());
  fill(refused);
  clickAndAwaitKeyring("ircSaveAndConnectButton");
  ASSERT_TRUE(waitForCard("Connection Failed"))
      << card().title.toStdString() << " " << card().detail.toStdString();
  EXPECT_EQ(card().tone, AccountStatusTone::red);
  EXPECT_EQ(card().symbol, "exclamationmark.triangle.fill");
  EXPECT_FALSE(card().detail.isEmpty());
  // The session's sentence is shown, never read as markup.
  EXPECT_TRUE(panetest::everyLabelIsPlain(*pane));
}

TEST_F(IRCPaneTest, AServerPasswordIsSentAndAWrongOneFails) {
  testsupport::NgircdServer guarded({QStringLiteral("opensesame")});
  ASSERT_TRUE(guarded.start()) << guarded.error().toStdString();
  open();
  IRCForm account{
      "127.0.0.1", QString::number(guarded.port()), "keyed", "", "", "opensesame", {"#lobby"},
      false};
  fill(account);
  clickAndAwaitKeyring("ircSaveAndConnectButton");
  ASSERT_TRUE(waitForCard("Online")) << card().detail.toStdString();

  panetest::type(field("ircPasswordField"), "wrong");
  clickAndAwaitKeyring("ircSaveAndConnectButton");
  ASSERT_TRUE(waitForCard("Connection Failed"));
  EXPECT_FALSE(card().detail.isEmpty());
}

TEST_F(IRCPaneTest, RemovingSelectsTheFirstRemainingAccount) {
  open();
  const auto [first, second] = saveFirstAndSecond();
  ASSERT_NE(first, second);
  EXPECT_EQ(picker()->count(), 3);
  ASSERT_TRUE(waitForCard("Online"));

  clickAndAwaitKeyring("ircRemoveAccountButton");
  EXPECT_EQ(pane->selectedAccountID(), first);
  EXPECT_EQ(form().nickname, "first");
  EXPECT_EQ(picker()->count(), 2);
  EXPECT_EQ(manager.state(second), IRCSession::State::notConfigured());

  clickAndAwaitKeyring("ircRemoveAccountButton");
  EXPECT_EQ(pane->selectedAccountID(), std::nullopt);
  EXPECT_EQ(form(), ircNewAccountForm);
  EXPECT_TRUE(store->accounts().isEmpty());
  EXPECT_FALSE(shows(button("ircRemoveAccountButton")));
  EXPECT_EQ(card().title, "Not Configured");
}

// While the keyring takes one account's save (or removal), the user picks another account and
// edits it: the answer keeps that account and its edits on screen.
TEST_F(IRCPaneTest, AnAnswerForAnotherAccountKeepsTheFormBeingEdited) {
  open();
  const auto [first, second] = saveFirstAndSecond();

  for (const char *change : {"ircSaveAndConnectButton", "ircRemoveAccountButton"}) {
    SCOPED_TRACE(change);
    pane->select(second);
    panetest::click(button(change));
    pane->select(first);
    panetest::type(field("ircRealNameField"), "Edited meanwhile");
    const IRCForm edited = form();
    ASSERT_TRUE(waitUntil([&] { return !store->isWriting(); }, 30000));
    EXPECT_EQ(pane->selectedAccountID(), first);
    EXPECT_EQ(form(), edited);
    EXPECT_EQ(picker()->currentText(),
              "127.0.0.1:" + QString::number(server->port()) + " \u2014 first");
  }
  EXPECT_EQ(store->accounts().size(), 1);
}

// The first process saves through the pane; the next one finds the account selected, in a pane
// opened before the keyring has answered, which waits for it.
TEST_F(IRCPaneTest, AnAccountSavedInThePaneIsThereAfterARestart) {
  if (qEnvironmentVariableIsSet("QUORVEX_TEST_CHILD")) {
    open();
    fill({"irc.example.org", "6697", "ada", "", "Ada L", "", {"#lobby"}, true});
    clickAndAwaitKeyring("ircSaveAndConnectButton");
    EXPECT_FALSE(shows(error())) << error()->text().toStdString();
    return;
  }
  ASSERT_TRUE(testsupport::exitsCleanlyInChild(
      QStringLiteral("IRCPaneTest.AnAccountSavedInThePaneIsThereAfterARestart"),
      {{ircPaneServiceVariable, service}}));
  store = std::make_unique<IRCCredentialStore>(
      true, std::make_unique<IRCKeychainStorage>(SecretStore(service)));
  open();
  EXPECT_FALSE(pane->isEnabled());
  ASSERT_TRUE(testsupport::loaded(*store));
  EXPECT_TRUE(pane->isEnabled());
  EXPECT_EQ(picker()->currentText(), "irc.example.org:6697 \u2014 ada");
  EXPECT_EQ(form(),
            (IRCForm{"irc.example.org", "6697", "ada", "ada", "Ada L", "", {"#lobby"}, true}));
  EXPECT_TRUE(shows(button("ircRemoveAccountButton")));
}

// A damaged keyring item is shown, and the pane can neither save nor remove over it.
TEST_F(IRCPaneTest, AnUnreadableStoreBlocksWritesAndKeepsTheItem) {
  const QByteArray damaged = "[{\"id\": 7";
  ASSERT_TRUE(keyringitems::seed(service, QLatin1String(IRCCredentialStore::currentKey), damaged));
  store = openStore();
  ASSERT_TRUE(store->storageError());
  open();
  QLabel *storageError = part<QLabel>(*pane, "ircStorageError");
  EXPECT_TRUE(shows(storageError));
  EXPECT_EQ(storageError->text(), *store->storageError());

  fill(plainAccount("ada"));
  clickAndAwaitKeyring("ircSaveAndConnectButton");
  EXPECT_EQ(error()->text(), "Saved IRC accounts could not be read. Reopen Preferences after "
                             "resolving the system keyring error.");
  EXPECT_EQ(SecretStore(service).read(QLatin1String(IRCCredentialStore::currentKey)).secret,
            damaged);
}

// The user presses "Save and Connect" with Space and, while the keyring takes the save, presses
// Space again, as if the first had not been taken. The button shows that it is busy, the second
// Space does nothing (Qt would have handed the keyboard of the disabled button to Disconnect),
// and the keyboard is back on the button once the keyring has answered.
TEST_F(IRCPaneTest, ASecondSpaceWhileTheKeyringSavesLeavesTheAccountConnected) {
  if (!runsOnTheDisplay())
    return;
  auto held = std::make_unique<HeldWritesStorage>(service);
  HeldWritesStorage *keyring = held.get();
  store = std::make_unique<IRCCredentialStore>(true, std::move(held));
  ASSERT_TRUE(testsupport::loaded(*store));
  open();
  fill(plainAccount("ada"));
  clickAndAwaitKeyring("ircSaveAndConnectButton");
  ASSERT_TRUE(waitForCard("Online")) << card().detail.toStdString();
  const QUuid id = pane->selectedAccountID().value_or(QUuid());
  QPushButton *save = button("ircSaveAndConnectButton");
  QPushButton *disconnect = button("ircDisconnectButton");
  ASSERT_TRUE(shows(disconnect) && disconnect->isEnabled());

  ASSERT_TRUE(options.activate()) << "the display gave the options no focus";
  save->setFocus(Qt::TabFocusReason);
  // The window's own: another test's window on the shared display may take the display's focus
  // meanwhile, and the window's keys still go there.
  ASSERT_EQ(options.window.focusWidget(), save);
  keyring->holding = true;
  options.press(Qt::Key_Space);
  ASSERT_TRUE(keyring->holdsAWrite());
  ASSERT_TRUE(store->isWriting());
  EXPECT_FALSE(save->isEnabled());
  EXPECT_NE(options.window.focusWidget(), disconnect);
  options.press(Qt::Key_Space);
  EXPECT_TRUE(store->isWriting());
  EXPECT_NE(options.window.focusWidget(), disconnect);
  EXPECT_EQ(manager.state(id), IRCSession::State::online());
  options.screenshot("irc-saving-keyboard");

  keyring->release();
  ASSERT_TRUE(waitUntil([&] { return !store->isWriting(); }, 30000));
  EXPECT_TRUE(save->isEnabled());
  EXPECT_EQ(options.window.focusWidget(), save);
  // Saved unchanged while online: the connection stays as it is.
  QTest::qWait(300);
  EXPECT_EQ(manager.state(id), IRCSession::State::online());
  EXPECT_EQ(card().title, "Online");
  EXPECT_FALSE(shows(error())) << error()->text().toStdString();
}

// "Add Channel" hands the keyboard to the new row's name field in the turn of the click: the
// name typed at once is the new channel's, and Return in it saves the account with it, adds no
// other row, leaves the keyboard in that row and never closes the options.
TEST_F(IRCPaneTest, AChannelNameTypedRightAfterAddChannelGoesIntoTheNewRow) {
  if (!runsOnTheDisplay())
    return;
  open();
  fill(plainAccount("ada"));
  ASSERT_TRUE(options.activate()) << "the display gave the options no focus";
  QTest::mouseClick(rooms()->addButton(), Qt::LeftButton);
  options.typeKeys("#crowd");
  options.press(Qt::Key_Return);
  ASSERT_TRUE(
      waitUntil([&] { return !store->accounts().isEmpty() && !store->isWriting(); }, 30000));
  EXPECT_EQ(store->accounts().first().details.channels, "#lobby, #crowd");
  EXPECT_EQ(form().rooms, (QStringList{"#lobby", "#crowd"}));
  EXPECT_EQ(options.window.focusWidget(), rooms()->nameField(1));
  EXPECT_TRUE(options.window.isVisible());
  EXPECT_EQ(options.window.result(), 0);
}

// The form by keyboard, with keys as the window system hands them to the options: Return in any
// field, on the picker or on the TLS toggle presses "Save and Connect", for a new account and
// for a stored one, and never closes the options.
TEST_F(IRCPaneTest, ReturnSavesAndConnectsANewAccountAndAStoredOne) {
  if (!runsOnTheDisplay())
    return;
  open();
  ASSERT_TRUE(options.activate()) << "the display gave the options no focus";
  const auto pressReturnIn = [&](QWidget *control) {
    control->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(options.window.focusWidget(), control);
    options.press(Qt::Key_Return);
    ASSERT_TRUE(store->isWriting()) << "nothing saved";
    ASSERT_TRUE(waitUntil([&] { return !store->isWriting(); }, 30000));
    EXPECT_FALSE(shows(error())) << error()->text().toStdString();
    EXPECT_TRUE(options.window.isVisible());
    EXPECT_EQ(options.window.result(), 0);
  };
  fill(plainAccount("ada"));
  pressReturnIn(field("ircNicknameField"));
  ASSERT_EQ(store->accounts().size(), 1);
  const QUuid id = store->accounts().first().id;
  EXPECT_EQ(pane->selectedAccountID(), id);
  ASSERT_TRUE(waitForCard("Online")) << card().detail.toStdString();

  // The stored account: each Return saves what the form holds then. The channel rows are made
  // anew at each save.
  const char *const controls[] = {"ircServerField",   "ircPortField",     "ircUseTLSToggle",
                                  "ircPasswordField", "ircNicknameField", "ircUsernameField",
                                  "ircRealNameField", "a channel's row",  "ircAccountPicker"};
  int saves = 0;
  for (const char *name : controls) {
    SCOPED_TRACE(name);
    const QString realName = QStringLiteral("Ada %1").arg(++saves);
    panetest::type(field("ircRealNameField"), realName);
    QWidget *control = std::string_view(name) == "a channel's row" ? rooms()->nameField(0)
                                                                   : part<QWidget>(*pane, name);
    pressReturnIn(control);
    ASSERT_EQ(store->accounts().size(), 1);
    EXPECT_EQ(store->accountDetails(id)->realName, realName);
  }
  EXPECT_TRUE(waitForCard("Online")) << card().detail.toStdString();
  EXPECT_EQ(manager.state(id), IRCSession::State::online());
}

} // namespace
