#include "jabber/JabberAddContactView.h"

#include "core/RoundedPlate.h"
#include "core/SymbolIcon.h"
#include "jabber/JabberContactViewSupport.h"
#include "jabber/JabberSession.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using namespace JabberContactViewSupport;

constexpr int addContactWidth = 440;
constexpr int addContactPadding = 28;
constexpr int addContactSpacing = 26;
constexpr int addContactTitleSize = 19;
constexpr int addContactCloseSide = 44;
constexpr int addContactCloseSymbolSide = 16;
constexpr int addContactFieldHeight = 54;
constexpr int addContactFieldTextSize = 18;
constexpr int addContactFieldInset = 20;
constexpr qreal addContactGroupRadius = 28;
constexpr int addContactButtonHeight = 54;
constexpr int addContactButtonTextSize = 18;
constexpr int addContactCalloutSize = 12;
constexpr qreal addContactDarkFill = 0.18;
const QColor addContactLightBackground = QColor::fromRgbF(0.94f, 0.94f, 0.96f);

QColor addContactFill(const QWidget *widget) {
  return darkAppearance(widget)
             ? QColor::fromRgbF(addContactDarkFill, addContactDarkFill, addContactDarkFill)
             : QColor(Qt::white);
}

// The close button: the cross on a circle of the plate's colour.
class AddContactCloseButton : public QToolButton {
public:
  using QToolButton::QToolButton;

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(addContactFill(window()));
    painter.drawEllipse(QRectF(rect()));
    const QColor ink =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    const qreal side = addContactCloseSymbolSide;
    const QRectF symbol(QPointF((width() - side) / 2, (height() - side) / 2), QSizeF(side, side));
    if (!SymbolIcon::paint(painter, symbol, QStringLiteral("xmark"), side, QFont::Medium, ink)) {
      painter.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
      const qreal inset = side / 4;
      painter.drawLine(symbol.topLeft() + QPointF(inset, inset),
                       symbol.bottomRight() - QPointF(inset, inset));
      painter.drawLine(symbol.topRight() + QPointF(-inset, inset),
                       symbol.bottomLeft() + QPointF(inset, -inset));
    }
  }
};

QLineEdit *addContactField(const QString &objectName, const QString &title,
                           const QString &placeholder) {
  auto *field = new QLineEdit;
  field->setObjectName(objectName);
  field->setAccessibleName(title);
  field->setPlaceholderText(placeholder);
  field->setFrame(false);
  field->setFixedHeight(addContactFieldHeight);
  field->setAttribute(Qt::WA_MacShowFocusRect, false);
  field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
  QFont font = field->font();
  font.setPixelSize(addContactFieldTextSize);
  field->setFont(font);
  return field;
}

QLabel *addContactCallout(const QString &text, const QString &objectName, const QWidget *sheet) {
  QLabel *label = plainLabel(text, addContactCalloutSize);
  label->setObjectName(objectName);
  label->setWordWrap(true);
  setTextColour(label, secondaryColour(sheet));
  return label;
}

} // namespace

