/*
 * Builds the welcome, Jabber and Telegram panels once, stacks them in one dialog and shows at most
 * one of them at a time. Signals from the preferences, the two stores and the session lead to
 * evaluate(), which asks SignInGateRule for the panel and opens, updates or closes the sheet.
 * Buttons and the setters of the two choosing flags change state inside act(), which holds
 * evaluate() off until the writes are done and then reports changed flags. The panels must exist
 * before the first evaluate(), since it uses their widgets unchecked.
 */
#include "app/SignInGate.h"

#include "core/PlainLabel.h"
#include "core/SheetChrome.h"
#include "core/SystemColors.h"
#include "jabber/JabberCredentialStore.h"
#include "platform/Preferences.h"
#include "telegram/CredentialStore.h"
#include "telegram/TelegramLoginView.h"
#include "telegram/TelegramSession.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr auto signInGateTelegramChoice = "telegram";
constexpr auto signInGateJabberChoice = "jabber";
// Points added to the label's own font size: a 10-point label gives a 20-point welcome title and a
// 15-point setup title.
constexpr int signInGateLargeTitleDelta = 10;
constexpr int signInGateTitleDelta = 5;
constexpr int signInGateLargeButtonHeight = 34;
constexpr int signInGateLargeButtonWidth = 240;

QLabel *signInGateTitle(const QString &text, int sizeDelta) {
  QLabel *title = PlainLabel::make(text);
  QFont font = title->font();
  font.setPointSizeF(font.pointSizeF() + sizeDelta);
  font.setWeight(QFont::Bold);
  title->setFont(font);
  title->setAlignment(Qt::AlignCenter);
  return title;
}

// The prominent style also matches a disabled button, so the lighter fill needs its own :disabled
// rule; without it a disabled Continue would look ready to press.
QPushButton *signInGateButton(const QString &objectName, const QString &text, bool prominent,
                              bool large) {
  QPushButton *button = SheetChrome::textButton(objectName, text);
  if (large)
    button->setMinimumSize(signInGateLargeButtonWidth, signInGateLargeButtonHeight);
  // The one emphasis of each panel: filled with the accent colour.
  if (prominent)
    button->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: white; border: none;"
                       " border-radius: 6px; padding: 6px 16px; }"
                       "QPushButton:disabled { background-color: %2; }")
            .arg(SystemColors::accentBlue.name(), SystemColors::accentBlue.lighter(140).name()));
  return button;
}

QVBoxLayout *signInGateChooserColumn(QWidget *panel) {
  panel->setMinimumSize(SignInGate::chooserMinimumWidth, SignInGate::chooserMinimumHeight);
  auto *column = new QVBoxLayout(panel);
  column->setContentsMargins(SignInGate::chooserInset, SignInGate::chooserInset,
                             SignInGate::chooserInset, SignInGate::chooserInset);
  column->setSpacing(SignInGate::chooserSpacing);
  column->setAlignment(Qt::AlignHCenter);
  return column;
}

} // namespace

