/*
 * Builds a dialog from a header, a mode picker, three stacked pages, a busy row and an error box.
 * Clicks go to the session's contact directory, and the outcome comes back through the session's
 * change signals, not through return values. Those signals run refresh, which sets the controls
 * and the sheet's height from the mode, the busy flag and the error, or refreshContacts, which
 * refills the list. A newly opened chat accepts the dialog, and hiding it by any route but the
 * window system's own cancels the conversation request.
 */
#include "app/NewConversationView.h"

#include "app/AddContactForm.h"
#include "app/ContactRowDelegate.h"
#include "app/ContactRowModel.h"
#include "app/ContactSearch.h"
#include "core/ActivitySpinner.h"
#include "core/PlainLabel.h"
#include "core/SheetChrome.h"
#include "core/SystemColors.h"
#include "telegram/TelegramContacts.h"
#include "telegram/TelegramSession.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <iterator>

namespace {

using Mode = NewConversationView::Mode;

// One row of texts for a mode. value is never translated and also names the segment's object; the
// other texts are passed through tr when they are shown.
struct NewConversationModeSpec {
  Mode mode;
  const char *value;
  const char *segment;
  const char *title;
  const char *busyText;
};

// Rows are found by their mode, so their order here matters only for the picker, which lays out
// its segments in this order.
constexpr NewConversationModeSpec newConversationModes[] = {
    {Mode::contacts, "contacts", "Contacts", "New Chat", "Opening chat…"},
    {Mode::username, "username", "Username", "New Chat", "Opening chat…"},
    {Mode::add, "add", "Add Contact", "Add Contact", "Saving contact and opening chat…"},
};

// The result of the search is dereferenced unchecked, so a new Mode needs its row in the table
// before it is used.
const NewConversationModeSpec &newConversationSpec(Mode mode) {
  return *std::find_if(std::begin(newConversationModes), std::end(newConversationModes),
                       [mode](const NewConversationModeSpec &spec) { return spec.mode == mode; });
}

constexpr int newConversationSpacing = 20;
constexpr int newConversationAddSpacing = 26;
constexpr int newConversationMargin = 28;
constexpr int newConversationTopMargin = 12;
constexpr int newConversationTitleSize = 19;
constexpr int newConversationCalloutSize = 12;
constexpr int newConversationSpinnerSide = 16;
constexpr int newConversationListSpacing = 6;
constexpr int newConversationOpenChatPadding = 10;

} // namespace

NewConversationView::NewConversationView(TelegramSession &session, Mode initialMode,
                                         QWidget *parent)
    : QDialog(parent), session_(session), mode_(initialMode) {
  setObjectName(QStringLiteral("newConversationSheet"));
  setWindowTitle(tr("New Chat"));
  // With a parent the sheet blocks that window and its ancestors; without one there is no window
  // to attach to, so it blocks the whole application.
  setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(newConversationMargin, newConversationTopMargin, newConversationMargin,
                             newConversationMargin);
  column->addWidget(makeHeader());
  column->addWidget(makePicker());

  pages_ = new QStackedWidget;
  pages_->setObjectName(QStringLiteral("modePages"));
  // refresh picks the page with int(mode), so pages must be added in the order of the enum:
  // contacts is 0, username 1 and add 2.
  pages_->addWidget(makeContactsPage());
  pages_->addWidget(makeUsernamePage());
  form_ = new AddContactForm(session_);
  form_->setObjectName(QStringLiteral("addContactForm"));
  auto *addPage = new QWidget;
  auto *addColumn = new QVBoxLayout(addPage);
  addColumn->setContentsMargins(0, 0, 0, 0);
  addColumn->addStretch(1);
  addColumn->addWidget(form_);
  addColumn->addStretch(1);
  pages_->addWidget(addPage);
  column->addWidget(pages_, 1);

  busy_ = new QWidget;
  busy_->setObjectName(QStringLiteral("busyRow"));
  auto *busyRow = new QHBoxLayout(busy_);
  busyRow->setContentsMargins(0, 0, 0, 0);
  spinner_ = new ActivitySpinner(newConversationSpinnerSide);
  spinner_->setObjectName(QStringLiteral("busySpinner"));
  busyLabel_ = PlainLabel::make({});
  busyLabel_->setObjectName(QStringLiteral("busyLabel"));
  busyRow->addStretch(1);
  busyRow->addWidget(spinner_);
  busyRow->addWidget(busyLabel_);
  busyRow->addStretch(1);
  column->addWidget(busy_);

  error_ = new QPlainTextEdit;
  error_->setObjectName(QStringLiteral("errorBox"));
  error_->setAccessibleName(tr("Error"));
  error_->setReadOnly(true);
  error_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  error_->setFixedHeight(errorBoxHeight);
  error_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  error_->setFrameShape(QFrame::NoFrame);
  error_->viewport()->setAutoFillBackground(false);
  QFont errorFont = error_->font();
  errorFont.setPixelSize(newConversationCalloutSize);
  error_->setFont(errorFont);
  PlainLabel::setTextColour(error_, SystemColors::errorRed);
  column->addWidget(error_);

  // Both signals lead to the same slot, which reads the session afresh, so it does not matter
  // which of them arrives first.
  connect(&session_, &TelegramSession::creatingConversationChanged, this,
          &NewConversationView::refresh);
  connect(&session_, &TelegramSession::conversationErrorChanged, this,
          &NewConversationView::refresh);
  connect(&session_, &TelegramSession::contactsChanged, this,
          &NewConversationView::refreshContacts);
  connect(&session_, &TelegramSession::newlyOpenedChatIDChanged, this,
          &NewConversationView::openedChatChanged);
  SheetChrome::paintSheetBackground(this);
  // The signals tell of later changes only, so contacts, a running request or an error that the
  // session already holds are brought in here. All widgets must exist by now, since both methods
  // use them unchecked.
  refreshContacts();
  refresh();
}

