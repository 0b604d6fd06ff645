/*
 * Runs the form of the Jabber account: it shows what the store keeps, hands edits back to it and
 * has the session connect the stored account. The form is filled once the store has loaded, and
 * the pane stays disabled until then. A save passes through save(), the store's callback to
 * saved() and connectStoredAccount(), so the session gets its account from the store and not from
 * the fields. Session and store signals drive the status card and the buttons. edited_ tells
 * whether the user has typed since the form was last loaded or handed over, which lets save() skip
 * a needless write.
 */
#include "preferences/JabberAccountSettingsView.h"

#include "core/PlainLabel.h"
#include "core/RoundedPlate.h"
#include "core/SymbolIcon.h"
#include "core/SystemColors.h"
#include "jabber/JabberCredentialStore.h"
#include "jabber/JabberSession.h"
#include "preferences/AccountPaneLayout.h"
#include "preferences/AccountPaneText.h"
#include "preferences/ReturnKeyBoundary.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadialGradient>
#include <QVBoxLayout>

namespace {

using JabberStateKind = JabberSession::State::Kind;

constexpr auto jabberAddressPrompt = "name@example.com";
constexpr auto jabberServerPrompt = "example.com";
constexpr auto jabberPasswordFooter = "Your password is kept in the system keyring and is never "
                                      "stored in the project or exported with the app.";
constexpr auto jabberContactsNote =
    "Add Jabber contacts and review incoming requests under Contacts. Leave Server empty for "
    "automatic discovery; use port 5222 for STARTTLS or 5223 for direct TLS.";
constexpr int jabberPortFieldWidth = 110;
constexpr int jabberDotSide = 9;
constexpr int jabberDotGlow = 4;
constexpr int jabberRowHeight = 42;
constexpr int jabberRowPadding = 14;
constexpr int jabberRowSpacing = 9;
constexpr qreal jabberRowRadius = 11;
constexpr qreal jabberRowOpacity = 0.035;
constexpr qreal jabberGlowOpacity = 0.45;
constexpr int jabberNoteSymbolSide = 16;

struct JabberStatusRow {
  JabberStateKind kind;
  const char *title;
  const char *detail; // the failed state's detail is its own sentence
  AccountStatusTone tone;
  const char *symbol;
};

// status() finds its row here by kind, so a new state needs a row of its own. The detail for
// failed is empty because the session supplies that sentence.
constexpr JabberStatusRow jabberStatusRows[] = {
    {JabberStateKind::notConfigured, "Not Configured", "Add an account to prepare Jabber.",
     AccountStatusTone::secondary, "pause.circle"},
    {JabberStateKind::readyToConnect, "Account Saved",
     "Credentials are stored securely in the system keyring.", AccountStatusTone::orange,
     "checkmark.seal.fill"},
    {JabberStateKind::connecting, "Connecting\u2026", "Opening the secure XMPP connection.",
     AccountStatusTone::orange, "arrow.triangle.2.circlepath"},
    {JabberStateKind::connected, "Connected", "Jabber \u00B7 Secure XMPP connection",
     AccountStatusTone::green, "checkmark.circle.fill"},
    {JabberStateKind::failed, "Connection Failed", "", AccountStatusTone::red,
     "exclamationmark.triangle.fill"},
};

// The dot of the connection row: green with a soft glow while connected, gray otherwise.
class JabberConnectionDot : public QWidget {
public:
  explicit JabberConnectionDot(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("jabberConnectionDot"));
    setFixedSize(jabberDotSide + 2 * jabberDotGlow, jabberDotSide + 2 * jabberDotGlow);
  }
  void setOnline(bool online) {
    // The state lives in a dynamic property that paintEvent() reads back; changing it repaints
    // nothing by itself, so update() has to follow.
    setProperty("online", online);
    update();
  }

protected:
  void paintEvent(QPaintEvent *) override {
    const bool online = property("online").toBool();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Taken in floating point, the centre of the 17 pixel square is 8.5; QRect::center() would
    // round it to 8 and set the dot off centre.
    const QPointF centre = QRectF(rect()).center();
    if (online) {
      // The glow's radius is 4.5 + 4 = 8.5, which just reaches the widget's edge, and it fades to
      // transparent there. It is painted first so that the solid dot lies on top.
      QRadialGradient glow(centre, jabberDotSide / 2.0 + jabberDotGlow);
      QColor shine = SystemColors::accountGreen;
      shine.setAlphaF(jabberGlowOpacity);
      glow.setColorAt(0, shine);
      glow.setColorAt(1, Qt::transparent);
      painter.setBrush(glow);
      painter.drawEllipse(centre, jabberDotSide / 2.0 + jabberDotGlow,
                          jabberDotSide / 2.0 + jabberDotGlow);
    }
    painter.setBrush(online ? SystemColors::accountGreen : SystemColors::gray);
    painter.drawEllipse(centre, jabberDotSide / 2.0, jabberDotSide / 2.0);
  }
};

} // namespace