JabberAddContactView::JabberAddContactView(JabberSession &session, QWidget *parent)
    : QDialog(parent), session_(session) {
  setWindowTitle(tr("Add Jabber Contact"));
  setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  setAutoFillBackground(true);

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(addContactPadding, addContactPadding, addContactPadding,
                             addContactPadding);
  column->setSpacing(addContactSpacing);
  column->setSizeConstraint(QLayout::SetFixedSize);
  column->addStrut(addContactWidth - 2 * addContactPadding);

  // The title is centred across the sheet whatever the close button's width.
  auto *header = new QGridLayout;
  header->setContentsMargins(0, 0, 0, 0);
  QLabel *title = plainLabel(tr("Add Jabber Contact"), addContactTitleSize, QFont::DemiBold);
  header->addWidget(title, 0, 0, Qt::AlignCenter);
  closeButton_ = new AddContactCloseButton;
  closeButton_->setObjectName(QStringLiteral("closeButton"));
  closeButton_->setAccessibleName(tr("Close"));
  closeButton_->setToolTip(tr("Close"));
  closeButton_->setFixedSize(addContactCloseSide, addContactCloseSide);
  closeButton_->setCursor(Qt::PointingHandCursor);
  header->addWidget(closeButton_, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
  column->addLayout(header);

  fieldGroup_ = new RoundedPlate(addContactGroupRadius, [](const QWidget *plate) {
    return addContactFill(plate->parentWidget() ? plate->parentWidget() : plate);
  });
  fieldGroup_->setObjectName(QStringLiteral("fieldGroup"));
  auto *fields = new QVBoxLayout(fieldGroup_);
  fields->setContentsMargins(addContactFieldInset, 0, addContactFieldInset, 0);
  fields->setSpacing(0);
  addressField_ = addContactField(QStringLiteral("addressField"), tr("Jabber Address"),
                                  QStringLiteral("someone@example.org"));
  nameField_ = addContactField(QStringLiteral("nameField"), tr("Display Name"),
                               tr("Display Name (optional)"));
  auto *divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  divider->setForegroundRole(QPalette::Mid);
  fields->addWidget(addressField_);
  fields->addWidget(divider);
  fields->addWidget(nameField_);
  column->addWidget(fieldGroup_);

  column->addWidget(addContactCallout(
      tr("Add this person to your Jabber roster and ask to see their online status. Incoming "
         "requests to see yours must be confirmed separately."),
      QStringLiteral("descriptionLabel"), this));

  hintLabel_ = addContactCallout({}, QStringLiteral("hintLabel"), this);
  column->addWidget(hintLabel_);

  addButton_ = new QPushButton;
  addButton_->setObjectName(QStringLiteral("addButton"));
  addButton_->setDefault(true);
  addButton_->setFixedHeight(addContactButtonHeight);
  addButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  QFont buttonFont = addButton_->font();
  buttonFont.setPixelSize(addContactButtonTextSize);
  buttonFont.setWeight(QFont::Medium);
  addButton_->setFont(buttonFont);
  addButton_->setStyleSheet(
      QStringLiteral("QPushButton { background-color: %1; color: white; border: none;"
                     " border-radius: %2px; }"
                     "QPushButton:disabled { background-color: %3; }")
          .arg(accentBlue.name())
          .arg(addContactButtonHeight / 2)
          .arg(accentBlue.lighter(140).name()));
  column->addWidget(addButton_);

  errorLabel_ = errorLabel(QStringLiteral("errorLabel"));
  QFont errorFont = errorLabel_->font();
  errorFont.setPixelSize(addContactCalloutSize);
  errorLabel_->setFont(errorFont);
  column->addWidget(errorLabel_);

  connect(closeButton_, &QToolButton::clicked, this, &JabberAddContactView::dismiss);
  connect(addButton_, &QPushButton::clicked, this,
          [this] { session_.addContact(addressField_->text(), nameField_->text()); });
  connect(&session_, &JabberSession::stateChanged, this, &JabberAddContactView::refresh);
  connect(&session_, &JabberSession::rosterLoadedChanged, this, &JabberAddContactView::refresh);
  connect(&session_, &JabberSession::addingContactChanged, this, &JabberAddContactView::refresh);
  connect(&session_, &JabberSession::contactErrorChanged, this, &JabberAddContactView::refresh);
  connect(&session_, &JabberSession::lastAddedJIDChanged, this,
          &JabberAddContactView::lastAddedChanged);
  updateAppearance();
  refresh();
}

void JabberAddContactView::reject() {
  if (session_.addingContact())
    return;
  QDialog::reject();
}

void JabberAddContactView::keyPressEvent(QKeyEvent *event) {
  // Escape is the close button's key: it closes the sheet even while an addition is in flight,
  // which the dialog's own Escape (a rejection) would refuse.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    dismiss();
    return;
  }
  QDialog::keyPressEvent(event);
}

void JabberAddContactView::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (appeared_)
    return;
  // Before watching: what an earlier addition left must not close this sheet.
  session_.clearAddOutcome();
  appeared_ = true;
  addressField_->setFocus();
}

void JabberAddContactView::changeEvent(QEvent *event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::PaletteChange)
    updateAppearance();
}

void JabberAddContactView::refresh() {
  const bool adding = session_.addingContact();
  const bool ready = contactsReady(session_);
  fieldGroup_->setEnabled(!adding);
  addButton_->setText(adding ? tr("Adding…") : tr("Add Contact"));
  addButton_->setEnabled(!adding && ready);
  hintLabel_->setText(shortStateLabel(session_.state()) +
                      tr(". Connect in Options → Jabber and wait for your contacts to load."));
  hintLabel_->setVisible(!ready);
  const std::optional<QString> error = session_.contactError();
  errorLabel_->setText(error.value_or(QString()));
  errorLabel_->setVisible(error.has_value());
}

void JabberAddContactView::updateAppearance() {
  // Only the background is set here; a palette change made by this call must not loop.
  const QColor background =
      darkAppearance(this) ? palette().color(QPalette::Window) : addContactLightBackground;
  if (palette().color(backgroundRole()) == background)
    return;
  QPalette sheet = palette();
  sheet.setColor(backgroundRole(), background);
  setPalette(sheet);
}

void JabberAddContactView::lastAddedChanged() {
  if (!appeared_)
    return;
  const std::optional<QString> added = session_.lastAddedJID();
  if (!added)
    return;
  session_.openChat(*added);
  dismiss();
}

void JabberAddContactView::dismiss() {
  done(QDialog::Rejected);
}
