/*
 * Lays out a card with three single-line fields, a second card with a private note and an emoji
 * button, and a Create button, and hands the typed text to the session's contact directory. The
 * session's creatingConversation() flag governs the whole form: create() and addEmoji() return at
 * once while it is set, and refresh() enables or disables the cards and the button from it each
 * time the session signals a change. Nothing here clears a field, so the text outlasts an attempt.
 */
#include "app/AddContactForm.h"

#include "app/CharacterPalette.h"
#include "conversation/LineEditEmoji.h"
#include "core/RoundedPlate.h"
#include "core/SheetChrome.h"
#include "core/SymbolIcon.h"
#include "core/SystemColors.h"
#include "telegram/TelegramContacts.h"
#include "telegram/TelegramSession.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int addFormSpacing = 26;
constexpr int addFormRowHeight = 54;
constexpr int addFormFieldTextSize = 18;
constexpr int addFormNoteTextSize = 17;
constexpr int addFormCardInset = 20;
constexpr qreal addFormNameCardRadius = 28;
constexpr int addFormNoteSpacing = 10;
constexpr int addFormEmojiSide = 22;
constexpr int addFormCreateTextSize = 18;

// Holds plain literals because the table is constexpr; the constructor passes them through tr()
// when it builds the fields.
struct AddFormField {
  const char *objectName;
  const char *title; // also the placeholder
  const char *toolTip;
  const char *accessibleHint; // empty: none
};

// The order matters: the constructor picks the fields by position (0 first name, 1 last name, 2
// phone), so swapping rows here would send the texts to createContact() in the wrong places.
constexpr AddFormField addFormNameFields[] = {
    {"firstNameField", "First Name", "First name, up to 64 characters", ""},
    {"lastNameField", "Last Name", "Optional last name, up to 64 characters", ""},
    {"phoneField", "Phone Number", "Include + and the country code, for example +44 7700 900123",
     "Include plus and the country code"},
};

// The card has no parent yet, so the fill is a callback that looks up the plate's window when it
// is called, not a colour fixed here.
RoundedPlate *addFormCard(qreal radius, const QString &objectName) {
  auto *card = new RoundedPlate(
      radius, [](const QWidget *plate) { return SheetChrome::cardFill(plate->window()); });
  card->setObjectName(objectName);
  return card;
}

} // namespace

