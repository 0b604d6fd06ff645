/*
 * Shows the Telegram and Jabber contacts in one searchable list, with error lines and refresh
 * buttons above it. Contact changes start a timer and typing acts at once; both lead to
 * refreshRows, which rebuilds the rows from the view model and the Jabber session and picks the
 * list or the empty state. A click opens the contact's chat, and a Telegram row's context menu
 * leads through a confirmation to the shared deletion object. The error lines and the status icon
 * style are refreshed separately, each from its own signals.
 */
#include "app/ContactDirectoryView.h"

#include "app/ChatDeletion.h"
#include "app/ContactRowDelegate.h"
#include "app/ContactRowModel.h"
#include "app/ContactSearch.h"
#include "app/JabberAddContactSheet.h"
#include "app/NewConversationView.h"
#include "core/ChatViewModel.h"
#include "core/ListColumnParts.h"
#include "core/MenuButton.h"
#include "core/PlainLabel.h"
#include "core/SheetChrome.h"
#include "core/StatusIconStyle.h"
#include "core/SymbolIcon.h"
#include "jabber/JabberAddContactView.h"
#include "jabber/JabberSession.h"
#include "platform/Preferences.h"
#include "telegram/TelegramChatDeletion.h"
#include "telegram/TelegramChatList.h"
#include "telegram/TelegramSession.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int directorySpacing = 10;
constexpr int directoryTextPadding = 12;
constexpr int directoryCaptionDelta = 2;
constexpr int directoryAddSymbolSide = 18;

const ContactRowDelegate::Look directoryRowLook{42, 11, 4, 12, true};

QLabel *directoryErrorLine(const QString &objectName) {
  QLabel *label = PlainLabel::errorLabel(objectName);
  label->setContentsMargins(directoryTextPadding, 0, directoryTextPadding, 0);
  QFont font = label->font();
  // Keeps the size above zero, as a font requires: 13 points become 11, while 2 would become 0 and
  // is held at 1.
  font.setPointSizeF(qMax(1.0, font.pointSizeF() - directoryCaptionDelta));
  label->setFont(font);
  return label;
}

// A missing text hides the label, so the layout gives it no room; a text that is present shows the
// line.
void showDirectoryLine(QLabel *label, const std::optional<QString> &text) {
  label->setText(text.value_or(QString()));
  label->setVisible(text.has_value());
}

} // namespace

