/*
 * Builds one widget per sign-in state, stacks them in a single column and shows at most one at a
 * time. The constructor creates them all up front. After that refresh() reads the preference, the
 * credential store and the session's step, picks the content and updates visibility, captions and
 * the error line. Signals from those three sources lead to refresh(), while typing in a field
 * leads only to refreshButtons(). Submissions go the other way: a field or button calls a submit
 * method, which checks content_ and passes the text to the session. The next content appears once
 * the session signals a new step.
 */
#include "preferences/TelegramSignInCard.h"

#include "core/PlainLabel.h"
#include "core/SymbolIcon.h"
#include "core/SystemColors.h"
#include "platform/Preferences.h"
#include "preferences/AccountPaneText.h"
#include "telegram/CredentialSetupView.h"
#include "telegram/CredentialStore.h"
#include "telegram/TelegramSession.h"
#include "telegram/TelegramSignIn.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using SignInKind = TelegramSessionStep::Kind;
using SignInContent = TelegramSignInCard::Content;

constexpr auto signInEnableText = "Add Telegram alongside your other accounts.";
constexpr auto signInNotConfiguredText = "Telegram is not configured in this copy of Quorvex. You "
                                         "can still use the other chat services.";
constexpr auto signInNotConfiguredDetail =
    "Install a configured Quorvex release from the distributor. Your saved Telegram session and "
    "chat database will be retained; you do not need an API key.";
// Holds a non-ASCII character, so it has to be read with fromUtf8; fromLatin1 would turn the
// ellipsis into three wrong characters. The same goes for signInPhonePrompt, while the plain ASCII
// texts can use fromLatin1.
constexpr auto signInPreparingText = "Preparing Telegram\u2026";
constexpr auto signInPhoneCaption =
    "Enter your telephone number, including its international country code.";
constexpr auto signInCodeCaption = "Enter the code Telegram sent to your existing Telegram app.";
constexpr auto signInPasswordCaption = "Enter your Telegram two-step verification password.";
// The hint is appended directly, so the trailing space is part of the text: a hint of "cat" gives
// "Password hint: cat".
constexpr auto signInHintPrefix = "Password hint: ";
constexpr auto signInPhonePrompt = "+44\u2026";
constexpr int signInSpacing = 12;
constexpr int signInPadding = 8;
constexpr int signInRowSpacing = 10;
constexpr int signInSymbolSide = 16;
constexpr int signInProgressWidth = 60;

// The content of each step once Telegram is on and configured.
constexpr std::pair<SignInKind, SignInContent> signInStepContents[] = {
    {SignInKind::idle, SignInContent::preparing},
    {SignInKind::starting, SignInContent::preparing},
    {SignInKind::phoneNumber, SignInContent::phoneNumber},
    {SignInKind::verificationCode, SignInContent::verificationCode},
    {SignInKind::password, SignInContent::password},
    {SignInKind::unavailable, SignInContent::unavailable},
    {SignInKind::ready, SignInContent::nothing},
};

// The session's sign-in operations, kept together: they move with the session's sign-in
// object.
void signInSendPhoneNumber(TelegramSession &session, const QString &number) {
  // signIn() is asked for at each submission, so the card holds no reference to the sign-in object
  // between calls.
  session.signIn().submitPhoneNumber(number);
}
void signInSendCode(TelegramSession &session, const QString &code) {
  session.signIn().submitVerificationCode(code);
}
void signInSendPassword(TelegramSession &session, const QString &password) {
  session.signIn().submitPassword(password);
}

// A symbol before a sentence, both in one colour.
QWidget *signInSymbolLine(const QString &objectName, const QString &symbol, QLabel *text,
                          const QColor &colour, QWidget *parent) {
  // Takes over the label it is given: the caller creates the text and may keep a pointer to it,
  // but the returned line becomes its parent and deletes it.
  auto *line = new QWidget(parent);
  line->setObjectName(objectName);
  auto *row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  auto *icon = new QLabel(line);
  icon->setPixmap(SymbolIcon::icon(symbol, signInSymbolSide, colour)
                      .pixmap(signInSymbolSide, signInSymbolSide));
  text->setParent(line);
  PlainLabel::setTextColour(text, colour);
  // Top alignment keeps the symbol beside the first line when the sentence wraps. The text takes
  // all the stretch, so spare width goes to it and not to the symbol.
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addWidget(text, 1);
  return line;
}