JabberAccountSettingsView::JabberAccountSettingsView(JabberCredentialStore &store,
                                                     JabberSession &session, QWidget *parent)
    : QWidget(parent), store_(store), session_(session) {
  setObjectName(QStringLiteral("jabberAccountSettings"));
  buildForm();
  // Return saves, as "Save Account" is the form's default button; it never reaches the window
  // around the pane (the options' "Done" would close them).
  ReturnKeyBoundary::install(this, save_);
  // textEdited comes only from the user's typing, not from setText(), so filling the form from the
  // store does not count as an edit.
  for (QLineEdit *field : {jid_, password_, server_, port_})
    connect(field, &QLineEdit::textEdited, this, [this] { edited_ = true; });
  connect(&session_, &JabberSession::stateChanged, this, [this] {
    // A failed connection after a save: the card says what is true now, and the confirmation
    // beside it would read as if all were well.
    if (session_.state().kind == JabberStateKind::failed)
      AccountPaneText::showText(confirmation_, std::nullopt);
    refreshStatus();
    refreshButtons();
  });
  for (const auto signal :
       {&JabberCredentialStore::isConfiguredChanged, &JabberCredentialStore::isWritingChanged})
    connect(&store_, signal, this, &JabberAccountSettingsView::refreshButtons);
  connect(save_, &QPushButton::clicked, this, &JabberAccountSettingsView::save);
  connect(reconnect_, &QPushButton::clicked, this, &JabberAccountSettingsView::reconnect);
  connect(remove_, &QPushButton::clicked, this, &JabberAccountSettingsView::remove);

  showMessages(std::nullopt, QString());
  refreshStatus();
  showStoredAccount();
}

// Until the keyring has answered the pane shows an empty form, disabled: nothing may be saved
// or removed before the stored account is known.
void JabberAccountSettingsView::showStoredAccount() {
  setEnabled(!store_.isLoading());
  // The connection is used up by one signal. Should the store still be loading when it comes, this
  // method runs again and connects anew; otherwise it fills the form, and no later loading signal
  // overwrites what is typed.
  if (store_.isLoading())
    connect(&store_, &JabberCredentialStore::isLoadingChanged, this,
            &JabberAccountSettingsView::showStoredAccount, Qt::SingleShotConnection);
  fillFromStore();
  refreshButtons();
  focusFirstEmptyField();
}

void JabberAccountSettingsView::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // The pane may be shown before or after the store has answered, so both this and
  // showStoredAccount() try to set the focus; the later one succeeds.
  focusFirstEmptyField();
}

void JabberAccountSettingsView::focusFirstEmptyField() {
  // A pane not yet shown or still loading leaves the request pending. Once it is met the flag
  // drops, so showing the pane again does not move the keyboard.
  if (!focusPending_ || !isVisible() || store_.isLoading())
    return;
  focusPending_ = false;
  // The address is the fallback when no field is empty. With a stored address and nothing typed,
  // the password field is the first empty one, since the stored password is not put into it.
  QLineEdit *first = jid_;
  for (QLineEdit *field : {jid_, password_, server_, port_})
    if (field->text().isEmpty()) {
      first = field;
      break;
    }
  first->setFocus(Qt::OtherFocusReason);
}