// The order matters: the search field, the labels, the model, the delegate and the list must exist
// before the three refresh calls at the end, which read or fill them.
ContactDirectoryView::ContactDirectoryView(ChatViewModel &viewModel,
                                           TelegramSession &telegramSession,
                                           JabberSession &jabberSession, Preferences &preferences,
                                           ChatDeletion &deletion, QWidget *parent)
    : QWidget(parent), viewModel_(viewModel), telegram_(telegramSession), jabber_(jabberSession),
      preferences_(preferences), deletion_(deletion) {
  setObjectName(QStringLiteral("contactDirectory"));
  setBackgroundRole(QPalette::Window);
  setAutoFillBackground(true);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(directorySpacing);
  layout->addWidget(makeSearchBar());

  jabberHistoryError_ = directoryErrorLine(QStringLiteral("jabberHistoryError"));
  telegramError_ = directoryErrorLine(QStringLiteral("telegramError"));
  conversationError_ = directoryErrorLine(QStringLiteral("conversationError"));
  refreshTelegram_ =
      SheetChrome::textButton(QStringLiteral("refreshTelegramButton"), tr("Refresh Telegram"));
  jabberRequestError_ = directoryErrorLine(QStringLiteral("jabberRequestError"));
  refreshJabber_ =
      SheetChrome::textButton(QStringLiteral("refreshJabberButton"), tr("Refresh Jabber Contacts"));
  layout->addWidget(jabberHistoryError_);
  layout->addWidget(telegramError_);
  layout->addWidget(conversationError_);
  layout->addWidget(refreshTelegram_, 0, Qt::AlignHCenter);
  layout->addWidget(jabberRequestError_);
  layout->addWidget(refreshJabber_, 0, Qt::AlignHCenter);

  content_ = new QStackedWidget;
  content_->addWidget(makeEmptyState());
  model_ = new ContactRowModel(this);
  delegate_ = new ContactRowDelegate(directoryRowLook, this);
  list_ = new QListView;
  list_->setObjectName(QStringLiteral("contactList"));
  list_->setAccessibleName(tr("Contacts"));
  list_->setModel(model_);
  list_->setItemDelegate(delegate_);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setMouseTracking(true);
  // Rows are opened by a click and never stay selected; the clicked signal does not depend on
  // selection.
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Lets the window background filled by this widget show through behind the rows.
  list_->viewport()->setAutoFillBackground(false);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  content_->addWidget(list_);
  // The stretch gives the list or the empty state all the height the lines above leave free.
  layout->addWidget(content_, 1);

  // Mouse events go to the viewport rather than the list. The clicked signal carries only an
  // index, so eventFilter notes where the button was released for the check below.
  list_->viewport()->installEventFilter(this);
  connect(list_, &QListView::clicked, this, [this](const QModelIndex &index) {
    // A Jabber row takes the click only on what it draws.
    const ContactRow &row = model_->rowAt(index.row());
    if (row.kind == ContactRow::Kind::jabber) {
      QStyleOptionViewItem option;
      option.initFrom(list_);
      // The row's rectangle and the noted release point are both in viewport coordinates, so they
      // can be compared directly.
      option.rect = list_->visualRect(index);
      if (!delegate_->hitsDrawnPart(option, row, lastRelease_))
        return;
    }
    openRow(index.row());
  });
  // A scroll area reports this position in viewport coordinates, hence indexAt takes it as it is
  // and the viewport maps it to the screen. Below the last row the index is invalid and no menu is
  // made.
  connect(list_, &QListView::customContextMenuRequested, this, [this](const QPoint &at) {
    const QModelIndex index = list_->indexAt(at);
    if (QMenu *menu = index.isValid() ? makeRowMenu(index.row()) : nullptr)
      menu->popup(list_->viewport()->mapToGlobal(at));
  });
  connect(refreshTelegram_, &QPushButton::clicked, this,
          [this] { telegram_.chatList().refreshChatLists(); });
  connect(refreshJabber_, &QPushButton::clicked, &jabber_, &JabberSession::refreshRoster);

  // A burst of roster and presence changes is shown once, at the end of the turn.
  rowsRefresh_.setSingleShot(true);
  // An interval of 0 fires once the event loop is reached again. Starting a running timer restarts
  // it, so ten changes in one turn lead to one refresh.
  rowsRefresh_.setInterval(0);
  connect(&rowsRefresh_, &QTimer::timeout, this, &ContactDirectoryView::refreshRows);
  connect(&viewModel_, &ChatViewModel::contactsChanged, &rowsRefresh_, qOverload<>(&QTimer::start));
  connect(&jabber_, &JabberSession::contactsChanged, &rowsRefresh_, qOverload<>(&QTimer::start));
  // Typing skips the timer, so the list follows each change of the search text at once.
  connect(search_, &QLineEdit::textChanged, this, &ContactDirectoryView::refreshRows);
  // The step is among these signals because the Telegram refresh button depends on whether the
  // session is ready.
  for (auto signal : {&TelegramSession::errorMessageChanged,
                      &TelegramSession::conversationErrorChanged, &TelegramSession::stepChanged})
    connect(&telegram_, signal, this, &ContactDirectoryView::refreshErrors);
  for (auto signal : {&JabberSession::historyErrorChanged, &JabberSession::requestErrorChanged})
    connect(&jabber_, signal, this, &ContactDirectoryView::refreshErrors);
  connect(&preferences_, &Preferences::changed, this, [this](const QString &key) {
    if (key == QLatin1String(PreferenceKeys::contactStatusIconStyle))
      refreshStatusIcons();
  });
  refreshStatusIcons();
  refreshRows();
  refreshErrors();
}

// Only notes the release point and leaves the event to go on. A filter runs before the viewport's
// own handling, so the point is already current when the list emits clicked for that release.
bool ContactDirectoryView::eventFilter(QObject *watched, QEvent *event) {
  if (watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease)
    lastRelease_ = static_cast<QMouseEvent *>(event)->position().toPoint();
  return QWidget::eventFilter(watched, event);
}

