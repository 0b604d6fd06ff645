/*
 * Edits one saved IRC account at a time, where an empty selectedAccountID_ stands for a new
 * account. Choosing an account loads the form from the store, and saving or removing hands the
 * change to the store and waits for its callback. The callbacks saved and removed then pass the
 * store's list to the session and reload the form, unless the user has meanwhile moved to another
 * account. Signals from the store and the session refresh the picker, status card and buttons, but
 * leave typed text alone.
 */
#include "preferences/IRCAccountSettingsView.h"

#include "core/PlainLabel.h"
#include "core/SystemColors.h"
#include "irc/IRCChannelEditor.h"
#include "irc/IRCConnectionManager.h"
#include "irc/IRCCredentialStore.h"
#include "irc/IRCNames.h"
#include "preferences/AccountPaneLayout.h"
#include "preferences/AccountPaneText.h"
#include "preferences/ReturnKeyBoundary.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace {

using IRCStateKind = IRCSession::State::Kind;

constexpr auto ircPaneNote = "Each saved account connects independently. Choose an account to "
                             "edit its server, identity or rooms.";
constexpr auto ircRoomsFooter = "Add one channel per row for this server. Channels appear in "
                                "Chats; member lists appear under Groups.";
constexpr auto ircServerPrompt = "irc.libera.chat";
constexpr auto ircConnectedPrefix = "Connected to ";
// Between the server and port and the nickname of a picker entry.
constexpr auto ircPickerSeparator = " \u2014 ";
constexpr auto ircChannelSeparator = ", ";
constexpr int ircPortFieldWidth = 100;

// The status card for each state of the selected account's connection. The detail of the
// online and failed states is worked out (the stored server, the failure's sentence).
struct IRCStatusRow {
  IRCStateKind kind;
  const char *title;
  const char *detail;
  AccountStatusTone tone;
  const char *symbol;
};

constexpr IRCStatusRow ircStatusRows[] = {
    {IRCStateKind::notConfigured, "Not Configured", "Add a server, nickname, and room.",
     AccountStatusTone::secondary, "pause.circle"},
    {IRCStateKind::connecting, "Connecting\u2026", "Opening the IRC connection.",
     AccountStatusTone::orange, "arrow.triangle.2.circlepath"},
    {IRCStateKind::online, "Online", "", AccountStatusTone::green, "checkmark.circle.fill"},
    {IRCStateKind::offline, "Offline", "The IRC connection is closed.",
     AccountStatusTone::secondary, "wifi.slash"},
    {IRCStateKind::failed, "Connection Failed", "", AccountStatusTone::red,
     "exclamationmark.triangle.fill"},
};

// The first channel of the new field that the old one does not hold, by the folded name.
std::optional<QString> firstAdded(const QString &before, const QString &after) {
  // Folded names are compared, so a channel retyped in another form that folds to the same name
  // does not count as added. With #a before and #a, #b, #c after, the result is #b. Names that are
  // not valid channels are passed over.
  QSet<QString> held;
  for (const QString &channel : IRCNames::channels(before))
    held.insert(IRCNames::folded(channel));
  for (const QString &channel : IRCNames::channels(after))
    if (IRCNames::validChannel(channel) && !held.contains(IRCNames::folded(channel)))
      return channel;
  return std::nullopt;
}

// Gives an entry such as "host:6697 — nick", which tells apart two accounts on the same server by
// nickname.
QString ircPickerEntry(const IRCCredentialStore::StoredAccount &details) {
  return details.server + QLatin1Char(':') + QString::number(details.port) +
         QString::fromUtf8(ircPickerSeparator) + details.nickname;
}

} // namespace

