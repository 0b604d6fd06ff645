#pragma once

#include "core/KeyboardHold.h"
#include "irc/IRCAccountError.h"
#include "preferences/AccountStatusCard.h"

#include <QUuid>
#include <QWidget>
#include <optional>

class IRCChannelEditor;
class IRCConnectionManager;
class IRCCredentialStore;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The IRC pane of the options: any number of IRC server accounts, one edited at a time in a
// form that is a working copy of it. "Save and Connect" hands the form to the account store,
// which checks and normalises it, and connects the saved account through the connection manager
// once; the status card speaks about the selected account's connection. The keyring is never
// waited for: Save and Remove stay disabled while a change is with it, and its answer is shown
// when it comes. The one of them that had the keyboard gets it back then; meanwhile it waits on
// the buttons' row, never on Disconnect, where a second Space would disconnect the account.
//
// The pane is built each time it comes on screen: it then selects the first stored account.
class IRCAccountSettingsView : public QWidget {
  Q_OBJECT
public:
  static constexpr auto newAccountEntry = "New server account";
  static constexpr int defaultPort = 6697;

  IRCAccountSettingsView(IRCCredentialStore &store, IRCConnectionManager &session,
                         QWidget *parent = nullptr);

  // What the status card shows for the selected account's connection.
  AccountStatus status() const;
  const std::optional<QUuid> &selectedAccountID() const { return selectedAccountID_; }
  // Selects an account (none: a new one) and loads the form, as the picker does.
  void select(const std::optional<QUuid> &id);

  void loadSelectedAccount();
  void saveAndConnect();
  void remove();
  void disconnectSelected();

private:
  void showStoredAccounts();
  void saved(const std::optional<IRCAccountError> &error);
  void removed(const std::optional<IRCAccountError> &error);
  // Whether the account the keyring's pending change was asked for is the one shown.
  bool stillShown() const;
  void buildForm();
  void refreshPicker();
  void refreshStatus();
  void refreshButtons();
  void showError(const std::optional<QString> &message);

  IRCCredentialStore &store_;
  IRCConnectionManager &session_;
  std::optional<QUuid> selectedAccountID_;
  // The account whose save the keyring has not answered yet.
  std::optional<QUuid> savingAccountID_;
  // The account shown when the save or removal the keyring has not answered yet was asked for
  // (none: a new account). Another one shown by the time the answer comes is left on screen as
  // it is, with what was typed into it meanwhile.
  std::optional<QUuid> changedFromAccountID_;
  // The first channel the save in progress adds to its account: its chat is chosen once joined.
  std::optional<QString> addedChannel_;

  AccountStatusCard *statusCard_ = nullptr;
  QComboBox *accountPicker_ = nullptr;
  QPushButton *addButton_ = nullptr;
  QLabel *storageError_ = nullptr;
  QLineEdit *server_ = nullptr;
  QLineEdit *port_ = nullptr;
  QCheckBox *useTLS_ = nullptr;
  QLineEdit *password_ = nullptr;
  QLineEdit *nickname_ = nullptr;
  QLineEdit *username_ = nullptr;
  QLineEdit *realName_ = nullptr;
  IRCChannelEditor *channels_ = nullptr;
  QLabel *error_ = nullptr;
  QPushButton *save_ = nullptr;
  QPushButton *disconnect_ = nullptr;
  QPushButton *remove_ = nullptr;
  std::optional<KeyboardHold> keyboardHold_;
};