void JabberAccountSettingsView::buildForm() {
  auto [column, content] = AccountPaneLayout::scrollingColumn(this);
  statusCard_ = new AccountStatusCard(content);
  statusCard_->setObjectName(QStringLiteral("jabberStatusCard"));
  AccountPaneLayout::addStatusCard(column, statusCard_);

  auto *connectionRow =
      new RoundedPlate(jabberRowRadius, RoundedPlate::tint(jabberRowOpacity), content);
  connectionRow->setObjectName(QStringLiteral("jabberConnectionRow"));
  connectionRow->setFixedHeight(jabberRowHeight);
  auto *row = new QHBoxLayout(connectionRow);
  row->setContentsMargins(jabberRowPadding, 0, jabberRowPadding, 0);
  row->setSpacing(jabberRowSpacing);
  auto *dot = new JabberConnectionDot(connectionRow);
  connectionDot_ = dot;
  QLabel *title =
      AccountPaneText::label(QStringLiteral("jabberConnectionTitle"), QStringLiteral("Connection"),
                             AccountPaneText::calloutDelta, connectionRow);
  QFont medium = title->font();
  medium.setWeight(QFont::Medium);
  title->setFont(medium);
  connectionText_ = AccountPaneText::label(QStringLiteral("jabberConnectionState"), {},
                                           AccountPaneText::calloutDelta, connectionRow);
  QFont semibold = connectionText_->font();
  semibold.setWeight(QFont::DemiBold);
  connectionText_->setFont(semibold);
  connectionText_->setWordWrap(false);
  row->addWidget(dot);
  row->addWidget(title);
  row->addStretch();
  row->addWidget(connectionText_);
  AccountPaneLayout::addSection(column, connectionRow);

  QGroupBox *accountGroup = AccountPaneText::group(QStringLiteral("jabberAccountGroup"),
                                                   QStringLiteral("Jabber Account"));
  auto *form = new QFormLayout(accountGroup);
  jid_ = AccountPaneText::field(QStringLiteral("jabberAddressField"),
                                QStringLiteral("Jabber address"), accountGroup);
  jid_->setPlaceholderText(QString::fromLatin1(jabberAddressPrompt));
  AccountPaneLayout::addFormRow(form, QStringLiteral("Jabber address"), jid_);
  password_ = AccountPaneText::field(QStringLiteral("jabberPasswordField"),
                                     QStringLiteral("Password"), accountGroup);
  password_->setEchoMode(QLineEdit::Password);
  AccountPaneLayout::addFormRow(form, QStringLiteral("Password"), password_);
  server_ = AccountPaneText::field(QStringLiteral("jabberServerField"),
                                   QStringLiteral("Server (optional)"), accountGroup);
  server_->setPlaceholderText(QString::fromLatin1(jabberServerPrompt));
  AccountPaneLayout::addFormRow(form, QStringLiteral("Server (optional)"), server_);
  port_ = AccountPaneText::field(QStringLiteral("jabberPortField"), QStringLiteral("Port"),
                                 accountGroup);
  port_->setMaximumWidth(jabberPortFieldWidth);
  AccountPaneLayout::addFormRow(form, QStringLiteral("Port"), port_);
  QLabel *footer = AccountPaneText::label(QStringLiteral("jabberPasswordFooter"),
                                          QString::fromLatin1(jabberPasswordFooter),
                                          AccountPaneText::captionDelta, accountGroup);
  PlainLabel::setSecondary(footer);
  form->addRow(footer);
  AccountPaneLayout::addSection(column, accountGroup);

  QGroupBox *actionsGroup =
      AccountPaneText::group(QStringLiteral("jabberActionsGroup"), QStringLiteral("Account"));
  auto *actions = new QVBoxLayout(actionsGroup);
  error_ = AccountPaneText::errorLabel(QStringLiteral("jabberErrorMessage"), actionsGroup);
  confirmation_ = AccountPaneText::label(QStringLiteral("jabberConfirmation"), {}, 0, actionsGroup);
  PlainLabel::setTextColour(confirmation_, SystemColors::accountGreen);
  actions->addWidget(error_);
  actions->addWidget(confirmation_);
  // The buttons' own row: the keyboard of a button busy with its work waits there (not on the
  // group, which would hand it on to the next control).
  auto *buttonRow = new QWidget(actionsGroup);
  buttonRow->setObjectName(QStringLiteral("jabberAccountButtons"));
  // Has to exist before the first refreshButtons(), which enables and disables all three buttons
  // through it.
  keyboardHold_.emplace(buttonRow);
  auto *buttons = new QHBoxLayout(buttonRow);
  buttons->setContentsMargins(0, 0, 0, 0);
  save_ = AccountPaneText::prominentButton(QStringLiteral("jabberSaveAccountButton"),
                                           QStringLiteral("Save Account"), buttonRow);
  reconnect_ = AccountPaneText::button(QStringLiteral("jabberReconnectButton"),
                                       QStringLiteral("Reconnect"), buttonRow);
  remove_ = AccountPaneText::button(QStringLiteral("jabberRemoveAccountButton"),
                                    QStringLiteral("Remove Account"), buttonRow);
  buttons->addWidget(save_);
  buttons->addWidget(reconnect_);
  buttons->addWidget(remove_);
  buttons->addStretch();
  actions->addWidget(buttonRow);
  AccountPaneLayout::addSection(column, actionsGroup);

  auto *noteGroup = new QGroupBox(content);
  noteGroup->setObjectName(QStringLiteral("jabberNoteGroup"));
  auto *noteRow = new QHBoxLayout(noteGroup);
  auto *noteSymbol = new QLabel(noteGroup);
  noteSymbol->setPixmap(SymbolIcon::icon(QStringLiteral("person.2"), jabberNoteSymbolSide,
                                         SystemColors::secondary(this))
                            .pixmap(jabberNoteSymbolSide, jabberNoteSymbolSide));
  QLabel *note = AccountPaneText::label(QStringLiteral("jabberContactsNote"),
                                        QString::fromLatin1(jabberContactsNote), 0, noteGroup);
  PlainLabel::setSecondary(note);
  noteRow->addWidget(noteSymbol, 0, Qt::AlignTop);
  noteRow->addWidget(note, 1);
  AccountPaneLayout::addSection(column, noteGroup);
  column->addStretch();
}