IRCAccountSettingsView::IRCAccountSettingsView(IRCCredentialStore &store,
                                               IRCConnectionManager &session, QWidget *parent)
    : QWidget(parent), store_(store), session_(session) {
  setObjectName(QStringLiteral("ircAccountSettings"));
  // The widgets have to exist before the Return key handling and the connections below, which use
  // them directly.
  buildForm();
  // Return saves and connects, as "Save and Connect" is the form's default button; it never
  // reaches the window around the pane (the options' "Done" would close them).
  ReturnKeyBoundary::install(this, save_);

  // Only the picker and the status follow the store here. Reloading the form as well would throw
  // away what the user is typing.
  connect(&store_, &IRCCredentialStore::accountsChanged, this, [this] {
    refreshPicker();
    refreshStatus();
  });
  connect(&store_, &IRCCredentialStore::isWritingChanged, this,
          &IRCAccountSettingsView::refreshButtons);
  connect(&store_, &IRCCredentialStore::storageErrorChanged, this,
          [this] { AccountPaneText::showText(storageError_, store_.storageError()); });
  connect(&session_, &IRCConnectionManager::changed, this, &IRCAccountSettingsView::refreshStatus);
  // The entry for a new account carries no data, so its invalid id becomes an empty selection.
  connect(accountPicker_, &QComboBox::activated, this, [this](int index) {
    const QVariant id = accountPicker_->itemData(index);
    select(id.isValid() ? std::optional<QUuid>(id.toUuid()) : std::nullopt);
  });
  connect(addButton_, &QPushButton::clicked, this, [this] { select(std::nullopt); });
  connect(save_, &QPushButton::clicked, this, &IRCAccountSettingsView::saveAndConnect);
  connect(disconnect_, &QPushButton::clicked, this, &IRCAccountSettingsView::disconnectSelected);
  connect(remove_, &QPushButton::clicked, this, &IRCAccountSettingsView::remove);

  AccountPaneText::showText(storageError_, store_.storageError());
  showStoredAccounts();
}

// Coming on screen: the first stored account, or a new one. Until the keyring has answered the
// pane shows a new account, disabled: nothing may be saved over the accounts not read yet.
void IRCAccountSettingsView::showStoredAccounts() {
  // While the store is loading, this function connects itself to the end of loading for a single
  // call, and that call enables the pane and fills it with the accounts read. The code below runs
  // both times, first with whatever the store holds before its answer.
  setEnabled(!store_.isLoading());
  if (store_.isLoading())
    connect(&store_, &IRCCredentialStore::isLoadingChanged, this,
            &IRCAccountSettingsView::showStoredAccounts, Qt::SingleShotConnection);
  const QList<IRCCredentialStore::Account> &accounts = store_.accounts();
  selectedAccountID_ =
      accounts.isEmpty() ? std::nullopt : std::optional<QUuid>(accounts.first().id);
  refreshPicker();
  loadSelectedAccount();
}

