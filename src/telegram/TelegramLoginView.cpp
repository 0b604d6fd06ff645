#include "telegram/TelegramLoginView.h"

#include "core/ActivitySpinner.h"
#include "core/PlainLabel.h"
#include "core/SymbolIcon.h"
#include "core/SystemColors.h"
#include "telegram/TelegramSession.h"
#include "telegram/TelegramSignIn.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>
#include <iterator>

namespace {

using TelegramLoginViewKind = TelegramSessionStep::Kind;

// What fills the input slot of a step.
enum class TelegramLoginViewInput {
  none,
  progress,
  phoneNumber,
  verificationCode,
  password,
  reason
};

struct TelegramLoginViewRow {
  TelegramLoginViewKind kind;
  const char *symbol;
  const char *title;
  const char *instruction;
  TelegramLoginViewInput input;
};

constexpr auto telegramLoginViewPreparingTitle = "Preparing Telegram";
constexpr auto telegramLoginViewPreparingText = "Starting the secure TDLib connection…";

// One row per step, in the order of the steps.
constexpr TelegramLoginViewRow telegramLoginViewRows[] = {
    {TelegramLoginViewKind::idle, "paperplane.fill", telegramLoginViewPreparingTitle,
     telegramLoginViewPreparingText, TelegramLoginViewInput::none},
    {TelegramLoginViewKind::starting, "paperplane.fill", telegramLoginViewPreparingTitle,
     telegramLoginViewPreparingText, TelegramLoginViewInput::progress},
    {TelegramLoginViewKind::phoneNumber, "paperplane.fill", "Sign in to Telegram",
     "Enter the telephone number associated with your Telegram account, including its "
     "international country code.",
     TelegramLoginViewInput::phoneNumber},
    {TelegramLoginViewKind::verificationCode, "number.square.fill", "Enter your verification code",
     "Telegram sent a code to one of your existing Telegram sessions or by another supported "
     "method.",
     TelegramLoginViewInput::verificationCode},
    {TelegramLoginViewKind::password, "lock.fill", "Two-step verification",
     "Your account uses an additional password. Enter it to complete sign-in.",
     TelegramLoginViewInput::password},
    {TelegramLoginViewKind::ready, "paperplane.fill", telegramLoginViewPreparingTitle,
     telegramLoginViewPreparingText, TelegramLoginViewInput::none},
    {TelegramLoginViewKind::unavailable, "exclamationmark.triangle.fill", "Telegram is unavailable",
     "The app could not start its Telegram connection.", TelegramLoginViewInput::reason},
};

const TelegramLoginViewRow &telegramLoginViewRow(TelegramLoginViewKind kind) {
  const auto row = std::find_if(std::begin(telegramLoginViewRows), std::end(telegramLoginViewRows),
                                [kind](const TelegramLoginViewRow &r) { return r.kind == kind; });
  return row != std::end(telegramLoginViewRows) ? *row : telegramLoginViewRows[0];
}

// Sizes in logical pixels.
constexpr int telegramLoginViewPadding = 40;
constexpr int telegramLoginViewRowSpacing = 22;
constexpr int telegramLoginViewPairSpacing = 7;
constexpr int telegramLoginViewTextWidth = 430;
constexpr int telegramLoginViewNoteWidth = 410;
constexpr int telegramLoginViewInputWidth = 370;
constexpr int telegramLoginViewMinimumWidth = 560;
constexpr int telegramLoginViewMinimumHeight = 530;
constexpr qreal telegramLoginViewSymbolSize = 50;
constexpr int telegramLoginViewSpinnerSide = 32;
constexpr int telegramLoginViewButtonHeight = 34;
constexpr int telegramLoginViewButtonWidth = 120;

// Text styles as point offsets from the default font: a second-level title, the callout of the
// error text and the caption of the hint and the note.
constexpr qreal telegramLoginViewTitleDelta = 4;
constexpr qreal telegramLoginViewCalloutDelta = -1;
constexpr qreal telegramLoginViewCaptionDelta = -2;

const QColor telegramLoginViewLightBlue(0x5a, 0xb8, 0xf5);
const QColor telegramLoginViewDeepBlue(0x1c, 0x6c, 0xd9);

// How a label's text is coloured: the look's text or secondary colour, read when it is drawn (a
// colour taken as the card is made would stay that of the look then in force), or a fixed one.
enum class TelegramLoginViewInk { text, secondary, error };

// Every label here is plain text: the error, the reason and the hint come from TDLib.
QLabel *telegramLoginViewLabel(QWidget *parent, qreal sizeDelta, TelegramLoginViewInk ink,
                               Qt::Alignment alignment = Qt::AlignHCenter) {
  QLabel *label = PlainLabel::inPoints(sizeDelta, parent);
  label->setWordWrap(true);
  label->setAlignment(alignment);
  if (ink == TelegramLoginViewInk::secondary)
    PlainLabel::setSecondary(label);
  if (ink == TelegramLoginViewInk::error)
    PlainLabel::setTextColour(label, SystemColors::accountErrorRed);
  return label;
}

// The step's symbol at the large size, shaded from light to deep blue.
QPixmap telegramLoginViewSymbol(const QString &symbol, qreal ratio) {
  const qreal side = telegramLoginViewSymbolSize * 1.25;
  const int pixels = qCeil(side * ratio);
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  if (!SymbolIcon::paint(painter, QRectF(0, 0, side, side), symbol, telegramLoginViewSymbolSize,
                         QFont::Medium, Qt::black))
    return {};
  QLinearGradient gradient(0, 0, 0, side);
  gradient.setColorAt(0, telegramLoginViewLightBlue);
  gradient.setColorAt(1, telegramLoginViewDeepBlue);
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(QRectF(0, 0, side, side), gradient);
  painter.end();
  return QPixmap::fromImage(image);
}

QLineEdit *telegramLoginViewField(QWidget *parent, const char *placeholder, bool secret) {
  auto *field = new QLineEdit(parent);
  field->setPlaceholderText(QString::fromUtf8(placeholder));
  field->setAccessibleName(QString::fromUtf8(placeholder));
  if (secret)
    field->setEchoMode(QLineEdit::Password);
  return field;
}

} // namespace