AccountStatus JabberAccountSettingsView::status() const {
  const JabberSession::State state = session_.state();
  // Only a failure brings a detail of its own from the session. Titles and details are read as
  // UTF-8, as some hold an ellipsis or a middle dot; the symbol names are plain ASCII.
  const JabberStatusRow &shown = accountStatusRow(jabberStatusRows, state.kind);
  const QString detail =
      state.kind == JabberStateKind::failed ? state.failure : QString::fromUtf8(shown.detail);
  return {QString::fromUtf8(shown.title), detail, shown.tone, QString::fromLatin1(shown.symbol)};
}

// The password is not filled in, so an empty field does not mean that none is stored. The other
// fields now match the store, so edited_ starts again at false.
void JabberAccountSettingsView::fillFromStore() {
  jid_->setText(store_.jid());
  server_->setText(store_.server());
  port_->setText(QString::number(store_.port()));
  edited_ = false;
}

// For a changed form the outcome can come in two ways: the store returns a refusal at once, or it
// reports through the callback, which leads to saved(). Until then no confirmation is shown and no
// connection is asked for.
void JabberAccountSettingsView::save() {
  // The stored account as it is (a second press after a save, or the pane as it opened): the
  // keyring keeps its password, and a session already on it carries on.
  if (store_.isConfigured() && !edited_ && password_->text().isEmpty()) {
    // The password is tested beside edited_ because edited_ is already false while a typed
    // password still waits in the field for the keyring's answer.
    showMessages(std::nullopt, QString::fromLatin1(savedText));
    connectStoredAccount();
    return;
  }
  showMessages(std::nullopt, QString());
  // The keyring may answer after the pane has been destroyed, so the callback holds a QPointer,
  // which is then null, instead of a bare this.
  const std::optional<JabberAccountError> refused =
      store_.save(jid_->text(), server_->text(), port_->text(), password_->text(),
                  [pane = QPointer(this)](const std::optional<JabberAccountError> &error) {
                    if (pane)
                      pane->saved(error);
                  });
  // Everything typed stays, the password included, and nothing connects.
  if (refused)
    showMessages(refused->text(), QString());
  else
    edited_ = false; // what the form shows goes to the keyring; edits from now on are new
}