QString NewConversationView::modeValue(Mode mode) {
  return QLatin1String(newConversationSpec(mode).value);
}

QWidget *NewConversationView::makeHeader() {
  auto *header = new QWidget;
  auto *grid = new QGridLayout(header);
  grid->setContentsMargins(0, 0, 0, 0);
  title_ = PlainLabel::make({}, newConversationTitleSize, QFont::DemiBold);
  title_->setObjectName(QStringLiteral("titleLabel"));
  // The title and the close button share one grid cell, so the title is centred on the full width
  // of the sheet and is not pushed aside by the button.
  grid->addWidget(title_, 0, 0, Qt::AlignCenter);
  close_ = new SheetCloseButton;
  close_->setObjectName(QStringLiteral("closeButton"));
  close_->setAccessibleName(tr("Close"));
  grid->addWidget(close_, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
  connect(close_, &QToolButton::clicked, this, &NewConversationView::reject);
  return header;
}

QWidget *NewConversationView::makePicker() {
  picker_ = new QWidget;
  picker_->setObjectName(QStringLiteral("modePicker"));
  picker_->setAccessibleName(tr("Start a conversation"));
  auto *row = new QHBoxLayout(picker_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  segments_ = new QButtonGroup(picker_);
  segments_->setExclusive(true);
  for (const NewConversationModeSpec &spec : newConversationModes) {
    QPushButton *segment = SheetChrome::textButton(
        QStringLiteral("%1Segment").arg(QLatin1String(spec.value)), tr(spec.segment));
    segment->setCheckable(true);
    // The button's id is the mode's number, which lets idClicked be turned back into a Mode and
    // segment find the button again.
    segments_->addButton(segment, int(spec.mode));
    row->addWidget(segment);
  }
  // idClicked follows a click and not setChecked, so refresh can check a segment without calling
  // setMode again.
  connect(segments_, &QButtonGroup::idClicked, this, [this](int id) { setMode(Mode(id)); });
  return picker_;
}

QWidget *NewConversationView::makeContactsPage() {
  auto *page = new QWidget;
  auto *column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(newConversationSpacing);
  search_ = new QLineEdit;
  search_->setObjectName(QStringLiteral("searchField"));
  search_->setPlaceholderText(tr("Search contacts"));
  search_->setAccessibleName(tr("Search contacts"));
  column->addWidget(search_);

  model_ = new ContactRowModel(this);
  list_ = new QListView;
  list_->setObjectName(QStringLiteral("contactList"));
  list_->setAccessibleName(tr("Contacts"));
  list_->setModel(model_);
  list_->setItemDelegate(new ContactRowDelegate({}, list_));
  list_->setUniformItemSizes(true);
  list_->setSpacing(newConversationListSpacing / 2);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setMouseTracking(true);
  list_->viewport()->setAutoFillBackground(false);
  // A click acts at once through the clicked signal, so no row stays selected afterwards.
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  column->addWidget(list_, 1);
  empty_ = PlainLabel::make({});
  empty_->setObjectName(QStringLiteral("emptyLabel"));
  empty_->setWordWrap(true);
  PlainLabel::setSecondary(empty_);
  column->addWidget(empty_);
  refresh_ = SheetChrome::textButton(QStringLiteral("refreshButton"), tr("Refresh Contacts"));
  column->addWidget(refresh_, 0, Qt::AlignHCenter);

  connect(search_, &QLineEdit::textChanged, this, &NewConversationView::refreshContacts);
  connect(list_, &QListView::clicked, this, [this](const QModelIndex &index) {
    // refresh disables the list while a request runs, but the flag is read here too, so a click
    // cannot start a second request even if the list is still enabled.
    if (session_.creatingConversation() || !index.isValid())
      return;
    session_.contactDirectory().openPrivateChat(model_->rowAt(index.row()).telegramID);
  });
  connect(refresh_, &QPushButton::clicked, this, [this] {
    if (!session_.creatingConversation())
      session_.contactDirectory().refreshContacts();
  });
  return page;
}

QWidget *NewConversationView::makeUsernamePage() {
  auto *page = new QWidget;
  auto *column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(newConversationSpacing);
  username_ = new QLineEdit;
  username_->setObjectName(QStringLiteral("usernameField"));
  username_->setPlaceholderText(QStringLiteral("@username"));
  username_->setAccessibleName(tr("Username"));
  column->addWidget(username_);
  hint_ =
      PlainLabel::make(tr("Open a public Telegram username without needing their phone number."),
                       newConversationCalloutSize);
  hint_->setObjectName(QStringLiteral("usernameHint"));
  hint_->setWordWrap(true);
  PlainLabel::setSecondary(hint_);
  column->addWidget(hint_);
  column->addStretch(1);
  openChat_ = SheetChrome::textButton(QStringLiteral("openChatButton"), tr("Open Chat"));
  QFont font = openChat_->font();
  font.setWeight(QFont::DemiBold);
  openChat_->setFont(font);
  openChat_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The radius is half of the text height plus both paddings, which makes the ends round: a text
  // height of 16 gives (16 + 2 * 10) / 2 = 18. The metrics are read after the bold font is set,
  // and the radius is not worked out again later.
  openChat_->setStyleSheet(
      QStringLiteral("QPushButton { background-color: %1; color: white; border: none;"
                     " border-radius: %2px; padding: %3px; }"
                     "QPushButton:disabled { background-color: %4; }")
          .arg(SystemColors::accentBlue.name())
          .arg((openChat_->fontMetrics().height() + 2 * newConversationOpenChatPadding) / 2)
          .arg(newConversationOpenChatPadding)
          .arg(SystemColors::accentBlue.lighter(140).name()));
  column->addWidget(openChat_);

  connect(username_, &QLineEdit::textChanged, this, &NewConversationView::refresh);
  connect(openChat_, &QPushButton::clicked, this, [this] {
    // refresh has already weighed the busy flag and a blank name into the button's state, so they
    // are not tested again. The text is handed over as typed, with any spaces around it.
    if (openChat_->isEnabled())
      session_.contactDirectory().openUsername(username_->text());
  });
  return page;
}

QPushButton *NewConversationView::segment(Mode mode) const {
  return qobject_cast<QPushButton *>(segments_->button(int(mode)));
}

int NewConversationView::shownContactCount() const {
  return model_->rowCount();
}

// Choosing the current mode again only refreshes, leaving the error and the focus alone. On a real
// change mode_ is set before the error is cleared, so a refresh caused by the session's error
// signal already shows the new mode.
void NewConversationView::setMode(Mode mode) {
  if (mode == mode_) {
    refresh();
    return;
  }
  mode_ = mode;
  session_.setConversationError(std::nullopt);
  refresh();
  focusForMode();
}

// No cancel is needed here: the base class hides the dialog, and hideEvent then cancels the
// request.
void NewConversationView::reject() {
  QDialog::reject();
}

void NewConversationView::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // A show event can come again, for example when the window is restored. Only the first one
  // clears an old error, reloads the contacts and sets the focus, so a restore does not wipe what
  // the user sees.
  if (appeared_)
    return;
  appeared_ = true;
  session_.setConversationError(std::nullopt);
  session_.contactDirectory().refreshContacts();
  focusForMode();
}

void NewConversationView::hideEvent(QHideEvent *event) {
  QDialog::hideEvent(event);
  // A spontaneous hide comes from the window system, such as minimising, and must not end a
  // pending request. The cancel call is also made when the sheet closes because the chat has
  // opened.
  if (!appeared_ || event->spontaneous())
    return;
  session_.contactDirectory().cancelConversation();
}

void NewConversationView::changeEvent(QEvent *event) {
  // A switch between the light and dark palettes can happen while the sheet is open, so its
  // background is set again.
  QDialog::changeEvent(event);
  if (event->type() == QEvent::PaletteChange)
    SheetChrome::paintSheetBackground(this);
}

void NewConversationView::focusForMode() {
  switch (mode_) {
  case Mode::add:
    form_->focusFirstName();
    break;
  case Mode::username:
    username_->setFocus(Qt::OtherFocusReason);
    break;
  case Mode::contacts:
    search_->setFocus(Qt::OtherFocusReason);
    break;
  }
}

// Safe to repeat: it derives everything from the current state, and it runs on each session
// signal, each change of the username text and each mode change.
void NewConversationView::refresh() {
  const NewConversationModeSpec &spec = newConversationSpec(mode_);
  const bool busy = session_.creatingConversation();
  const std::optional<QString> error = session_.conversationError();

  title_->setText(tr(spec.title));
  // The add page has no picker, so the user cannot switch from it to another mode within the
  // sheet.
  picker_->setVisible(mode_ != Mode::add);
  picker_->setEnabled(!busy);
  segment(mode_)->setChecked(true);
  pages_->setCurrentIndex(int(mode_));
  layout()->setSpacing(mode_ == Mode::add ? newConversationAddSpacing : newConversationSpacing);

  list_->setEnabled(!busy);
  refresh_->setEnabled(!busy);
  username_->setEnabled(!busy);
  // A name of spaces alone trims to nothing and leaves the button disabled, as a running request
  // does.
  keyboardHold_.setEnabled(openChat_, !busy && !username_->text().trimmed().isEmpty());
  // Return presses the mode's main button: Open Chat, or Create; nothing in the search field.
  openChat_->setDefault(mode_ == Mode::username);
  // An auto-default button becomes the default when it gets the focus; with that off, the mode
  // alone decides what Return presses.
  form_->createButton()->setAutoDefault(false);
  form_->createButton()->setDefault(mode_ == Mode::add);

  busy_->setVisible(busy);
  busyLabel_->setText(tr(spec.busyText));
  // Setting the text resets the selection and the scroll position, so an unchanged error is left
  // alone while the user types or copies from it.
  if (error_->toPlainText() != error.value_or(QString()))
    error_->setPlainText(error.value_or(QString()));
  error_->setVisible(error.has_value());

  // In add mode an error outranks a running request: with both the height is 540, with only a
  // request 500, with neither 450. The other modes stay at 520 and the pages give up the room.
  int height = sheetHeight;
  if (mode_ == Mode::add)
    height = error ? addErrorHeight : busy ? addBusyHeight : addHeight;
  setFixedSize(sheetWidth, height);
}

// Runs on each change of the roster or the search text and replaces all rows, so a click reads its
// contact from the rows shown at that time.
void NewConversationView::refreshContacts() {
  const QList<ContactChoice> matches =
      ContactSearch::telegramMatches(session_.contacts(), search_->text().trimmed());
  QList<ContactRow> rows;
  rows.reserve(matches.size());
  for (const ContactChoice &contact : matches)
    rows.append(ContactRow::telegram(contact));
  model_->setRows(rows);
  // An empty roster and a search without a hit give different texts: with 12 contacts and no match
  // it says "No matching contacts."
  empty_->setText(session_.contacts().isEmpty()
                      ? tr("No contacts yet. Add a contact or enter a Telegram username.")
                      : tr("No matching contacts."));
  empty_->setVisible(matches.isEmpty());
}

void NewConversationView::openedChatChanged() {
  // An ID that is cleared also raises the signal and must not close the sheet, nor may a chat
  // opened before the sheet was first shown.
  if (appeared_ && session_.newlyOpenedChatID())
    done(QDialog::Accepted);
}