QWidget *ContactDirectoryView::makeSearchBar() {
  auto *bar = new ListSearchBar(tr(searchPrompt));
  search_ = bar->field();
  search_->setObjectName(QStringLiteral("searchField"));

  auto *add = new MenuButton;
  add_ = add;
  add_->setObjectName(QStringLiteral("addContactButton"));
  add_->setToolTip(tr("Add Contact"));
  add_->setAccessibleName(tr("Add Contact"));
  add_->setAutoRaise(true);
  add_->setIcon(SymbolIcon::icon(QStringLiteral("person.badge.plus"), directoryAddSymbolSide,
                                 palette().color(QPalette::WindowText)));
  add_->setIconSize(QSize(directoryAddSymbolSide, directoryAddSymbolSide));
  add_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The button is the menu's parent and deletes it along with itself.
  auto *menu = new QMenu(add_);
  menu->setObjectName(QStringLiteral("addContactMenu"));
  QAction *telegram = menu->addAction(tr("Add Telegram Contact…"));
  telegram->setObjectName(QStringLiteral("addTelegramContactAction"));
  QAction *jabber = menu->addAction(tr("Add Jabber Contact…"));
  jabber->setObjectName(QStringLiteral("addJabberContactAction"));
  connect(telegram, &QAction::triggered, this, &ContactDirectoryView::showNewConversation);
  connect(jabber, &QAction::triggered, this, &ContactDirectoryView::showJabberAddContact);
  add->setMenu(menu);
  bar->addTrailing(add_);
  return bar;
}

QWidget *ContactDirectoryView::makeEmptyState() {
  auto *state = new EmptyListState(QStringLiteral("person.2"), tr(emptyTitle));
  emptyState_ = state;
  emptyState_->setObjectName(QStringLiteral("emptyState"));
  emptyDescription_ = state->descriptionLabel();
  emptyDescription_->setObjectName(QStringLiteral("emptyDescription"));
  return emptyState_;
}

// Builds the whole list anew: Telegram matches first, then Jabber matches, each group under its
// own section row. Two Telegram contacts and one Jabber contact give five rows.
QList<ContactRow> ContactDirectoryView::rows() const {
  // The search text as typed: a blank is a character like any other.
  const QString search = search_->text();
  QList<ContactRow> rows;
  const QList<ContactChoice> telegram =
      ContactSearch::telegramMatches(viewModel_.contacts(), search);
  // A group without matches gets no section row either, so an empty result means that nothing
  // matched at all; refreshRows relies on this to choose the empty state.
  if (!telegram.isEmpty()) {
    rows.append(ContactRow::section(tr("Telegram")));
    for (const ContactChoice &contact : telegram)
      rows.append(ContactRow::telegram(contact));
  }
  const QList<JabberContact> jabber =
      ContactSearch::rosterOrder(ContactSearch::jabberMatches(jabber_.contacts(), search));
  if (!jabber.isEmpty()) {
    rows.append(ContactRow::section(tr("Jabber")));
    for (const JabberContact &contact : jabber)
      rows.append(ContactRow::jabber(contact, tr(pendingText)));
  }
  return rows;
}

void ContactDirectoryView::refreshRows() {
  // Drops a refresh still waiting on the timer, since this one already reads the current contacts.
  rowsRefresh_.stop();
  const QList<ContactRow> shown = rows();
  model_->setRows(shown);
  // Without a search text an empty list means there are no contacts; with one it means that none
  // matched.
  emptyDescription_->setText(search_->text().isEmpty() ? tr(emptyText) : tr(noMatchText));
  content_->setCurrentWidget(shown.isEmpty() ? emptyState_ : static_cast<QWidget *>(list_));
}

void ContactDirectoryView::refreshErrors() {
  showDirectoryLine(jabberHistoryError_, jabber_.historyError());
  showDirectoryLine(telegramError_, telegram_.errorMessage());
  showDirectoryLine(conversationError_, telegram_.conversationError());
  // This button follows the session's readiness and not an error, whereas the Jabber button below
  // appears only together with a request error.
  refreshTelegram_->setVisible(telegram_.isReady());
  showDirectoryLine(jabberRequestError_, jabber_.requestError());
  refreshJabber_->setVisible(jabber_.requestError().has_value());
}

void ContactDirectoryView::refreshStatusIcons() {
  delegate_->setStatusIconStyle(preferredStatusIconStyle(preferences_));
  // The new style changes no model data, so the view is told to repaint by hand.
  list_->viewport()->update();
}

void ContactDirectoryView::openRow(int row) {
  // Guards the model against a row number outside the current rows, such as -1 from an invalid
  // index.
  if (row < 0 || row >= model_->rowCount())
    return;
  const ContactRow &contact = model_->rowAt(row);
  switch (contact.kind) {
  case ContactRow::Kind::telegram:
    // The handler is optional; while none is set, a click on a Telegram row does nothing.
    if (viewModel_.openContactHandler)
      viewModel_.openContactHandler(contact.telegramID);
    break;
  case ContactRow::Kind::jabber:
    jabber_.openChat(contact.jid);
    break;
  case ContactRow::Kind::section:
    break;
  }
}