// On failure edited_ is set again, so that the next press writes the form once more instead of
// taking the shortcut in save(). On success edited_ is left as it is: typing done while the
// keyring was at work has set it to true and must still count as a change.
void JabberAccountSettingsView::saved(const std::optional<JabberAccountError> &error) {
  if (error) {
    edited_ = true; // the form is not what the keyring keeps
    showMessages(error->text(), QString());
    return;
  }
  // setText (not clear) also drops the field's undo history: the password cannot come back.
  password_->setText(QString());
  // Read back so that the field shows the server as the store now holds it, whatever was typed.
  server_->setText(store_.server());
  showMessages(std::nullopt, QString::fromLatin1(savedText));
  connectStoredAccount();
}

void JabberAccountSettingsView::remove() {
  store_.remove([pane = QPointer(this)](const std::optional<JabberAccountError> &error) {
    if (pane)
      pane->removed(error);
  });
}

void JabberAccountSettingsView::removed(const std::optional<JabberAccountError> &error) {
  if (error) {
    // An earlier confirmation stays beside the failure.
    showMessages(error->text(), confirmation_->text());
    return;
  }
  // The handle of an earlier account read is dropped before the session is told to connect to no
  // account, so the pane no longer holds a request for the removed one.
  accountRead_.reset();
  jid_->setText(QString());
  server_->setText(QString());
  port_->setText(QString::number(JabberCredentialStore::defaultPort));
  password_->setText(QString());
  showMessages(std::nullopt, QString::fromLatin1(removedText));
  session_.connect(std::nullopt);
}

// Uses the account in the store, so edits not yet saved have no part in the new connection.
void JabberAccountSettingsView::reconnect() {
  connectStoredAccount();
}

// The read answers later, and the session gets whatever it yields, an empty optional included.
// Assigning accountRead_ replaces the handle of an earlier read.
void JabberAccountSettingsView::connectStoredAccount() {
  accountRead_ = store_.accountDetailsLater(
      [this](const std::optional<JabberAccount> &account) { session_.connect(account); });
}

void JabberAccountSettingsView::refreshStatus() {
  statusCard_->setStatus(status());
  // Only connected counts as online: while connecting or after a failure the row says Offline, and
  // the card above tells the difference.
  const bool online = session_.state().kind == JabberStateKind::connected;
  static_cast<JabberConnectionDot *>(connectionDot_)->setOnline(online);
  connectionText_->setText(online ? QStringLiteral("Online") : QStringLiteral("Offline"));
  PlainLabel::setTextColour(connectionText_,
                            online ? SystemColors::accountGreen : SystemColors::secondary(this));
}

// Visibility follows the store, and enabling follows the work under way. The buttons are enabled
// through keyboardHold_ and not directly, so that a button disabled while it has the keyboard
// leaves it with the buttons' row.
void JabberAccountSettingsView::refreshButtons() {
  const bool configured = store_.isConfigured();
  reconnect_->setVisible(configured);
  remove_->setVisible(configured);
  // One change at a time goes to the keyring.
  keyboardHold_->setEnabled(save_, !store_.isWriting());
  keyboardHold_->setEnabled(remove_, !store_.isWriting());
  // Reconnect depends on the session and not on the keyring: it is off while connecting or
  // connected, and on after a failure or when the account is only saved.
  const JabberStateKind kind = session_.state().kind;
  keyboardHold_->setEnabled(reconnect_, kind != JabberStateKind::connecting &&
                                            kind != JabberStateKind::connected);
}

// Each call replaces both messages, so a caller that wants to keep one has to pass it in again, as
// removed() does with the confirmation. An empty confirmation is turned into no text at all before
// it reaches showText().
void JabberAccountSettingsView::showMessages(const std::optional<QString> &error,
                                             const QString &confirmation) {
  AccountPaneText::showText(error_, error);
  AccountPaneText::showText(
      confirmation_, confirmation.isEmpty() ? std::nullopt : std::optional<QString>(confirmation));
}