// Creates the widgets without connecting them or filling the fields. It has to finish before any
// refresh, because those use the buttons and the status card without a null check.
void IRCAccountSettingsView::buildForm() {
  auto [column, content] = AccountPaneLayout::scrollingColumn(this);
  statusCard_ = new AccountStatusCard(content);
  statusCard_->setObjectName(QStringLiteral("ircStatusCard"));
  AccountPaneLayout::addStatusCard(column, statusCard_);

  QGroupBox *accountsGroup =
      AccountPaneText::group(QStringLiteral("ircAccountsGroup"), QStringLiteral("IRC Accounts"));
  auto *accountsForm = new QFormLayout(accountsGroup);
  accountPicker_ = new QComboBox(accountsGroup);
  accountPicker_->setObjectName(QStringLiteral("ircAccountPicker"));
  accountPicker_->setAccessibleName(QStringLiteral("Account"));
  AccountPaneLayout::addFormRow(accountsForm, QStringLiteral("Account"), accountPicker_);
  addButton_ = AccountPaneText::button(QStringLiteral("ircAddServerAccountButton"),
                                       QStringLiteral("Add Server Account"), accountsGroup);
  auto *addRow = new QHBoxLayout;
  addRow->addWidget(addButton_);
  addRow->addStretch();
  accountsForm->addRow(addRow);
  storageError_ = AccountPaneText::errorLabel(QStringLiteral("ircStorageError"), accountsGroup);
  accountsForm->addRow(storageError_);
  QLabel *note =
      AccountPaneText::label(QStringLiteral("ircAccountsNote"), QString::fromUtf8(ircPaneNote),
                             AccountPaneText::captionDelta, accountsGroup);
  PlainLabel::setSecondary(note);
  accountsForm->addRow(note);

  QGroupBox *serverGroup =
      AccountPaneText::group(QStringLiteral("ircServerGroup"), QStringLiteral("Server"));
  auto *serverForm = new QFormLayout(serverGroup);
  server_ = AccountPaneText::field(QStringLiteral("ircServerField"), QStringLiteral("Server"),
                                   serverGroup);
  server_->setPlaceholderText(QString::fromLatin1(ircServerPrompt));
  AccountPaneLayout::addFormRow(serverForm, QStringLiteral("Server"), server_);
  port_ =
      AccountPaneText::field(QStringLiteral("ircPortField"), QStringLiteral("Port"), serverGroup);
  port_->setMaximumWidth(ircPortFieldWidth);
  useTLS_ = new QCheckBox(QStringLiteral("Use TLS"), serverGroup);
  useTLS_->setObjectName(QStringLiteral("ircUseTLSToggle"));
  useTLS_->setAccessibleName(QStringLiteral("Use TLS"));
  auto *portRow = new QHBoxLayout;
  portRow->addWidget(port_);
  portRow->addWidget(useTLS_);
  portRow->addStretch();
  AccountPaneLayout::addFormRow(serverForm, QStringLiteral("Port"), portRow,
                                QStringLiteral("ircPortRow"));
  password_ = AccountPaneText::field(QStringLiteral("ircPasswordField"),
                                     QStringLiteral("Server password (optional)"), serverGroup);
  password_->setEchoMode(QLineEdit::Password);
  AccountPaneLayout::addFormRow(serverForm, QStringLiteral("Server password (optional)"),
                                password_);

  QGroupBox *identityGroup =
      AccountPaneText::group(QStringLiteral("ircIdentityGroup"), QStringLiteral("Identity"));
  auto *identityForm = new QFormLayout(identityGroup);
  nickname_ = AccountPaneText::field(QStringLiteral("ircNicknameField"), QStringLiteral("Nickname"),
                                     identityGroup);
  AccountPaneLayout::addFormRow(identityForm, QStringLiteral("Nickname"), nickname_);
  username_ = AccountPaneText::field(QStringLiteral("ircUsernameField"),
                                     QStringLiteral("Username (optional)"), identityGroup);
  AccountPaneLayout::addFormRow(identityForm, QStringLiteral("Username (optional)"), username_);
  realName_ = AccountPaneText::field(QStringLiteral("ircRealNameField"),
                                     QStringLiteral("Real name (optional)"), identityGroup);
  AccountPaneLayout::addFormRow(identityForm, QStringLiteral("Real name (optional)"), realName_);

  QGroupBox *roomsGroup =
      AccountPaneText::group(QStringLiteral("ircRoomsGroup"), QStringLiteral("Rooms"));
  auto *roomsColumn = new QVBoxLayout(roomsGroup);
  channels_ = new IRCChannelEditor(roomsGroup);
  channels_->setObjectName(QStringLiteral("ircChannelEditor"));
  roomsColumn->addWidget(channels_);
  QLabel *footer =
      AccountPaneText::label(QStringLiteral("ircRoomsFooter"), QString::fromUtf8(ircRoomsFooter),
                             AccountPaneText::captionDelta, roomsGroup);
  PlainLabel::setSecondary(footer);
  roomsColumn->addWidget(footer);

  auto *actions = new QWidget(content);
  actions->setObjectName(QStringLiteral("ircActions"));
  // refreshButtons reaches the save and remove buttons through this object, so it must be set
  // before the first refresh.
  keyboardHold_.emplace(actions);
  auto *actionsColumn = new QVBoxLayout(actions);
  error_ = AccountPaneText::errorLabel(QStringLiteral("ircErrorMessage"), actions);
  actionsColumn->addWidget(error_);
  auto *buttons = new QHBoxLayout;
  save_ = AccountPaneText::prominentButton(QStringLiteral("ircSaveAndConnectButton"),
                                           QStringLiteral("Save and Connect"), actions);
  disconnect_ = AccountPaneText::button(QStringLiteral("ircDisconnectButton"),
                                        QStringLiteral("Disconnect"), actions);
  remove_ = AccountPaneText::button(QStringLiteral("ircRemoveAccountButton"),
                                    QStringLiteral("Remove Account"), actions);
  buttons->addWidget(save_);
  buttons->addWidget(disconnect_);
  buttons->addWidget(remove_);
  buttons->addStretch();
  actionsColumn->addLayout(buttons);

  // The order of this list is the order of the sections in the column.
  for (QWidget *section :
       {static_cast<QWidget *>(accountsGroup), static_cast<QWidget *>(serverGroup),
        static_cast<QWidget *>(identityGroup), static_cast<QWidget *>(roomsGroup), actions})
    AccountPaneLayout::addSection(column, section);
  column->addStretch();
}