// The box comes with an empty vertical layout, which callers reach through box->layout(). It has
// no margins because the card's own column already supplies the padding.
QWidget *signInContentBox(const QString &objectName, QWidget *parent) {
  auto *box = new QWidget(parent);
  box->setObjectName(objectName);
  auto *column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(signInSpacing);
  return box;
}

} // namespace

// The order in here matters. The build methods fill in the member pointers that the lines below
// them use, and refresh() comes last because it writes to the captions, the buttons and the error
// line.
TelegramSignInCard::TelegramSignInCard(TelegramSession &session, CredentialStore &credentials,
                                       Preferences &preferences, QWidget *parent)
    : QWidget(parent), session_(session), credentials_(credentials), preferences_(preferences) {
  setObjectName(QStringLiteral("telegramSignInCard"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(signInPadding, signInPadding, signInPadding, signInPadding);
  column->setSpacing(signInSpacing);
  // In the order of Content.
  contents_ = {
      buildEnableCard(),
      buildNotConfigured(),
      buildPreparing(),
      buildStep(QStringLiteral("telegramPhoneStep"), phoneCaption_, phoneNumber_, sendCode_,
                QStringLiteral("Telephone number"), QStringLiteral("Send Verification Code")),
      buildStep(QStringLiteral("telegramCodeStep"), codeCaption_, verificationCode_, continue_,
                QStringLiteral("Verification code"), QStringLiteral("Continue")),
      buildStep(QStringLiteral("telegramPasswordStep"), passwordCaption_, twoStepPassword_, signIn_,
                QStringLiteral("Two-step verification password"), QStringLiteral("Sign In")),
      buildUnavailable()};
  // All contents share the column. A hidden widget takes no room in a box layout, so the one shown
  // sits at the top without gaps for the others.
  for (QWidget *content : std::as_const(contents_))
    column->addWidget(content);
  // These captions stay fixed, so they are set once. The password caption is missing here because
  // it depends on the step's hint and is written by refresh().
  phoneCaption_->setText(QString::fromLatin1(signInPhoneCaption));
  phoneNumber_->setPlaceholderText(QString::fromUtf8(signInPhonePrompt));
  codeCaption_->setText(QString::fromLatin1(signInCodeCaption));
  twoStepPassword_->setEchoMode(QLineEdit::Password);

  // The session's error text, under whichever content is shown.
  error_ = AccountPaneText::label(QStringLiteral("telegramErrorLine"), {},
                                  AccountPaneText::captionDelta, this);
  PlainLabel::setTextColour(error_, SystemColors::red);
  column->addWidget(error_);

  // Return and the button share one slot per step. Return does not pass through the button's
  // enabled state, so each slot repeats the checks for itself.
  connect(phoneNumber_, &QLineEdit::returnPressed, this, &TelegramSignInCard::submitPhoneNumber);
  connect(sendCode_, &QPushButton::clicked, this, &TelegramSignInCard::submitPhoneNumber);
  connect(verificationCode_, &QLineEdit::returnPressed, this, &TelegramSignInCard::submitCode);
  connect(continue_, &QPushButton::clicked, this, &TelegramSignInCard::submitCode);
  connect(twoStepPassword_, &QLineEdit::returnPressed, this, &TelegramSignInCard::submitPassword);
  connect(signIn_, &QPushButton::clicked, this, &TelegramSignInCard::submitPassword);
  for (QLineEdit *field : {phoneNumber_, verificationCode_, twoStepPassword_})
    connect(field, &QLineEdit::textChanged, this, &TelegramSignInCard::refreshButtons);

  connect(&session_, &TelegramSession::stepChanged, this, &TelegramSignInCard::refresh);
  connect(&session_, &TelegramSession::errorMessageChanged, this, &TelegramSignInCard::refresh);
  for (const auto signal :
       {&CredentialStore::requiresSetupChanged, &CredentialStore::isLoadingChanged})
    connect(&credentials_, signal, this, &TelegramSignInCard::refresh);
  // The signal carries the key that changed; keys other than the Telegram switch have no effect on
  // this card.
  connect(&preferences_, &Preferences::changed, this, [this](const QString &key) {
    if (key == QLatin1String(PreferenceKeys::telegramEnabled))
      refresh();
  });
  // Sets the first state by hand, since the signals connected above only report later changes.
  refresh();
}

// The button's handler leaves the card as it is. The card moves on when Preferences::changed
// reports the key and the constructor's connection calls refresh().
QWidget *TelegramSignInCard::buildEnableCard() {
  QWidget *box = signInContentBox(QStringLiteral("telegramEnableCard"), this);
  box->layout()->addWidget(AccountPaneText::label(QStringLiteral("telegramEnableText"),
                                                  QString::fromLatin1(signInEnableText), 0, box));
  QPushButton *enable = AccountPaneText::prominentButton(QStringLiteral("telegramEnableButton"),
                                                         QStringLiteral("Enable Telegram"), box);
  box->layout()->addWidget(enable);
  box->layout()->setAlignment(enable, Qt::AlignLeft);
  // Only the preference: the window starts the session once Telegram is on and configured.
  connect(enable, &QPushButton::clicked, this,
          [this] { preferences_.setBool(QLatin1String(PreferenceKeys::telegramEnabled), true); });
  return box;
}

QWidget *TelegramSignInCard::buildNotConfigured() {
  QWidget *box = signInContentBox(QStringLiteral("telegramNotConfigured"), this);
  QLabel *notice = AccountPaneText::label(QStringLiteral("telegramNotConfiguredText"),
                                          QString::fromLatin1(signInNotConfiguredText), 0, box);
  box->layout()->addWidget(signInSymbolLine(QStringLiteral("telegramNotConfiguredLine"),
                                            QStringLiteral("exclamationmark.triangle"), notice,
                                            SystemColors::orange, box));
  QLabel *detail = AccountPaneText::label(QStringLiteral("telegramNotConfiguredDetail"),
                                          QString::fromLatin1(signInNotConfiguredDetail),
                                          AccountPaneText::captionDelta, box);
  PlainLabel::setSecondary(detail);
  box->layout()->addWidget(detail);
  developerSetup_ = AccountPaneText::button(QStringLiteral("telegramDeveloperSetupButton"),
                                            QStringLiteral("Developer Configuration\u2026"), box);
  box->layout()->addWidget(developerSetup_);
  box->layout()->setAlignment(developerSetup_, Qt::AlignLeft);
  // Decided once, when the card is built; refresh() shows or hides the whole box but never this
  // button on its own.
  developerSetup_->setVisible(credentials_.allowsDeveloperSetup());
  connect(developerSetup_, &QPushButton::clicked, this, &TelegramSignInCard::showSetupSheet);
  return box;
}

QWidget *TelegramSignInCard::buildPreparing() {
  auto *line = new QWidget(this);
  line->setObjectName(QStringLiteral("telegramPreparing"));
  auto *row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(signInRowSpacing);
  auto *progress = new QProgressBar(line);
  progress->setObjectName(QStringLiteral("telegramPreparingProgress"));
  // An equal minimum and maximum puts QProgressBar in its busy state, as there is no measurable
  // progress to show.
  progress->setRange(0, 0);
  progress->setTextVisible(false);
  progress->setFixedWidth(signInProgressWidth);
  row->addWidget(progress);
  row->addWidget(AccountPaneText::label(QStringLiteral("telegramPreparingText"),
                                        QString::fromUtf8(signInPreparingText), 0, line),
                 1);
  return line;
}

// Caption, field and button are references to the member pointers, so calling this is what sets
// phoneNumber_, sendCode_ and the rest. Object names derive from the box's name:
// "telegramPhoneStep" gives "telegramPhoneStepField" and "telegramPhoneStepButton".
QWidget *TelegramSignInCard::buildStep(const QString &objectName, QLabel *&caption,
                                       QLineEdit *&field, QPushButton *&button,
                                       const QString &fieldTitle, const QString &buttonText) {
  QWidget *box = signInContentBox(objectName, this);
  caption = AccountPaneText::label(objectName + QStringLiteral("Caption"), {},
                                   AccountPaneText::captionDelta, box);
  PlainLabel::setSecondary(caption);
  field = AccountPaneText::field(objectName + QStringLiteral("Field"), fieldTitle, box);
  // The field's title is its prompt until a step gives one of its own.
  field->setPlaceholderText(fieldTitle);
  button = AccountPaneText::prominentButton(objectName + QStringLiteral("Button"), buttonText, box);
  box->layout()->addWidget(caption);
  box->layout()->addWidget(field);
  box->layout()->addWidget(button);
  box->layout()->setAlignment(button, Qt::AlignLeft);
  return box;
}

QWidget *TelegramSignInCard::buildUnavailable() {
  // Created without a parent because signInSymbolLine() adopts it. It stays empty until refresh()
  // writes the step's reason.
  unavailableText_ = AccountPaneText::label(QStringLiteral("telegramUnavailableText"));
  return signInSymbolLine(QStringLiteral("telegramUnavailable"),
                          QStringLiteral("exclamationmark.triangle.fill"), unavailableText_,
                          SystemColors::red, this);
}

// Works out the whole card again from current state, so it can run after any signal and in any
// order. The first matching rule wins: switched off, then loading, then missing credentials, then
// the session's step. Loading must be tested before requiresSetup(), or the notice about missing
// credentials could appear before the keyring has answered.
void TelegramSignInCard::refresh() {
  const TelegramSessionStep step = session_.step();
  if (!preferences_.boolValue(QLatin1String(PreferenceKeys::telegramEnabled), false)) {
    content_ = Content::enableCard;
  } else if (credentials_.isLoading()) {
    // Until the keyring has answered nothing is known to be missing.
    content_ = Content::nothing;
  } else if (credentials_.requiresSetup()) {
    content_ = Content::notConfigured;
  } else {
    // Stays in force if the step's kind has no entry in the table, which leaves the card without
    // content.
    content_ = Content::nothing;
    for (const auto &[kind, content] : signInStepContents)
      if (kind == step.kind())
        content_ = content;
  }
  // Content values serve as indexes into contents_, so the enum and the list must keep the same
  // order. For example, phoneNumber is 3 and shows the fourth widget. Content::nothing is 7, one
  // past the last of the seven widgets, so it matches no index and hides them all.
  for (qsizetype index = 0; index < contents_.size(); ++index)
    contents_[index]->setVisible(index == static_cast<qsizetype>(content_));

  // Hint and reason are copied whatever the step is; their labels sit in contents that are hidden
  // when they don't apply.
  const QString hint = step.hint();
  passwordCaption_->setText(hint.isEmpty() ? QString::fromLatin1(signInPasswordCaption)
                                           : QString::fromLatin1(signInHintPrefix) + hint);
  unavailableText_->setText(step.reason());

  const std::optional<QString> &message = session_.errorMessage();
  // An empty message counts as no error, the same as an absent one.
  const bool showsError = message && !message->isEmpty();
  AccountPaneText::showText(error_, showsError ? message : std::nullopt);
  refreshButtons();
}

// Mirrors the checks in the submit methods. Two spaces leave Send Verification Code and Continue
// disabled but enable Sign In, because spaces can be a real part of a password.
void TelegramSignInCard::refreshButtons() {
  sendCode_->setEnabled(!phoneNumber_->text().trimmed().isEmpty());
  continue_->setEnabled(!verificationCode_->text().trimmed().isEmpty());
  signIn_->setEnabled(!twoStepPassword_->text().isEmpty());
}

// Each submission runs only in its own step: a field of a step no longer shown sends nothing.
void TelegramSignInCard::submitPhoneNumber() {
  // Trimmed before the test, so a field holding only spaces is refused as empty.
  const QString number = phoneNumber_->text().trimmed();
  if (content_ != Content::phoneNumber || number.isEmpty())
    return;
  signInSendPhoneNumber(session_, number);
}

void TelegramSignInCard::submitCode() {
  const QString code = verificationCode_->text().trimmed();
  if (content_ != Content::verificationCode || code.isEmpty())
    return;
  signInSendCode(session_, code);
}

void TelegramSignInCard::submitPassword() {
  // Not trimmed, since removing a leading or trailing space would change the password.
  const QString password = twoStepPassword_->text();
  if (content_ != Content::password || password.isEmpty())
    return;
  signInSendPassword(session_, password);
  // setText (not clear) also drops the undo history: Undo cannot bring the password back.
  twoStepPassword_->setText(QString());
}

void TelegramSignInCard::showSetupSheet() {
  // One sheet at a time. The QPointer becomes null when the sheet is deleted, which lets the
  // button open a new one.
  if (setupSheet_)
    return;
  // Without a completion the sheet closes itself when saved or cancelled.
  auto *sheet = new CredentialSetupView(credentials_, {}, this);
  // Without this a closed sheet would live on as a child of the card, setupSheet_ would stay set
  // and no further sheet could open.
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  setupSheet_ = sheet;
  // open() returns at once, so the card goes on following the session while the sheet is up.
  sheet->open();
}
