#pragma once

#include "app/SignInGateRule.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class CredentialStore;
class JabberCredentialStore;
class Preferences;
class QLabel;
class QPushButton;
class QVBoxLayout;
class TelegramLoginView;
class TelegramSession;

// The welcome and sign-in sheet over the main window. It shows while a first service must be
// picked (the welcome card, or the Jabber account form reached from it) and whenever an
// enabled Telegram with credentials waits for the user to sign in or cannot work (the sign-in
// card); it opens and closes by itself as its inputs change (SignInGateRule). The user cannot
// dismiss it: Escape, the close button and the window manager's close do nothing; its own
// buttons write the preferences and flags that make it go. Quitting the application still
// closes it.
//
// The root view sets choosingAccount when the start-up finds no service chosen, and starts
// Telegram when the gate asks for it. The Jabber account form is the preferences' pane, given
// to setJabberAccountPane(). While another sheet of the window is open (setHeldBack), the gate
// neither opens nor comes forward, so that it never covers that sheet.
class SignInGate : public QDialog {
  Q_OBJECT
public:
  using Panel = SignInGateRule::Panel;

  static constexpr int chooserInset = 28;
  static constexpr int chooserSpacing = 20;
  static constexpr int chooserMinimumWidth = 560;
  static constexpr int chooserMinimumHeight = 300;
  static constexpr int jabberPaneWidth = 560;
  // The form scrolls inside: the setup, title and buttons with it, fits over the main window at
  // its smallest size.
  static constexpr int jabberPaneHeight = 430;
  static constexpr int signInBottomSpace = 20;

  SignInGate(Preferences &preferences, CredentialStore &credentials, TelegramSession &session,
             JabberCredentialStore &jabberStore, QWidget *parent = nullptr);

  bool choosingAccount() const { return choosingAccount_; }
  void setChoosingAccount(bool choosing);
  bool showingJabberSetup() const { return showingJabberSetup_; }
  void setShowingJabberSetup(bool showing);
  // The Jabber account form shown in the setup panel; the gate takes it over.
  void setJabberAccountPane(QWidget *pane);

  Panel panel() const;

  // Held back, a gate already open stays where it is (under the other sheet) and a closed one
  // stays closed; released, it shows what its rule asks for again.
  void setHeldBack(bool held);
  bool heldBack() const { return heldBack_; }

  // Refused: only the gate's rule closes it.
  void reject() override;

  // The parts a user sees, for tests.
  QPushButton *signInWithJabberButton() const { return signInWithJabber_; }
  QPushButton *signInWithTelegramButton() const { return signInWithTelegram_; }
  QPushButton *backButton() const { return back_; }
  QPushButton *continueButton() const { return continue_; }
  QPushButton *chooseAnotherServiceButton() const { return chooseAnother_; }
  TelegramLoginView *telegramLoginView() const { return login_; }
  QWidget *jabberAccountPane() const { return jabberPane_; }

signals:
  // "Sign in with Telegram" was chosen: the root view starts Telegram if it can.
  void telegramStartRequested();
  // The flags changed, by a button or a setter.
  void choosingAccountChanged();
  void showingJabberSetupChanged();

protected:
  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  QWidget *makeWelcome();
  QWidget *makeJabberSetup();
  QWidget *makeTelegramSignIn();
  // Shows the panel the rule asks for, opening or closing the sheet.
  void evaluate();
  // A button's writes, with the sheet shown once for all of them, not after each.
  void act(const std::function<void()> &writes);

  Preferences &preferences_;
  CredentialStore &credentials_;
  TelegramSession &session_;
  JabberCredentialStore &jabberStore_;
  bool choosingAccount_ = false;
  bool showingJabberSetup_ = false;
  bool acting_ = false;
  bool heldBack_ = false;

  QWidget *welcome_ = nullptr;
  QWidget *jabberSetup_ = nullptr;
  QWidget *telegramSignIn_ = nullptr;
  QPushButton *signInWithJabber_ = nullptr;
  QPushButton *signInWithTelegram_ = nullptr;
  QVBoxLayout *jabberPaneSlot_ = nullptr;
  QPointer<QWidget> jabberPane_;
  QPushButton *back_ = nullptr;
  QPushButton *continue_ = nullptr;
  TelegramLoginView *login_ = nullptr;
  QPushButton *chooseAnother_ = nullptr;
};
