#include "jabber/JabberAddContactView.h"

#include "core/PlainLabel.h"
#include "core/RoundedPlate.h"
#include "core/SheetChrome.h"
#include "core/SystemColors.h"
#include "jabber/JabberContactViewSupport.h"
#include "jabber/JabberSession.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using namespace JabberContactViewSupport;

constexpr int addContactWidth = 440;
constexpr int addContactPadding = 28;
constexpr int addContactSpacing = 26;
constexpr int addContactTitleSize = 19;
constexpr int addContactFieldHeight = 54;
constexpr int addContactFieldTextSize = 18;
constexpr int addContactFieldInset = 20;
constexpr qreal addContactGroupRadius = 28;
constexpr int addContactButtonHeight = 54;
constexpr int addContactButtonTextSize = 18;
constexpr int addContactCalloutSize = 12;

QLabel *addContactCallout(const QString &text, const QString &objectName, const QWidget *sheet) {
  QLabel *label = PlainLabel::make(text, addContactCalloutSize);
  label->setObjectName(objectName);
  label->setWordWrap(true);
  PlainLabel::setTextColour(label, SystemColors::secondary(sheet));
  return label;
}

} // namespace

JabberAddContactView::JabberAddContactView(JabberSession &session, QWidget *parent)
    : QDialog(parent), session_(session) {
  setWindowTitle(tr("Add Jabber Contact"));
  setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(addContactPadding, addContactPadding, addContactPadding,
                             addContactPadding);
  column->setSpacing(addContactSpacing);
  column->setSizeConstraint(QLayout::SetFixedSize);
  column->addStrut(addContactWidth - 2 * addContactPadding);

  // The title is centred across the sheet whatever the close button's width.
  auto *header = new QGridLayout;
  header->setContentsMargins(0, 0, 0, 0);
  QLabel *title = PlainLabel::make(tr("Add Jabber Contact"), addContactTitleSize, QFont::DemiBold);
  header->addWidget(title, 0, 0, Qt::AlignCenter);
  closeButton_ = new SheetCloseButton;
  closeButton_->setObjectName(QStringLiteral("closeButton"));
  closeButton_->setAccessibleName(tr("Close"));
  closeButton_->setToolTip(tr("Close"));
  header->addWidget(closeButton_, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
  column->addLayout(header);

  fieldGroup_ = new RoundedPlate(addContactGroupRadius, [](const QWidget *plate) {
    return SheetChrome::cardFill(plate->parentWidget() ? plate->parentWidget() : plate);
  });
  fieldGroup_->setObjectName(QStringLiteral("fieldGroup"));
  auto *fields = new QVBoxLayout(fieldGroup_);
  fields->setContentsMargins(addContactFieldInset, 0, addContactFieldInset, 0);
  fields->setSpacing(0);
  addressField_ = SheetChrome::cardField(QStringLiteral("addressField"), tr("Jabber Address"),
                                         QStringLiteral("someone@example.org"),
                                         addContactFieldHeight, addContactFieldTextSize);
  nameField_ = SheetChrome::cardField(QStringLiteral("nameField"), tr("Display Name"),
                                      tr("Display Name (optional)"), addContactFieldHeight,
                                      addContactFieldTextSize);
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

  addButton_ = SheetChrome::capsuleButton(QStringLiteral("addButton"), addContactButtonHeight,
                                          addContactButtonTextSize);
  addButton_->setDefault(true);
  column->addWidget(addButton_);

  errorLabel_ = PlainLabel::errorLabel(QStringLiteral("errorLabel"));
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
  keyboardHold_.setEnabled(addButton_, !adding && ready);
  hintLabel_->setText(shortStateLabel(session_.state()) +
                      tr(". Connect in Options → Jabber and wait for your contacts to load."));
  hintLabel_->setVisible(!ready);
  const std::optional<QString> error = session_.contactError();
  errorLabel_->setText(error.value_or(QString()));
  errorLabel_->setVisible(error.has_value());
}

void JabberAddContactView::updateAppearance() {
  SheetChrome::paintSheetBackground(this);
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