AddContactForm::AddContactForm(TelegramSession &session, QWidget *parent)
    : QWidget(parent), session_(session) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(addFormSpacing);

  nameCard_ = addFormCard(addFormNameCardRadius, QStringLiteral("nameCard"));
  auto *rows = new QVBoxLayout(nameCard_);
  rows->setContentsMargins(addFormCardInset, 0, addFormCardInset, 0);
  rows->setSpacing(0);
  QList<QLineEdit *> fields;
  for (const AddFormField &spec : addFormNameFields) {
    // A divider precedes every field but the first, so three fields get two lines and the card's
    // edges none.
    if (!fields.isEmpty()) {
      auto *divider = new QFrame;
      divider->setFrameShape(QFrame::HLine);
      divider->setFrameShadow(QFrame::Plain);
      divider->setForegroundRole(QPalette::Mid);
      rows->addWidget(divider);
    }
    QLineEdit *field =
        SheetChrome::cardField(QLatin1String(spec.objectName), tr(spec.title), tr(spec.title),
                               addFormRowHeight, addFormFieldTextSize);
    field->setToolTip(tr(spec.toolTip));
    // The pointer is dereferenced, so a row without a hint needs an empty literal, never nullptr.
    if (*spec.accessibleHint)
      field->setAccessibleDescription(tr(spec.accessibleHint));
    // Only the fields of this loop are filtered; the note is not, so its Return key passes this
    // class by.
    field->installEventFilter(this);
    LineEditEmoji::install(field);
    rows->addWidget(field);
    fields << field;
  }
  firstName_ = fields[0];
  lastName_ = fields[1];
  phone_ = fields[2];
  column->addWidget(nameCard_);

  // Half the fixed height, 54 / 2.0 = 27, rounds the ends fully; a new height carries the radius
  // along.
  noteCard_ = addFormCard(addFormRowHeight / 2.0, QStringLiteral("noteCard"));
  noteCard_->setFixedHeight(addFormRowHeight);
  auto *noteRow = new QHBoxLayout(noteCard_);
  noteRow->setContentsMargins(addFormCardInset, 0, addFormCardInset, 0);
  noteRow->setSpacing(addFormNoteSpacing);
  const QString noteTitle = tr("Add notes only visible to you");
  note_ = SheetChrome::cardField(QStringLiteral("noteField"), noteTitle, noteTitle,
                                 addFormRowHeight, addFormNoteTextSize);
  LineEditEmoji::install(note_);
  noteRow->addWidget(note_, 1);
  emojiButton_ = new QToolButton;
  emojiButton_->setObjectName(QStringLiteral("emojiButton"));
  emojiButton_->setAccessibleName(tr("Add emoji to private note"));
  emojiButton_->setAutoRaise(true);
  // A click must not pull the focus out of a field; addEmoji() places it in the note itself.
  emojiButton_->setFocusPolicy(Qt::NoFocus);
  emojiButton_->setIcon(SymbolIcon::icon(QStringLiteral("face.smiling"), addFormEmojiSide,
                                         SystemColors::secondary(this)));
  emojiButton_->setIconSize(QSize(addFormEmojiSide, addFormEmojiSide));
  emojiButton_->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
  noteRow->addWidget(emojiButton_);
  column->addWidget(noteCard_);

  create_ = SheetChrome::capsuleButton(QStringLiteral("createButton"), addFormRowHeight,
                                       addFormCreateTextSize);
  create_->setText(tr(createLabel));
  create_->setAccessibleName(tr(createLabel));
  create_->setToolTip(tr("Save this Telegram contact and open a chat. No message will be sent."));
  column->addWidget(create_);

  connect(create_, &QPushButton::clicked, this, &AddContactForm::create);
  connect(emojiButton_, &QToolButton::clicked, this, &AddContactForm::addEmoji);
  connect(&session_, &TelegramSession::creatingConversationChanged, this, &AddContactForm::refresh);
  // The signal reports only later changes, so a request already pending when the form is built is
  // picked up here.
  refresh();
}

void AddContactForm::focusFirstName() {
  firstName_->setFocus(Qt::OtherFocusReason);
}

void AddContactForm::create() {
  // Being public, this can be called without the button, so disabling the button alone would not
  // stop a second request.
  if (session_.creatingConversation())
    return;
  session_.contactDirectory().createContact(firstName_->text(), lastName_->text(), phone_->text(),
                                            note_->text());
}

void AddContactForm::addEmoji() {
  if (session_.creatingConversation())
    return;
  note_->setFocus(Qt::OtherFocusReason);
  // Built on first use and then reused, so characterPalette() returns null until then.
  if (!palette_)
    palette_ = new CharacterPalette(window());
  palette_->orderFront();
}

bool AddContactForm::eventFilter(QObject *watched, QEvent *event) {
  // Return in a name or phone field moves on; it does not also press Create.
  if (event->type() == QEvent::KeyPress) {
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Return in the last name goes to the phone, and in the phone across to the note in the
      // other card. Any other watched object gives null and falls through to the base class.
      QLineEdit *next = watched == firstName_  ? lastName_
                        : watched == lastName_ ? phone_
                        : watched == phone_    ? note_
                                               : nullptr;
      if (next) {
        next->setFocus(Qt::TabFocusReason);
        // Consumes the key, so neither the line edit nor a parent widget sees it.
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void AddContactForm::refresh() {
  const bool idle = !session_.creatingConversation();
  // Disabling a card also disables its children, so the fields and the emoji button need no calls
  // of their own.
  nameCard_->setEnabled(idle);
  noteCard_->setEnabled(idle);
  keyboardHold_.setEnabled(create_, idle);
}