// Title, tone and symbol come from the table row of the connection's state. The detail is replaced
// for two states: a failure shows the session's own sentence, and an online connection names the
// stored server, or nothing after the prefix if the account is no longer stored.
AccountStatus IRCAccountSettingsView::status() const {
  const IRCSession::State state = session_.state(selectedAccountID_);
  const IRCStatusRow &shown = accountStatusRow(ircStatusRows, state.kind);
  QString detail = QString::fromUtf8(shown.detail);
  if (state.kind == IRCStateKind::failed)
    detail = state.failure;
  if (state.kind == IRCStateKind::online) {
    // The server the connection was made to, as stored, not the field being edited.
    const std::optional<IRCCredentialStore::StoredAccount> stored =
        selectedAccountID_ ? store_.accountDetails(*selectedAccountID_) : std::nullopt;
    detail = QString::fromLatin1(ircConnectedPrefix) + (stored ? stored->server : QString());
  }
  return {QString::fromUtf8(shown.title), detail, shown.tone, QString::fromLatin1(shown.symbol)};
}

void IRCAccountSettingsView::select(const std::optional<QUuid> &id) {
  // Compared before the id is overwritten. Choosing the account that is already shown does not
  // reload it, so unsaved edits stay in the fields.
  const bool changed = id != selectedAccountID_;
  selectedAccountID_ = id;
  refreshPicker();
  // "Add Server Account" loads the defaults even when a new account was already being edited.
  if (changed || !id)
    loadSelectedAccount();
  // Needed for the case without a reload, since loadSelectedAccount refreshes the status itself.
  refreshStatus();
}

// Fills the whole form from the stored account. A new account, or an id the store no longer knows,
// gets empty fields, the default port and TLS switched on. An error left from the previous account
// is taken down as well.
void IRCAccountSettingsView::loadSelectedAccount() {
  const std::optional<IRCCredentialStore::StoredAccount> d =
      selectedAccountID_ ? store_.accountDetails(*selectedAccountID_) : std::nullopt;
  // setText (not clear) also drops the fields' undo history: no earlier password comes back.
  server_->setText(d ? d->server : QString());
  port_->setText(QString::number(d ? d->port : defaultPort));
  nickname_->setText(d ? d->nickname : QString());
  username_->setText(d ? d->username : QString());
  realName_->setText(d ? d->realName : QString());
  channels_->setRows(IRCChannelDraft::rows(d ? d->channels : QString()));
  password_->setText(d ? d->password : QString());
  useTLS_->setChecked(d ? d->useTLS : true);
  showError(std::nullopt);
  refreshButtons();
  refreshStatus();
}

