/*
 * Lays out a fixed-size dialog for the Telegram API ID and hash, and passes what was typed to the
 * credential store. Save leads to saveCredentials(), where the store may refuse at once through
 * its return value or report the outcome through a callback that ends in saved(). Errors appear in
 * a label above the buttons and leave the dialog open for another try. Success and cancelling both
 * end in finish(), which either calls the owner's completion or closes the dialog itself. The
 * store's saving state also feeds updateSaveButton(), so Save is disabled while a save runs.
 */
#include "telegram/CredentialSetupView.h"

#include "core/PlainLabel.h"
#include "core/SymbolIcon.h"
#include "core/SystemColors.h"
#include "telegram/CredentialStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Widths in here depend on each other: 520 less 36 of padding on both sides leaves 448, so the
// explanation (420) and the fields (390) must stay below that or they would widen the window.
constexpr int credentialSetupWidth = 520;
constexpr int credentialSetupPadding = 36;
constexpr int credentialSetupSpacing = 22;
constexpr int credentialSetupHeaderSpacing = 7;
constexpr int credentialSetupExplanationWidth = 420;
constexpr int credentialSetupFieldsWidth = 390;
constexpr int credentialSetupFieldsSpacing = 14;
constexpr int credentialSetupCaptionSpacing = 6;
constexpr int credentialSetupIconSide = 44;
constexpr qreal credentialSetupTitleScale = 1.3;
constexpr qreal credentialSetupCaptionDelta = -2;
constexpr qreal credentialSetupCalloutDelta = -1;

// Never goes below 6 points: a 10 point base with a delta of -2 gives 8, a 7 point base gives 6. A
// font sized in pixels reports -1 for its point size and so ends up at 6 too.
QFont credentialSetupFont(const QFont &base, qreal pointDelta, bool bold) {
  QFont font = base;
  font.setPointSizeF(qMax(6.0, font.pointSizeF() + pointDelta));
  font.setBold(bold);
  return font;
}

QLabel *credentialSetupLabel(const QString &text, const QFont &font, const QColor &colour) {
  QLabel *label = PlainLabel::make(text);
  label->setFont(font);
  PlainLabel::setTextColour(label, colour);
  return label;
}

// A wrapped label of a fixed width, as tall as its text: layouts of a fixed-size window size
// word-wrapped labels by a guessed width and would cut lines off.
void credentialSetupWrap(QLabel *label, int width) {
  // Wrapping, and the label's font and text, must be set before the height is measured. The height
  // is then fixed, so this has to run again whenever the text changes.
  label->setWordWrap(true);
  label->setFixedWidth(width);
  label->setFixedHeight(label->heightForWidth(width));
}

// The symbol's shape filled with a light-to-standard blue gradient, top to bottom.
QPixmap credentialSetupGradientSymbol(const QString &symbol, int side, qreal ratio) {
  // Rounded up so that a fractional scale doesn't cut the edge: 44 at a ratio of 1.1 is 48.4 and
  // gives 49 pixels.
  const int pixels = qCeil(side * ratio);
  QPixmap pixmap(pixels, pixels);
  // Set before the painter starts, so that the drawing below can use logical coordinates from 0 to
  // side on a screen of any scale.
  pixmap.setDevicePixelRatio(ratio);
  // A new QPixmap has undefined contents, and the masking below relies on everything outside the
  // symbol being transparent.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  // The white is only a mask. SourceIn below replaces it with the gradient and keeps the symbol's
  // alpha, smooth edges included.
  SymbolIcon::paint(painter, QRectF(0, 0, side, side), symbol, side, QFont::Medium, Qt::white);
  QLinearGradient gradient(0, 0, 0, side);
  gradient.setColorAt(0, SystemColors::blue.lighter(130));
  gradient.setColorAt(1, SystemColors::blue);
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(QRectF(0, 0, side, side), gradient);
  return pixmap;
}

// The group takes ownership of the field through its layout; the caller's pointer stays usable for
// as long as the dialog lives.
QWidget *credentialSetupField(const QString &caption, QLineEdit *field, const QFont &captionFont,
                              const QColor &secondary) {
  auto *group = new QWidget;
  auto *layout = new QVBoxLayout(group);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(credentialSetupCaptionSpacing);
  layout->addWidget(credentialSetupLabel(caption, captionFont, secondary), 0, Qt::AlignLeft);
  layout->addWidget(field);
  return group;
}

} // namespace