// Answers a new menu for a Telegram row, and null for a section, a Jabber row, a row out of range
// or a contact that is no longer listed. The caller shows it.
QMenu *ContactDirectoryView::makeRowMenu(int row) {
  if (row < 0 || row >= model_->rowCount() || model_->rowAt(row).kind != ContactRow::Kind::telegram)
    return nullptr;
  const qint64 id = model_->rowAt(row).telegramID;
  // The contact is looked up in the view model because the rows can lag behind it until the timer
  // fires; one removed in between gets no menu.
  const auto found = std::find_if(viewModel_.contacts().cbegin(), viewModel_.contacts().cend(),
                                  [id](const ContactChoice &contact) { return contact.id == id; });
  if (found == viewModel_.contacts().cend())
    return nullptr;
  auto *menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("contactMenu"));
  // A new menu is made for each request, so it deletes itself on closing rather than piling up
  // under this widget.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction *remove = menu->addAction(tr("Delete Chat and Contact…"));
  remove->setObjectName(QStringLiteral("deleteContactAction"));
  // Stops a second deletion from being started while one for the same contact is running.
  remove->setEnabled(!telegram_.deletingContactIDs().contains(id));
  // The contact is captured by value, so the choice still names the right one if the contact list
  // changes while the menu is open.
  connect(remove, &QAction::triggered, this,
          [this, contact = *found] { confirmDeletion(contact); });
  return menu;
}

NewConversationView *ContactDirectoryView::newConversationSheet() const {
  return newConversation_;
}

JabberAddContactView *ContactDirectoryView::jabberAddContactSheet() const {
  return jabberAddContact_;
}

QMessageBox *ContactDirectoryView::confirmationAlert() const {
  return confirmation_;
}

// The failure alert belongs to the shared deletion object, which also carries out the deletion,
// and not to this view.
QMessageBox *ContactDirectoryView::deletionErrorAlert() const {
  return deletion_.failureAlert();
}

void ContactDirectoryView::showNewConversation() {
  // One sheet at a time: a further request while one is held changes nothing.
  if (newConversation_)
    return;
  newConversation_ = new NewConversationView(telegram_, NewConversationView::Mode::add, this);
  newConversation_->setAttribute(Qt::WA_DeleteOnClose);
  // Returns at once and blocks only the parent window, so events go on being handled while the
  // sheet is up.
  newConversation_->open();
}

void ContactDirectoryView::showJabberAddContact() {
  if (jabberAddContact_)
    return;
  jabberAddContact_ = JabberAddContactSheet::open(jabber_, this);
}

// Asks before deleting and does nothing while an earlier question is still held. The answer
// arrives later through the signal, so the contact is kept by value in the handler until then.
void ContactDirectoryView::confirmDeletion(const ContactChoice &contact) {
  if (confirmation_)
    return;
  confirmation_ = SheetChrome::plainAlert(
      this, QMessageBox::Warning, tr("Delete chat and contact?"),
      tr("Remove %1 from your Telegram contacts and delete your copy of the conversation? This "
         "cannot be undone. The other person's copy is kept.")
          .arg(contact.name));
  confirmation_->setObjectName(QStringLiteral("deleteContactAlert"));
  QPushButton *remove =
      confirmation_->addButton(tr("Delete Chat and Contact"), QMessageBox::DestructiveRole);
  remove->setObjectName(QStringLiteral("deleteButton"));
  QPushButton *cancel = confirmation_->addButton(QMessageBox::Cancel);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  // Makes Return choose Cancel, so that the deletion, which cannot be undone, takes a deliberate
  // choice.
  confirmation_->setDefaultButton(cancel);
  connect(confirmation_, &QMessageBox::buttonClicked, this,
          [this, remove, contact](QAbstractButton *clicked) {
            // A button added with its own text has no standard button value, so it is recognised
            // by its pointer. Cancel needs no action.
            if (clicked == remove)
              deleteContact(contact);
          });
  confirmation_->open();
}

// The answer may come after the pane has gone: the layout's deletion takes it, and tells a
// failure over the window.
void ContactDirectoryView::deleteContact(const ContactChoice &contact) {
  deletion_.runContact(contact.id);
}
