#pragma once

#include "core/KeyboardHold.h"
#include "jabber/JabberAccountError.h"
#include "platform/SecretStore.h"
#include "preferences/AccountStatusCard.h"

#include <QWidget>
#include <memory>
#include <optional>

class JabberCredentialStore;
class JabberSession;
class QLabel;
class QLineEdit;
class QPushButton;

// The Jabber pane of the options (also the Jabber sign-in form of the first-run account
// chooser): the one Jabber account in a form filled from the account store, saved to the store
// (which checks every field) and then connected through the session. The password is never read
// back into the form. The status card and the connection row follow the session's state. The
// keyring is never waited for: Save and Remove stay disabled while a change is with it, and its
// answer is shown when it comes. A button busy with its work keeps the keyboard (KeyboardHold).
// As a form: the keyboard starts in the first empty field once the stored account is shown,
// Return saves, and the green confirmation goes once a connection after it has failed.
class JabberAccountSettingsView : public QWidget {
  Q_OBJECT
public:
  static constexpr auto savedText = "Account saved securely.";
  static constexpr auto removedText = "Account removed.";

  JabberAccountSettingsView(JabberCredentialStore &store, JabberSession &session,
                            QWidget *parent = nullptr);

  AccountStatus status() const;

  void save();
  void remove();
  void reconnect();

protected:
  void showEvent(QShowEvent *event) override;

private:
  void buildForm();
  // The keyboard goes to the first empty field, once the pane is on screen with the stored
  // account in it.
  void focusFirstEmptyField();
  void saved(const std::optional<JabberAccountError> &error);
  void removed(const std::optional<JabberAccountError> &error);
  // Connects the session to the stored account, read anew from the keyring.
  void connectStoredAccount();
  void showStoredAccount();
  void fillFromStore();
  void refreshStatus();
  void refreshButtons();
  void showMessages(const std::optional<QString> &error, const QString &confirmation);

  JabberCredentialStore &store_;
  JabberSession &session_;

  AccountStatusCard *statusCard_ = nullptr;
  QWidget *connectionDot_ = nullptr;
  QLabel *connectionText_ = nullptr;
  QLineEdit *jid_ = nullptr;
  QLineEdit *password_ = nullptr;
  QLineEdit *server_ = nullptr;
  QLineEdit *port_ = nullptr;
  QLabel *error_ = nullptr;
  QLabel *confirmation_ = nullptr;
  QPushButton *save_ = nullptr;
  QPushButton *reconnect_ = nullptr;
  QPushButton *remove_ = nullptr;
  std::unique_ptr<SecretStore::PendingCall> accountRead_;
  std::optional<KeyboardHold> keyboardHold_;
  bool focusPending_ = true;
  // The fields have been edited since they last showed the stored account. Saving a form that
  // shows the stored account as it is, its password not typed again, saves nothing anew.
  bool edited_ = false;
};