CredentialSetupView::CredentialSetupView(CredentialStore &store, std::function<void()> onFinish,
                                         QWidget *parent)
    : QDialog(parent), store_(store), onFinish_(std::move(onFinish)) {
  setWindowTitle(QStringLiteral("Telegram Application Setup"));
  // With a parent only that window is blocked. Without one there is no window to attach to, so the
  // whole application is.
  setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  const QColor secondary = palette().color(QPalette::PlaceholderText);
  const QFont captionFont = credentialSetupFont(font(), credentialSetupCaptionDelta, true);

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(credentialSetupPadding, credentialSetupPadding, credentialSetupPadding,
                             credentialSetupPadding);
  column->setSpacing(credentialSetupSpacing);
  // The window is as tall as its rows and exactly as wide as the design says.
  column->setSizeConstraint(QLayout::SetFixedSize);
  // The strut holds the inner width at 448. Without it the fixed size would shrink to the widest
  // row.
  column->addStrut(credentialSetupWidth - 2 * credentialSetupPadding);

  auto *icon = new QLabel;
  icon->setPixmap(credentialSetupGradientSymbol(QStringLiteral("lock.shield.fill"),
                                                credentialSetupIconSide, devicePixelRatioF()));
  column->addWidget(icon, 0, Qt::AlignHCenter);

  auto *header = new QVBoxLayout;
  header->setSpacing(credentialSetupHeaderSpacing);
  QFont titleFont = font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * credentialSetupTitleScale);
  titleFont.setBold(true);
  header->addWidget(credentialSetupLabel(QStringLiteral("Telegram Application Setup"), titleFont,
                                         palette().color(QPalette::WindowText)),
                    0, Qt::AlignHCenter);
  QLabel *explanation = credentialSetupLabel(
      QStringLiteral("Enter the application credentials shown on my.telegram.org. They will be "
                     "stored only in this computer\u2019s keyring."),
      font(), secondary);
  explanation->setAlignment(Qt::AlignHCenter);
  credentialSetupWrap(explanation, credentialSetupExplanationWidth);
  header->addWidget(explanation, 0, Qt::AlignHCenter);
  column->addLayout(header);

  apiIDField_ = new QLineEdit;
  apiIDField_->setObjectName(QStringLiteral("apiIDField"));
  apiIDField_->setPlaceholderText(QStringLiteral("Numbers only"));
  apiHashField_ = new QLineEdit;
  apiHashField_->setObjectName(QStringLiteral("apiHashField"));
  apiHashField_->setPlaceholderText(QStringLiteral("Private API hash"));
  apiHashField_->setEchoMode(QLineEdit::Password);
  auto *fields = new QWidget;
  fields->setFixedWidth(credentialSetupFieldsWidth);
  auto *fieldsLayout = new QVBoxLayout(fields);
  fieldsLayout->setContentsMargins(0, 0, 0, 0);
  fieldsLayout->setSpacing(credentialSetupFieldsSpacing);
  fieldsLayout->addWidget(
      credentialSetupField(QStringLiteral("API ID"), apiIDField_, captionFont, secondary));
  fieldsLayout->addWidget(
      credentialSetupField(QStringLiteral("API hash"), apiHashField_, captionFont, secondary));
  column->addWidget(fields, 0, Qt::AlignHCenter);

  // The store's sentence, shown as the characters it is.
  errorLabel_ = credentialSetupLabel(
      QString(), credentialSetupFont(font(), credentialSetupCalloutDelta, false),
      SystemColors::red);
  errorLabel_->setObjectName(QStringLiteral("errorLabel"));
  // Hidden, the label takes no room. Because of the size constraint the window grows when an error
  // is shown and shrinks when it goes.
  errorLabel_->hide();
  column->addWidget(errorLabel_, 0, Qt::AlignHCenter);

  // The default button: Return in either field presses it while it is enabled.
  saveButton_ = new QPushButton(QStringLiteral("Save Securely"));
  saveButton_->setObjectName(QStringLiteral("saveButton"));
  saveButton_->setDefault(true);
  // Multiplies before dividing, as 4 / 3 alone is 1 in integers: a height of 30 becomes 40.
  saveButton_->setMinimumHeight(saveButton_->sizeHint().height() * 4 / 3);
  column->addWidget(saveButton_, 0, Qt::AlignHCenter);

  cancelButton_ = new QPushButton(QStringLiteral("Cancel"));
  cancelButton_->setObjectName(QStringLiteral("cancelButton"));
  // Buttons in a dialog are auto-default, so a focused Cancel would take over as the default
  // button. Turning that off leaves Save as the default.
  cancelButton_->setAutoDefault(false);
  column->addWidget(cancelButton_, 0, Qt::AlignHCenter);

  auto *footnote = new QHBoxLayout;
  footnote->setSpacing(credentialSetupCaptionSpacing);
  const int keySide = QFontMetrics(captionFont).height();
  auto *key = new QLabel;
  key->setPixmap(
      SymbolIcon::icon(QStringLiteral("key.fill"), keySide, secondary).pixmap(keySide, keySide));
  footnote->addWidget(key);
  footnote->addWidget(credentialSetupLabel(
      QStringLiteral("Never share your API hash or Telegram login codes."),
      credentialSetupFont(font(), credentialSetupCaptionDelta, false), secondary));
  column->addLayout(footnote);
  // addLayout() takes no alignment, and setAlignment() only finds a layout that has already been
  // added, so this follows it.
  column->setAlignment(footnote, Qt::AlignHCenter);

  connect(apiIDField_, &QLineEdit::textChanged, this, &CredentialSetupView::updateSaveButton);
  connect(apiHashField_, &QLineEdit::textChanged, this, &CredentialSetupView::updateSaveButton);
  connect(saveButton_, &QPushButton::clicked, this, &CredentialSetupView::saveCredentials);
  connect(&store_, &CredentialStore::isSavingChanged, this, &CredentialSetupView::updateSaveButton);
  connect(cancelButton_, &QPushButton::clicked, this, &CredentialSetupView::reject);
  // Both fields start empty, so this disables Save before the first keystroke.
  updateSaveButton();
  apiIDField_->setFocus();
}

