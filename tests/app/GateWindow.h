#pragma once

// The main window as main() makes it, over a test's own preferences, keyring items and TDLib
// folder, and the first steps a user takes in its welcome sheet.
#include "AppRootFixture.h"
#include "AppTestSupport.h"
#include "app/ChatListModel.h"
#include "app/ChatListView.h"
#include "app/ContentView.h"
#include "app/MainWindow.h"
#include "app/SignInGate.h"
#include "app/SignInGatePresenter.h"
#include "conversation/ComposerTextField.h"
#include "irc/IRCSession.h"
#include "jabber/JabberTestPeers.h"
#include "jabber/XMPPJabberTransport.h"
#include "preferences/IRCAccountSettingsView.h"
#include "preferences/JabberAccountSettingsView.h"
#include "preferences/MessageStyleSettingsView.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSslCertificate>

namespace apptest {

// The main window as the application makes it, over given preferences, keyring items and TDLib
// folder; Jabber trusts the given test CA.
struct GateWindow {
  Preferences &preferences;
  SecretStore keyring;
  QString tdlibFolder;
  CredentialStore credentials;
  std::unique_ptr<MainWindow> window;
  // Called on the parts before the window is made (a scripted Telegram, a notification service).
  std::function<void(AppRootParts &)> adjust;

  GateWindow(Preferences &store, const SecretStore &items, const QString &folder,
             const BundleInfo &bundle = BundleInfo())
      : preferences(store), keyring(items), tdlibFolder(folder), credentials(bundle, items) {}
  explicit GateWindow(approot::RootWorld &world, const BundleInfo &bundle = BundleInfo())
      : GateWindow(*world.preferences, world.keyring, world.tdlibFolder, bundle) {}

  // Shows the window once its start-up has run and the keyring has answered the Jabber account
  // store: what the start-up decides is decided.
  void open(const QList<QSslCertificate> &authorities = {}) {
    show(authorities);
    // The welcome is decided once the keyring has said whether a Jabber account is stored.
    ASSERT_TRUE(testsupport::loaded(root().jabberCredentialStore()));
  }
  // Shows the window once its start-up has run; the keyring may not have answered yet.
  void show(const QList<QSslCertificate> &authorities = {}) {
    AppRootParts parts;
    parts.preferences = &preferences;
    parts.keyring = keyring;
    parts.tdlibFolder = tdlibFolder;
    parts.jabberTransport = [authorities]() -> std::unique_ptr<JabberTransport> {
      return std::make_unique<XMPPJabberTransport>(authorities);
    };
    // IRC keeps its histories in the same store (the application's own is the default).
    parts.ircSession = [store = &preferences] { return new IRCSession(*store); };
    if (adjust)
      adjust(parts);
    window = std::make_unique<MainWindow>(credentials, std::move(parts));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(testsupport::waitUntil([this] { return root().hasConfiguredSessions(); }));
  }
  AppRootView &root() const { return window->root(); }
  SignInGate &gate() const { return window->signInGate().gate(); }
  bool shows(SignInGateRule::Panel panel) const {
    return gate().isVisible() && gate().panel() == panel;
  }
  QString choice() const { return preferences.stringValue(PreferenceKeys::initialProtocolChoice); }

  // The first listed chat with that title.
  std::optional<Chat> chatTitled(const QString &title) const {
    for (const Chat &chat : root().chatViewModel().chats())
      if (chat.title == title)
        return chat;
    return std::nullopt;
  }
  // Clicks the chat's row in the chat list and waits until it is selected.
  void selectChat(const QString &chatID) const {
    ChatListView *list = root().content().chatList();
    ASSERT_NE(list, nullptr);
    list->model().refreshNow();
    ASSERT_GE(list->model().rowOf(chatID), 0) << chatID.toStdString();
    clickRow(&list->list(), list->model().rowOf(chatID));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return root().chatViewModel().selectedChatID() == chatID; }));
    // What follows the selection (its draft into the composer) runs before the user's next
    // keystroke, as it does for a person, who cannot type in the turn of the click.
    QCoreApplication::processEvents();
    root().observers().runPending();
    QCoreApplication::processEvents();
  }
  // The composer's text field once it shows, with the keyboard focus.
  ComposerTextField *composer() const {
    auto *field = child<ComposerTextField>(*window, "composerTextField");
    EXPECT_TRUE(field && testsupport::waitUntil([&] { return shown(field); }));
    if (field)
      field->setFocus();
    return field;
  }
  // Opens the options window from the drawer's "Settings" and shows its IRC pane.
  IRCAccountSettingsView *openIrcOptions() const {
    QTest::mouseClick(child<QAbstractButton>(*window, "drawer.Settings"), Qt::LeftButton);
    MessageStyleSettingsView *options = nullptr;
    EXPECT_TRUE(testsupport::waitUntil([&] {
      options = window->findChild<MessageStyleSettingsView *>();
      return options && options->isVisible();
    }));
    if (!options)
      return nullptr;
    options->selectSection(SettingsSection::irc);
    auto *pane = qobject_cast<IRCAccountSettingsView *>(options->pane());
    // The pane takes edits once the keyring has answered with the stored accounts.
    EXPECT_TRUE(pane &&
                testsupport::waitUntil([&] { return shown(pane) && pane->isEnabled(); }, 30000));
    return pane;
  }
};

// Saves the account in the Jabber setup the welcome has opened, as a user types it.
inline void typeJabberAccountInTheGate(GateWindow &g, const JabberTestAccount &account,
                                       quint16 port) {
  ASSERT_TRUE(g.shows(SignInGateRule::Panel::jabberSetup));
  auto *pane = qobject_cast<JabberAccountSettingsView *>(g.gate().jabberAccountPane());
  ASSERT_NE(pane, nullptr);
  ASSERT_TRUE(testsupport::waitUntil([&] { return apptest::shown(pane); }));
  EXPECT_FALSE(g.gate().continueButton()->isEnabled());
  QTest::keyClicks(apptest::child<QLineEdit>(*pane, "jabberAddressField"), account.address);
  QTest::keyClicks(apptest::child<QLineEdit>(*pane, "jabberPasswordField"), account.password);
  QTest::keyClicks(apptest::child<QLineEdit>(*pane, "jabberServerField"), "127.0.0.1");
  QLineEdit *portField = apptest::child<QLineEdit>(*pane, "jabberPortField");
  portField->clear();
  QTest::keyClicks(portField, QString::number(port));
  apptest::child<QPushButton>(*pane, "jabberSaveAccountButton")->click();
  ASSERT_TRUE(testsupport::waitUntil([&] { return g.gate().continueButton()->isEnabled(); }));
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return g.root().jabberSession().state() == JabberSession::State::connected(); }, 10000))
      << g.root().jabberSession().state().failure.toStdString();
}

// Picks Jabber on the welcome and saves the account in the embedded form, as a user types it.
inline void saveJabberAccountInTheGate(GateWindow &g, const JabberTestAccount &account,
                                       quint16 port) {
  ASSERT_TRUE(testsupport::waitUntil([&] { return g.shows(SignInGateRule::Panel::welcome); }));
  g.gate().signInWithJabberButton()->click();
  typeJabberAccountInTheGate(g, account, port);
}

} // namespace apptest