TelegramLoginView::TelegramLoginView(TelegramSession &session, QWidget *parent)
    : QWidget(parent), session_(session) {
  setMinimumSize(telegramLoginViewMinimumWidth, telegramLoginViewMinimumHeight);

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(telegramLoginViewPadding, telegramLoginViewPadding,
                             telegramLoginViewPadding, telegramLoginViewPadding);
  column->setSpacing(telegramLoginViewRowSpacing);

  icon_ = new QLabel(this);
  icon_->setAlignment(Qt::AlignCenter);

  auto *heading = new QWidget(this);
  auto *headingLayout = new QVBoxLayout(heading);
  headingLayout->setContentsMargins(0, 0, 0, 0);
  headingLayout->setSpacing(telegramLoginViewPairSpacing);
  title_ = telegramLoginViewLabel(heading, telegramLoginViewTitleDelta, TelegramLoginViewInk::text);
  QFont titleFont = title_->font();
  titleFont.setBold(true);
  title_->setFont(titleFont);
  instruction_ = telegramLoginViewLabel(heading, 0, TelegramLoginViewInk::secondary);
  headingLayout->addWidget(title_);
  headingLayout->addWidget(instruction_);
  heading->setFixedWidth(telegramLoginViewTextWidth);

  inputSlot_ = new QWidget(this);
  inputSlot_->setFixedWidth(telegramLoginViewInputWidth);
  auto *slotLayout = new QVBoxLayout(inputSlot_);
  slotLayout->setContentsMargins(0, 0, 0, 0);
  slotLayout->setSpacing(telegramLoginViewPairSpacing);
  progress_ = new ActivitySpinner(telegramLoginViewSpinnerSide, inputSlot_);
  phoneNumber_ =
      telegramLoginViewField(inputSlot_, "Telephone number, including country code", false);
  verificationCode_ = telegramLoginViewField(inputSlot_, "Telegram verification code", true);
  password_ = telegramLoginViewField(inputSlot_, "Two-step verification password", true);
  hint_ = telegramLoginViewLabel(inputSlot_, telegramLoginViewCaptionDelta,
                                 TelegramLoginViewInk::secondary, Qt::AlignLeft);
  unavailable_ = telegramLoginViewLabel(inputSlot_, 0, TelegramLoginViewInk::error);
  slotLayout->addWidget(progress_, 0, Qt::AlignHCenter);
  const QList<QWidget *> inputs{phoneNumber_, verificationCode_, password_, hint_, unavailable_};
  for (QWidget *part : inputs)
    slotLayout->addWidget(part);

  error_ = telegramLoginViewLabel(this, telegramLoginViewCalloutDelta, TelegramLoginViewInk::error);
  error_->setFixedWidth(telegramLoginViewTextWidth);

  continue_ = new QPushButton(QString::fromLatin1(continueLabel), this);
  continue_->setMinimumSize(telegramLoginViewButtonWidth, telegramLoginViewButtonHeight);
  // The prominent style: the accent colour as the button's face.
  QPalette prominent = continue_->palette();
  prominent.setColor(QPalette::Button, prominent.color(QPalette::Highlight));
  prominent.setColor(QPalette::ButtonText, prominent.color(QPalette::HighlightedText));
  continue_->setPalette(prominent);
  // Offered only when the database on disk cannot be opened; the session keeps the old one.
  signInAgain_ = new QPushButton(QString::fromLatin1(signInAgainLabel), this);
  signInAgain_->setMinimumSize(telegramLoginViewButtonWidth, telegramLoginViewButtonHeight);
  signInAgain_->setAccessibleName(QString::fromLatin1(signInAgainLabel));

  note_ =
      telegramLoginViewLabel(this, telegramLoginViewCaptionDelta, TelegramLoginViewInk::secondary);
  note_->setText(QString::fromUtf8(note));
  note_->setFixedWidth(telegramLoginViewNoteWidth);

  // The card is never narrower than its texts' widths, so a text "at most" so wide is given
  // that width and centres its lines in it: a label's own wrapping would pick a narrower one.
  // Each part sits centred in a row of its own, which asks a wrapped text for its height at
  // the text's width rather than at the column's.
  column->addStretch();
  const QList<QWidget *> parts{icon_, heading, inputSlot_, error_, continue_, signInAgain_, note_};
  for (QWidget *part : parts) {
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(part);
    row->addStretch();
    column->addLayout(row);
  }
  column->addStretch();

  for (QLineEdit *field : {phoneNumber_, verificationCode_, password_}) {
    connect(field, &QLineEdit::textChanged, this, &TelegramLoginView::updateContinueButton);
    // Return submits without the button's test: the session's answer decides.
    connect(field, &QLineEdit::returnPressed, this, &TelegramLoginView::submit);
  }
  connect(continue_, &QPushButton::clicked, this, &TelegramLoginView::submit);
  connect(signInAgain_, &QPushButton::clicked, &session_,
          [this] { session_.signIn().signInAgain(); });
  connect(&session_, &TelegramSession::stepChanged, this, &TelegramLoginView::showStep);
  connect(&session_, &TelegramSession::errorMessageChanged, this,
          &TelegramLoginView::showErrorMessage);

  showStep();
  showErrorMessage();
}

