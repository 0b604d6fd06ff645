#pragma once

#include "app/ChangeObserver.h"
#include "app/ContentView.h"
#include "irc/IRCConnectionManager.h"
#include "jabber/JabberSession.h"
#include "platform/SecretStore.h"
#include "telegram/TelegramSession.h"

#include <QDBusConnection>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class AdiumMessageStyleManager;
class AppActivity;
class EmoticonPackManager;
class ChatViewModel;
class SessionObservers;
class CredentialStore;
class IRCCredentialStore;
class JabberCredentialStore;
class NotificationService;
class Preferences;
class SystemWakeMonitor;
class QTimer;

// What the root view is built from besides the credential store; the defaults are the
// application's own (the user's preferences, keyring, TDLib folder and notification service).
// Tests hand servers' certificates, a folder of their own or a Telegram request sender.
struct AppRootParts {
  Preferences *preferences = nullptr;
  SecretStore keyring = SecretStore();
  JabberSession::TransportFactory jabberTransport;
  IRCConnectionManager::SessionFactory ircSession;
  // TDLib's database folder; empty: <data home>/Quorvex5/TDLib.
  QString tdlibFolder;
  TelegramSession::RequestSender telegramRequestSender;
  // Called on the new Telegram session before anything else (tests: the library folder).
  std::function<void(TelegramSession &)> prepareTelegram;
  NotificationService *notifications = nullptr;
  // Where the login manager announces waking from sleep; the system bus unless given.
  std::optional<QDBusConnection> wakeBus;
  // The shared managers unless given.
  EmoticonPackManager *emoticons = nullptr;
  AdiumMessageStyleManager *adiumStyles = nullptr;
  // What the main layout cannot make itself: the conversation pane, the contacts directory, the
  // options window and the new-conversation sheet.
  ContentView::Seams layout;
};

// The content of the main window. Owns, for the window's life, the Telegram session, the chat
// view model, the Jabber account store and session and the IRC account store and connection
// manager. The first time it is shown, once drawn, it runs the start-up: it settles whether
// Telegram is on and which protocol was chosen first, connects Jabber and IRC with the stored
// accounts, sets up notifications, installs the chat view model's handlers and starts Telegram
// when it can. The Jabber account is read from the keyring without waiting for it. Showing it
// again (after a minimise, say) starts nothing again.
class AppRootView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool choosingAccount READ choosingAccount WRITE setChoosingAccount NOTIFY
                 choosingAccountChanged)
  Q_PROPERTY(bool showingJabberSetup READ showingJabberSetup WRITE setShowingJabberSetup NOTIFY
                 showingJabberSetupChanged)
public:
  static constexpr auto telegramChoice = "telegram";
  static constexpr auto jabberChoice = "jabber";
  static constexpr auto defaultConnectionProfile = "automatic";
  // How long the start-up waits for the first drawing of a window that is shown but not drawn.
  static constexpr int undrawnStartupDelayMs = 500;

  explicit AppRootView(CredentialStore &credentialStore, AppRootParts parts = {},
                       QWidget *parent = nullptr);
  ~AppRootView() override;

  TelegramSession &session() { return *session_; }
  ChatViewModel &chatViewModel() { return *chatViewModel_; }
  JabberCredentialStore &jabberCredentialStore() { return *jabberCredentialStore_; }
  JabberSession &jabberSession() { return *jabberSession_; }
  IRCCredentialStore &ircCredentialStore() { return *ircCredentialStore_; }
  IRCConnectionManager &ircSession() { return *ircSession_; }
  ChangeObserver &observers() { return *observers_; }
  CredentialStore &credentialStore() { return credentialStore_; }
  Preferences &preferences() { return preferences_; }
  SessionObservers &sessionObservers() { return *sessionObservers_; }
  ContentView &content() { return *content_; }
  // Whether the user looks at the window; the main window hands itself over to be watched.
  AppActivity &activity() { return *activity_; }

  // The four preferences that decide how the system starts, read and written through their keys.
  QString telegramConnectionProfile() const;
  bool telegramAppearOnline() const;
  QString initialProtocolChoice() const;
  void setInitialProtocolChoice(const QString &choice);
  bool telegramEnabled() const;
  void setTelegramEnabled(bool enabled);

  // The welcome gate's state: a first service must be chosen; the Jabber setup is open. The
  // start-up sets the first, the gate's buttons write both.
  bool choosingAccount() const { return choosingAccount_; }
  void setChoosingAccount(bool choosing);
  bool showingJabberSetup() const { return showingJabberSetup_; }
  void setShowingJabberSetup(bool showing);
  bool hasConfiguredSessions() const { return configured_; }

  // The start-up sequence; runs once for the view's life, later calls do nothing.
  void configureSessions();
  // Starts Telegram when it is enabled and the credential store has a usable id and hash.
  void startIfPossible();

signals:
  void choosingAccountChanged();
  // The start-up has handed the stored Jabber account (or none) to the Jabber session.
  void jabberAccountApplied();
  void showingJabberSetupChanged();

protected:
  void showEvent(QShowEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  void installLayoutDefaults(AppRootParts &parts);
  void migrateTelegramEnabled(bool hasDatabase);
  void settleProtocolChoice(bool hasDatabase);
  void connectStoredJabberAccount();
  void connectStoredIRCAccounts();
  void observeStartConditions();

  CredentialStore &credentialStore_;
  Preferences &preferences_;
  QString tdlibFolder_;
  NotificationService &notifications_;
  std::unique_ptr<TelegramSession> session_;
  std::unique_ptr<JabberCredentialStore> jabberCredentialStore_;
  std::unique_ptr<SystemWakeMonitor> wakeMonitor_;
  std::unique_ptr<JabberSession> jabberSession_;
  std::unique_ptr<IRCCredentialStore> ircCredentialStore_;
  std::unique_ptr<IRCConnectionManager> ircSession_;
  // The start-up's read of the Jabber account; dropped with the view before the store goes.
  std::unique_ptr<SecretStore::PendingCall> jabberAccountRead_;
  // After the sessions: its handlers reach them, so it goes first.
  std::unique_ptr<ChatViewModel> chatViewModel_;
  ChangeObserver *observers_;
  AppActivity *activity_;
  std::unique_ptr<SessionObservers> sessionObservers_;
  ContentView *content_;
  bool choosingAccount_ = false;
  bool showingJabberSetup_ = false;
  QTimer *startupTimer_;
  bool configured_ = false;
};