// QDialog also calls reject() for Escape and for closing the window, so those take the same path
// as the Cancel button. Nothing here tells the store to stop a save that is already running.
void CredentialSetupView::reject() {
  finish(false);
}

void CredentialSetupView::saveCredentials() {
  const std::optional<CredentialError> refused =
      store_.save(apiIDField_->text(), apiHashField_->text(),
                  [sheet = QPointer(this)](const std::optional<CredentialError> &error) {
                    // The sheet may be cancelled and deleted while the save is still running; the
                    // QPointer is then null and the result is dropped.
                    if (sheet)
                      sheet->saved(error ? std::optional(error->text()) : std::nullopt);
                  });
  // Runs for an accepted save as well, which clears the message left by an earlier attempt.
  setErrorMessage(refused ? std::optional(refused->text()) : std::nullopt);
}

// On an error the fields keep their text, so the user can correct it and save again.
void CredentialSetupView::saved(const std::optional<QString> &error) {
  if (error) {
    setErrorMessage(error);
    return;
  }
  finish(true);
}

// Blanks count as typed: the store trims them and says what is wrong.
void CredentialSetupView::updateSaveButton() {
  // Testing isSaving() keeps a second save from being started with the button while the first is
  // pending.
  keyboardHold_.setEnabled(saveButton_, !apiIDField_->text().isEmpty() &&
                                            !apiHashField_->text().isEmpty() && !store_.isSaving());
}

// With a completion the dialog neither closes nor passes on whether it saved; closing is up to
// whoever supplied the callback. Without one, done() is called directly, because going through
// reject() would lead back here.
void CredentialSetupView::finish(bool saved) {
  if (onFinish_) {
    onFinish_();
    return;
  }
  done(saved ? Accepted : Rejected);
}

void CredentialSetupView::setErrorMessage(const std::optional<QString> &message) {
  errorLabel_->setText(message.value_or(QString()));
  // Measured again for the new text, since the label's height is fixed and a longer message would
  // be cut off. This comes before the label is shown, so it appears at its final height.
  credentialSetupWrap(errorLabel_, credentialSetupFieldsWidth);
  errorLabel_->setVisible(message.has_value());
}