// Sends the form's raw text to the store, the port included, without checking it here. A save can
// fail in two ways: at once, through the returned result, or later, through the callback that ends
// in saved.
void IRCAccountSettingsView::saveAndConnect() {
  showError(std::nullopt);
  // The editor's rows become the single text that the store keeps: rows #a and #b give "#a, #b".
  QStringList names;
  for (const IRCChannelDraft &row : channels_->rows())
    names << row.name;
  const QString channels = names.join(QLatin1String(ircChannelSeparator));
  // Read before the save so that firstAdded compares with the channels as they were. For a new
  // account there are none, and its first valid channel counts as added.
  const std::optional<IRCCredentialStore::StoredAccount> before =
      selectedAccountID_ ? store_.accountDetails(*selectedAccountID_) : std::nullopt;
  const IRCCredentialStore::SaveResult result = store_.save(
      selectedAccountID_, server_->text(), port_->text(), nickname_->text(), username_->text(),
      realName_->text(), channels, password_->text(), useTLS_->isChecked(),
      [pane = QPointer(this)](const std::optional<IRCAccountError> &error) {
        // The answer can arrive after the pane has been destroyed; the guarded pointer is then
        // null and the answer is dropped.
        if (pane)
          pane->saved(error);
      });
  // A refused save leaves savingAccountID_, changedFromAccountID_ and the fields untouched, so the
  // user can correct the text and try again.
  if (result.error || !result.id) {
    showError(result.error ? result.error->text() : QString());
    return;
  }
  // These values are for saved, which gives up when savingAccountID_ is empty. The code therefore
  // relies on the callback running after save has returned.
  savingAccountID_ = result.id;
  // This is the selection before the save, empty for a new account, and not the id the store has
  // just given it. stillShown compares the current selection with it.
  changedFromAccountID_ = selectedAccountID_;
  addedChannel_ = firstAdded(before ? before->channels : QString(), channels);
}

void IRCAccountSettingsView::saved(const std::optional<IRCAccountError> &error) {
  // Both values are taken and emptied at once, so that a failed save leaves no account or channel
  // behind for the next answer.
  const std::optional<QUuid> id = std::exchange(savingAccountID_, std::nullopt);
  const std::optional<QString> added = std::exchange(addedChannel_, std::nullopt);
  // On failure the form keeps the typed text and the session is not touched.
  if (error || !id) {
    showError(error ? error->text() : QString());
    return;
  }
  // One connection per save: applying the list connects a new or changed account; only an
  // account saved unchanged must be asked to connect anew.
  const std::optional<IRCCredentialStore::StoredAccount> details = store_.accountDetails(*id);
  // Asked before the list is applied. Afterwards the session could hold the new details of a
  // changed account too, and that account would be connected a second time.
  const bool appliedUnchanged =
      details && session_.holds(IRCCredentialStore::Account{*id, *details});
  session_.connect(store_.accounts());
  if (appliedUnchanged)
    session_.reconnect(*id);
  // What the user types next is a message to the channel just added, as after a click on its row.
  if (added)
    session_.openWhenJoined(*id, *added);
  // The user chose another account during the save. Only the picker is brought up to date, and the
  // form being edited now stays as it is.
  if (!stillShown()) {
    refreshPicker();
    return;
  }
  // Reloading makes the channel rows anew: a save from a row (its Return) leaves the keyboard in
  // the row at the same place, rather than nowhere, where the next Return would close the options.
  qsizetype focusedRow = -1;
  // The window's focus widget is used because it is also known while the window is not the active
  // one.
  const QWidget *focus = window()->focusWidget();
  // Runs until nameField returns null, which marks the end of the rows. If the keyboard is not in
  // a row, focusedRow stays -1 and the focus is left alone.
  for (qsizetype row = 0; QLineEdit *name = channels_->nameField(row); ++row)
    if (name == focus)
      focusedRow = row;
  // For an account saved for the first time this turns the empty selection into its new id, so
  // that the next save changes it rather than adding another.
  selectedAccountID_ = *id;
  refreshPicker();
  loadSelectedAccount();
  if (focusedRow >= 0) {
    QLineEdit *name = nullptr;
    // The reloaded editor may have fewer rows than before, so the search goes upwards to the
    // nearest one left. With the keyboard in row 3 and only rows 0 and 1 remaining, it tries 3 and
    // 2 and stops at 1.
    for (qsizetype row = focusedRow; !name && row >= 0; --row)
      name = channels_->nameField(row);
    if (name)
      name->setFocus(Qt::OtherFocusReason);
  }
}