void TelegramLoginView::showStep() {
  const TelegramSessionStep step = session_.step();
  const TelegramSessionStep::Kind kind = step.kind();
  // A code or password that was accepted (or made obsolete) is forgotten as the step moves on;
  // a refused one stays, because the step does not change then.
  if (shownKind_ == TelegramSessionStep::Kind::verificationCode && kind != shownKind_)
    verificationCode_->setText(QString());
  if (shownKind_ == TelegramSessionStep::Kind::password && kind != shownKind_)
    password_->setText(QString());
  shownKind_ = kind;

  const TelegramLoginViewRow &row = telegramLoginViewRow(kind);
  symbol_ = QString::fromLatin1(row.symbol);
  icon_->setPixmap(telegramLoginViewSymbol(symbol_, devicePixelRatioF()));
  title_->setText(QString::fromUtf8(row.title));
  instruction_->setText(QString::fromUtf8(row.instruction));

  const TelegramLoginViewInput input = row.input;
  inputSlot_->setVisible(input != TelegramLoginViewInput::none);
  progress_->setVisible(input == TelegramLoginViewInput::progress);
  phoneNumber_->setVisible(input == TelegramLoginViewInput::phoneNumber);
  verificationCode_->setVisible(input == TelegramLoginViewInput::verificationCode);
  password_->setVisible(input == TelegramLoginViewInput::password);
  hint_->setText(QString::fromLatin1(hintPrefix) + step.hint());
  hint_->setVisible(input == TelegramLoginViewInput::password && !step.hint().isEmpty());
  unavailable_->setText(step.reason());
  unavailable_->setVisible(input == TelegramLoginViewInput::reason);
  continue_->setVisible(currentField() != nullptr);
  signInAgain_->setVisible(step.offersSignInAgain());
  updateContinueButton();
}

void TelegramLoginView::showErrorMessage() {
  const std::optional<QString> &message = session_.errorMessage();
  error_->setText(message.value_or(QString()));
  error_->setVisible(message.has_value());
}

void TelegramLoginView::updateContinueButton() {
  const QLineEdit *field = currentField();
  continue_->setEnabled(field && !field->text().trimmed().isEmpty());
}

QLineEdit *TelegramLoginView::currentField() const {
  switch (session_.step().kind()) {
  case TelegramSessionStep::Kind::phoneNumber:
    return phoneNumber_;
  case TelegramSessionStep::Kind::verificationCode:
    return verificationCode_;
  case TelegramSessionStep::Kind::password:
    return password_;
  default:
    return nullptr;
  }
}

void TelegramLoginView::submit() {
  switch (session_.step().kind()) {
  case TelegramSessionStep::Kind::phoneNumber:
    session_.signIn().submitPhoneNumber(phoneNumber_->text());
    break;
  case TelegramSessionStep::Kind::verificationCode:
    session_.signIn().submitVerificationCode(verificationCode_->text());
    break;
  case TelegramSessionStep::Kind::password:
    session_.signIn().submitPassword(password_->text());
    break;
  default:
    break;
  }
}

void TelegramLoginView::forgetSecrets() {
  // setText, unlike clear(), also empties the undo history, so Undo cannot bring a secret back.
  verificationCode_->setText(QString());
  password_->setText(QString());
}

void TelegramLoginView::hideEvent(QHideEvent *event) {
  // Minimising the window hides the card only for the moment (a spontaneous event); closing
  // or hiding it ends its use.
  if (!event->spontaneous())
    forgetSecrets();
  QWidget::hideEvent(event);
}