SignInGate::SignInGate(Preferences &preferences, CredentialStore &credentials,
                       TelegramSession &session, JabberCredentialStore &jabberStore,
                       QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      preferences_(preferences), credentials_(credentials), session_(session),
      jabberStore_(jabberStore) {
  setObjectName(QStringLiteral("signInGate"));
  setWindowTitle(tr("Quorvex 5"));
  setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Hidden panels take no room in the layout, so the fixed size follows the panel now shown and
  // the user cannot resize the sheet.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(makeWelcome());
  layout->addWidget(makeJabberSetup());
  layout->addWidget(makeTelegramSignIn());
  // The welcome's default button: Return on the welcome presses it. Made so once it is inside the
  // dialog, which then keeps it as its main default (the dialog's choice of another button would
  // take its place as the dialog shows).
  signInWithJabber_->setDefault(true);

  connect(&preferences_, &Preferences::changed, this, [this](const QString &key) {
    if (key == QLatin1String(PreferenceKeys::telegramEnabled))
      evaluate();
  });
  connect(&credentials_, &CredentialStore::requiresSetupChanged, this, &SignInGate::evaluate);
  connect(&session_, &TelegramSession::stepChanged, this, &SignInGate::evaluate);
  for (const auto signal :
       {&JabberCredentialStore::isConfiguredChanged, &JabberCredentialStore::isLoadingChanged})
    connect(&jabberStore_, signal, this, &SignInGate::evaluate);
  // Both flags are still false here, so this first pass can open only the Telegram card; the
  // welcome waits until setChoosingAccount(true) is called.
  evaluate();
}

QWidget *SignInGate::makeWelcome() {
  welcome_ = new QWidget;
  welcome_->setObjectName(QStringLiteral("welcomePanel"));
  QVBoxLayout *column = signInGateChooserColumn(welcome_);
  QLabel *title = signInGateTitle(tr("Welcome to Quorvex"), signInGateLargeTitleDelta);
  title->setObjectName(QStringLiteral("welcomeTitle"));
  column->addWidget(title);
  QLabel *text = PlainLabel::make(
      tr("Choose an account to get started. You can add other services in Preferences later."));
  text->setObjectName(QStringLiteral("welcomeText"));
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  text->setMinimumWidth(chooserMinimumWidth - 2 * chooserInset);
  PlainLabel::setSecondary(text);
  column->addWidget(text);
  signInWithJabber_ = signInGateButton(QStringLiteral("signInWithJabberButton"),
                                       tr("Sign in with Jabber"), true, true);
  signInWithTelegram_ = signInGateButton(QStringLiteral("signInWithTelegramButton"),
                                         tr("Sign in with Telegram"), false, true);
  column->addWidget(signInWithJabber_, 0, Qt::AlignHCenter);
  column->addWidget(signInWithTelegram_, 0, Qt::AlignHCenter);

  connect(signInWithJabber_, &QPushButton::clicked, this, [this] { setShowingJabberSetup(true); });
  connect(signInWithTelegram_, &QPushButton::clicked, this, [this] {
    act([this] {
      preferences_.setString(QLatin1String(PreferenceKeys::initialProtocolChoice),
                             QLatin1String(signInGateTelegramChoice));
      preferences_.setBool(QLatin1String(PreferenceKeys::telegramEnabled), true);
      choosingAccount_ = false;
    });
    // Emitted after act() returns, so the preference, the flag and the sheet are settled before
    // anyone starts Telegram.
    emit telegramStartRequested();
  });
  return welcome_;
}

QWidget *SignInGate::makeJabberSetup() {
  jabberSetup_ = new QWidget;
  jabberSetup_->setObjectName(QStringLiteral("jabberSetupPanel"));
  QVBoxLayout *column = signInGateChooserColumn(jabberSetup_);
  QLabel *title = signInGateTitle(tr("Sign in with Jabber"), signInGateTitleDelta);
  title->setObjectName(QStringLiteral("jabberSetupTitle"));
  column->addWidget(title);
  auto *slot = new QWidget;
  slot->setObjectName(QStringLiteral("jabberAccountSlot"));
  slot->setFixedSize(jabberPaneWidth, jabberPaneHeight);
  jabberPaneSlot_ = new QVBoxLayout(slot);
  jabberPaneSlot_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(slot, 0, Qt::AlignHCenter);
  auto *row = new QHBoxLayout;
  back_ = signInGateButton(QStringLiteral("backButton"), tr("Back"), false, false);
  continue_ =
      signInGateButton(QStringLiteral("continueButton"), tr("Continue to Quorvex"), true, false);
  row->addWidget(back_);
  row->addStretch(1);
  row->addWidget(continue_);
  column->addLayout(row);

  connect(back_, &QPushButton::clicked, this, [this] { setShowingJabberSetup(false); });
  connect(continue_, &QPushButton::clicked, this, [this] {
    // evaluate() disables the button when no account is configured; the check repeats it at the
    // click, so choosing cannot end here without one.
    if (!jabberStore_.isConfigured())
      return;
    act([this] {
      preferences_.setString(QLatin1String(PreferenceKeys::initialProtocolChoice),
                             QLatin1String(signInGateJabberChoice));
      choosingAccount_ = false;
    });
  });
  return jabberSetup_;
}

QWidget *SignInGate::makeTelegramSignIn() {
  telegramSignIn_ = new QWidget;
  telegramSignIn_->setObjectName(QStringLiteral("telegramSignInPanel"));
  auto *column = new QVBoxLayout(telegramSignIn_);
  column->setContentsMargins(0, 0, 0, signInBottomSpace);
  login_ = new TelegramLoginView(session_);
  login_->setObjectName(QStringLiteral("telegramLoginView"));
  column->addWidget(login_, 0, Qt::AlignHCenter);
  chooseAnother_ = signInGateButton(QStringLiteral("chooseAnotherServiceButton"),
                                    tr("Choose another service"), false, false);
  column->addWidget(chooseAnother_, 0, Qt::AlignHCenter);
  connect(chooseAnother_, &QPushButton::clicked, this, [this] {
    // In one act() because, between the writes, Telegram is off and choosing is still false: the
    // rule would answer hidden and the sheet would close, only to open again.
    act([this] {
      preferences_.setBool(QLatin1String(PreferenceKeys::telegramEnabled), false);
      // Continue leaves this flag set, so it is cleared here; otherwise choosing again would open
      // on the Jabber setup, not the welcome.
      showingJabberSetup_ = false;
      choosingAccount_ = true;
    });
  });
  return telegramSignIn_;
}

void SignInGate::setChoosingAccount(bool choosing) {
  act([this, choosing] { choosingAccount_ = choosing; });
}

void SignInGate::setShowingJabberSetup(bool showing) {
  act([this, showing] { showingJabberSetup_ = showing; });
}

// Holding stops only opening and raising: panels still switch, and an answer of hidden still
// closes the sheet. On release evaluate() opens whatever came due meanwhile.
void SignInGate::setHeldBack(bool held) {
  heldBack_ = held;
  evaluate();
}

// Takes ownership: the previous form is deleted at once, and null just empties the slot. Passing
// the form already held must return early, or it would be deleted and then added. The QPointer
// clears itself if the form is destroyed elsewhere.
void SignInGate::setJabberAccountPane(QWidget *pane) {
  if (jabberPane_ == pane)
    return;
  delete jabberPane_;
  jabberPane_ = pane;
  if (pane)
    jabberPaneSlot_->addWidget(pane);
}

SignInGate::Panel SignInGate::panel() const {
  SignInGateRule::Inputs inputs = SignInGateRule::current(preferences_, credentials_, session_,
                                                          choosingAccount_, showingJabberSetup_);
  // current() leaves this at its default of true, so the store's state is filled in here; while it
  // loads, choosing shows nothing instead of flashing a welcome.
  inputs.jabberAccountKnown = !jabberStore_.isLoading();
  return SignInGateRule::panel(inputs);
}

void SignInGate::reject() {}

// The window manager's close (its button, its key) comes as a spontaneous event and is refused.
// A close the application makes itself is let through: quitting, or the desktop session ending,
// closes every window first and would be cancelled by a refusal.
void SignInGate::closeEvent(QCloseEvent *event) {
  if (event->spontaneous())
    event->ignore();
  else
    event->accept();
}

void SignInGate::keyPressEvent(QKeyEvent *event) {
  // Escape would reject the dialog, which the gate refuses: take it here.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Runs the writes with evaluate() suspended, evaluates once, then emits a signal for each flag
// whose value differs from the copy taken at the start. Setting a flag to its current value
// therefore emits nothing, though it still evaluates. The writes must not call act() themselves:
// the inner call would clear acting_ and let the outer one's later writes be evaluated one by one.
void SignInGate::act(const std::function<void()> &writes) {
  const bool wasChoosing = choosingAccount_;
  const bool wasShowingJabberSetup = showingJabberSetup_;
  acting_ = true;
  writes();
  acting_ = false;
  // Before the signals, so listeners find the panel already matching the flags.
  evaluate();
  if (choosingAccount_ != wasChoosing)
    emit choosingAccountChanged();
  if (showingJabberSetup_ != wasShowingJabberSetup)
    emit showingJabberSetupChanged();
}

void SignInGate::evaluate() {
  if (acting_)
    return;
  const Panel shown = panel();
  // Visibility is set even while the sheet is closed or held back, so it opens on the right panel.
  welcome_->setVisible(shown == Panel::welcome);
  jabberSetup_->setVisible(shown == Panel::jabberSetup);
  telegramSignIn_->setVisible(shown == Panel::telegramSignIn);
  continue_->setEnabled(jabberStore_.isConfigured());
  if (shown == Panel::hidden) {
    if (isVisible())
      QDialog::done(QDialog::Accepted);
    return;
  }
  if (heldBack_)
    return;
  if (!isVisible())
    open();
  // Runs at each evaluation with a panel to show, not only after opening, so an input change
  // brings an open sheet forward again.
  raise();
}