// Works like a save: a refusal is shown at once, while the result of an accepted removal arrives
// later in removed. The form stays on the account until then. Without a selection there is nothing
// stored to remove.
void IRCAccountSettingsView::remove() {
  if (!selectedAccountID_)
    return;
  // Remembered so that removed can tell whether the user is still looking at the account being
  // removed.
  changedFromAccountID_ = selectedAccountID_;
  if (const std::optional<IRCAccountError> refused =
          store_.remove(*selectedAccountID_,
                        [pane = QPointer(this)](const std::optional<IRCAccountError> &error) {
                          if (pane)
                            pane->removed(error);
                        }))
    showError(refused->text());
}

void IRCAccountSettingsView::removed(const std::optional<IRCAccountError> &error) {
  if (error) {
    showError(error->text());
    return;
  }
  // The list no longer contains the removed account, and the session is given the whole of it
  // rather than the one change. This happens whichever account is shown.
  session_.connect(store_.accounts());
  if (!stillShown()) {
    refreshPicker();
    return;
  }
  const QList<IRCCredentialStore::Account> &accounts = store_.accounts();
  // The form moves to the first remaining account, or to a new one when none is left.
  selectedAccountID_ =
      accounts.isEmpty() ? std::nullopt : std::optional<QUuid>(accounts.first().id);
  refreshPicker();
  loadSelectedAccount();
}

// Tells whether the selection is the same as when the save or removal began. Two empty ids are
// equal, so a new account that is still being edited counts as shown.
bool IRCAccountSettingsView::stillShown() const {
  return selectedAccountID_ == changedFromAccountID_;
}

void IRCAccountSettingsView::disconnectSelected() {
  if (selectedAccountID_)
    session_.disconnect(*selectedAccountID_);
}

void IRCAccountSettingsView::refreshPicker() {
  // Clearing and refilling the picker moves its current index, and listeners should not take that
  // for a choice.
  const QSignalBlocker quiet(accountPicker_);
  accountPicker_->clear();
  accountPicker_->addItem(QString::fromLatin1(newAccountEntry));
  // Entry 0 is the new account. An id that is not in the list leaves -1, which shows no entry;
  // this can happen when accountsChanged arrives after a removal but before removed has chosen
  // another account.
  int selected = selectedAccountID_ ? -1 : 0;
  for (const IRCCredentialStore::Account &account : store_.accounts()) {
    // The count before the entry is added is the index it will get: the second stored account
    // comes after the new-account entry and the first account, so its index is 2.
    if (selectedAccountID_ == account.id)
      selected = accountPicker_->count();
    accountPicker_->addItem(ircPickerEntry(account.details), account.id);
  }
  accountPicker_->setCurrentIndex(selected);
  // The buttons depend on the same selection, so each change that goes through the picker updates
  // them too.
  refreshButtons();
}

void IRCAccountSettingsView::refreshStatus() {
  statusCard_->setStatus(status());
}

void IRCAccountSettingsView::refreshButtons() {
  // A new account has no connection to close and nothing stored to remove, so both buttons are
  // hidden for it.
  disconnect_->setVisible(selectedAccountID_.has_value());
  remove_->setVisible(selectedAccountID_.has_value());
  // One change at a time goes to the keyring.
  keyboardHold_->setEnabled(save_, !store_.isWriting());
  // Removal is held back together with saving, as both write to the store. Disconnecting writes
  // nothing there and stays available.
  keyboardHold_->setEnabled(remove_, !store_.isWriting());
}

// Passing no message takes down the earlier error, as is done when a save starts or an account is
// loaded.
void IRCAccountSettingsView::showError(const std::optional<QString> &message) {
  AccountPaneText::showText(error_, message);
}
