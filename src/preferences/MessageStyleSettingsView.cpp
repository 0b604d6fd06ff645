/*
 * Builds the options dialog once, as a header above a list of section rows and a single pane, then
 * swaps the pane as the section changes. A click, an arrow key or an emoticon request arriving in
 * another section goes through selectSection, which records section_ before showPane replaces the
 * pane and marks the rows. An installed factory takes precedence over the built-in panes and the
 * placeholder. The message-view selection outlives the panes, so the dialog itself confirms a
 * deletion requested through it. The focus code keeps the keyboard in the list while the list is
 * in use.
 */
#include "preferences/MessageStyleSettingsView.h"

#include "core/QuorvexBuildInfo.h"
#include "preferences/ChatViewsPane.h"
#include "preferences/EmoticonSettingsView.h"
#include "preferences/MessageViewDeletion.h"
#include "preferences/MessageViewSelection.h"
#include "preferences/NightShiftSettingsView.h"
#include "preferences/PreferencesLook.h"
#include "preferences/ProfileAvatarSettingsView.h"
#include "preferences/SettingsSidebarRow.h"
#include "preferences/SoundPackSettingsView.h"
#include "preferences/StatusIconSettingsView.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
constexpr int optionsHeaderPadding = 22;
constexpr int optionsHeaderLineSpacing = 3;
constexpr int optionsSidebarSpacing = 8;
constexpr int optionsSidebarPadding = 12;

// A field that submits on Return (or takes Return as a new line) keeps the key to itself.
bool optionsFieldTakesReturn(const QWidget *focus) {
  if (!focus)
    return false;
  if (qobject_cast<const QLineEdit *>(focus) || qobject_cast<const QTextEdit *>(focus) ||
      qobject_cast<const QPlainTextEdit *>(focus) || qobject_cast<const QAbstractSpinBox *>(focus))
    return true;
  // A combo box with fixed choices has no text being typed, so Return on it still reaches the
  // default button.
  const auto *combo = qobject_cast<const QComboBox *>(focus);
  return combo && combo->isEditable();
}

} // namespace

// A request present at construction opens the window on Emoticons; otherwise it starts on the
// avatar section. The order of the body matters: selection_ exists before a pane can refer to it,
// and rows_ and content_ are filled in before showPane uses them.
MessageStyleSettingsView::MessageStyleSettingsView(
    const std::optional<QUuid> &emoticonSettingsRequest, PreferencesServices services,
    QWidget *parent)
    : QDialog(parent), services_(std::move(services)),
      emoticonSettingsRequest_(emoticonSettingsRequest),
      section_(emoticonSettingsRequest ? SettingsSection::emoticons : SettingsSection::avatar) {
  setObjectName(QStringLiteral("optionsWindow"));
  setWindowTitle(tr("Options"));
  // Window modality blocks the parent's window and those above it. With no parent there is nothing
  // for it to block, so the whole application is blocked instead.
  setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  setFixedSize(windowWidth, windowHeight);
  selection_ = new MessageViewSelection(services_.preferences, services_.adiumStyles, this);

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildHeader());
  column->addWidget(PreferencesLook::divider(Qt::Horizontal));
  auto *body = new QHBoxLayout;
  body->setSpacing(0);
  body->addWidget(buildSidebar());
  body->addWidget(PreferencesLook::divider(Qt::Vertical));
  content_ = new QVBoxLayout;
  content_->setContentsMargins(0, 0, 0, 0);
  body->addLayout(content_, 1);
  column->addLayout(body, 1);

  // Only once the button is inside the dialog does the dialog know it as its default.
  findChild<QPushButton *>(QStringLiteral("doneButton"))->setDefault(true);
  connect(selection_, &MessageViewSelection::toDeleteChanged, this,
          &MessageStyleSettingsView::showDeletionAlert);
  // No row has the keyboard yet, so this builds the pane and marks its row without moving the
  // focus, which is set separately afterwards.
  showPane();
  // The window opens with the keyboard in the list, where Down goes to the next section.
  selectedRow()->setFocus(Qt::OtherFocusReason);
}

MessageStyleSettingsView::~MessageStyleSettingsView() = default;

QWidget *MessageStyleSettingsView::buildHeader() {
  auto *header = new QWidget;
  header->setObjectName(QStringLiteral("optionsHeader"));
  auto *row = new QHBoxLayout(header);
  row->setContentsMargins(optionsHeaderPadding, optionsHeaderPadding, optionsHeaderPadding,
                          optionsHeaderPadding);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(optionsHeaderLineSpacing);
  texts->addWidget(PreferencesLook::plainLabel(tr("Options"), PreferencesLook::TextStyle::title2,
                                               QFont::Bold, QStringLiteral("titleLabel")));
  texts->addWidget(PreferencesLook::secondary(PreferencesLook::plainLabel(
      tr("Personalise Quorvex 5 and manage connected accounts."),
      PreferencesLook::TextStyle::caption, QFont::Normal, QStringLiteral("descriptionLabel"))));
  texts->addWidget(PreferencesLook::secondary(PreferencesLook::plainLabel(
      QuorvexBuildInfo::displayVersion(), PreferencesLook::TextStyle::caption2, QFont::Normal,
      QStringLiteral("versionLabel"))));
  row->addLayout(texts);
  row->addStretch();
  auto *done = new QPushButton(tr("Done"));
  done->setObjectName(QStringLiteral("doneButton"));
  connect(done, &QPushButton::clicked, this, &QDialog::accept);
  row->addWidget(done, 0, Qt::AlignVCenter);
  return header;
}

QWidget *MessageStyleSettingsView::buildSidebar() {
  auto *scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("sidebar"));
  scroll->setFixedWidth(sidebarWidth);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The keyboard is on a row, which shows it, never on the list's frame, which would not (and
  // would scroll on Down with the selection left where it was).
  scroll->setFocusPolicy(Qt::NoFocus);
  sidebar_ = scroll;
  auto *list = new QWidget;
  auto *column = new QVBoxLayout(list);
  column->setContentsMargins(optionsSidebarPadding, optionsSidebarPadding, optionsSidebarPadding,
                             optionsSidebarPadding);
  column->setSpacing(optionsSidebarSpacing);
  // Rows are added in the order of allCases, the same list eventFilter steps through, so Up and
  // Down move to the neighbour seen on screen.
  for (SettingsSection section : SettingsSections::allCases()) {
    auto *row = new SettingsSidebarRow(section);
    connect(row, &CardButton::clicked, this, [this, section] { selectSection(section); });
    row->installEventFilter(this);
    column->addWidget(row);
    rows_.append(row);
  }
  column->addStretch();
  scroll->setWidget(list);
  return scroll;
}

void MessageStyleSettingsView::setPaneFactory(SettingsSection section, PaneFactory factory) {
  // Replaces a factory installed earlier for the same section. For a section not on screen the
  // factory just waits until that section is selected; for the current one the pane is rebuilt at
  // once and its unsaved drafts go with it. The factory must hold a callable, since buildPane
  // calls it unchecked.
  factories_.insert(section, std::move(factory));
  if (section == section_)
    showPane();
}

void MessageStyleSettingsView::setEmoticonSettingsRequest(const std::optional<QUuid> &request) {
  if (request == emoticonSettingsRequest_)
    return;
  // Stored before the section changes, because buildPane hands this member to a new Emoticons
  // pane. Clearing it counts as a change too: A followed by A does nothing the second time, but A,
  // none, A acts on both.
  emoticonSettingsRequest_ = request;
  if (!request)
    return;
  // A pane already on screen is told of the request rather than rebuilt, as selectSection would
  // return early here. The cast yields null for a pane of another type made by a factory, which is
  // then left alone.
  if (section_ == SettingsSection::emoticons) {
    if (auto *emoticons = qobject_cast<EmoticonSettingsView *>(pane_.data()))
      emoticons->setInstallRequest(request);
    return;
  }
  selectSection(SettingsSection::emoticons);
}

void MessageStyleSettingsView::selectSection(SettingsSection section) {
  if (section == section_)
    return;
  section_ = section;
  showPane();
}

QWidget *MessageStyleSettingsView::placeholder(SettingsSection section) const {
  auto *pane = new QWidget;
  pane->setObjectName(QStringLiteral("placeholderPane"));
  auto *column = new QVBoxLayout(pane);
  column->addStretch();
  column->addWidget(PreferencesLook::plainLabel(SettingsSections::title(section),
                                                PreferencesLook::TextStyle::title2, QFont::Bold),
                    0, Qt::AlignHCenter);
  column->addWidget(PreferencesLook::secondary(PreferencesLook::plainLabel(
                        SettingsSections::subtitle(section), PreferencesLook::TextStyle::callout)),
                    0, Qt::AlignHCenter);
  column->addStretch();
  return pane;
}

QWidget *MessageStyleSettingsView::buildPane(SettingsSection section) {
  // Looked up first, so a factory can also replace a built-in pane, not just a placeholder.
  if (const auto factory = factories_.constFind(section); factory != factories_.constEnd())
    return (*factory)();
  // Without a default label, a compiler that checks enum switches can report a section added later
  // but not handled here.
  switch (section) {
  case SettingsSection::avatar:
    return new ProfileAvatarSettingsView(services_.preferences, services_.avatarFolder,
                                         services_.chooseImage);
  case SettingsSection::chatViews:
    return new ChatViewsPane(*selection_);
  case SettingsSection::emoticons:
    return new EmoticonSettingsView(emoticonSettingsRequest_, services_.emoticons);
  case SettingsSection::nightShift:
    return new NightShiftSettingsView(services_.preferences, services_.clock);
  case SettingsSection::sounds:
    return new SoundPackSettingsView(services_.preferences, services_.sounds);
  case SettingsSection::statusIcons:
    return new StatusIconSettingsView(services_.preferences, services_.statusIconResources);
  case SettingsSection::irc:
  case SettingsSection::jabber:
  case SettingsSection::telegram:
    break;
  }
  return placeholder(section);
}

void MessageStyleSettingsView::showPane() {
  if (pane_) {
    // Gone at once: a pane that lingered would still answer the signals it listens to.
    pane_->hide();
    // Deletion waits until control returns to the event loop, so a pane whose own signal led to
    // this call is not destroyed while its code is still running. Until then it is hidden and out
    // of the layout.
    pane_->deleteLater();
    content_->removeWidget(pane_);
  }
  pane_ = buildPane(section_);
  content_->addWidget(pane_);
  for (SettingsSidebarRow *row : std::as_const(rows_))
    row->setSelected(row->section() == section_);
  // The keyboard follows the selection only if it was on a row. When the section changes while the
  // focus is elsewhere, such as on "Done", it is not pulled into the list.
  if (rows_.contains(focusWidget()))
    keepKeyboardOn(selectedRow());
}

// Falls back to the first row when none matches the section, so callers need no null check. It
// relies on buildSidebar having filled rows_.
SettingsSidebarRow *MessageStyleSettingsView::selectedRow() const {
  for (SettingsSidebarRow *row : rows_)
    if (row->section() == section_)
      return row;
  return rows_.first();
}

void MessageStyleSettingsView::keepKeyboardOn(SettingsSidebarRow *row) {
  row->setFocus(Qt::OtherFocusReason);
  sidebar_->ensureWidgetVisible(row);
  // A pane that hands the keyboard to its first field as it shows (it shows in a later turn)
  // would take it out of the list: it comes back to the row after that.
  QMetaObject::invokeMethod(
      row,
      [this, row] {
        // Both conditions are tested when the queued call runs, not when it was posted. After two
        // quick presses of Down, the call for the first row finds it no longer selected and does
        // nothing. A focus that has moved outside the pane is also left alone. With the row as
        // context, the call is dropped if the row is destroyed first.
        if (row->isSelected() && pane_ && pane_->isAncestorOf(focusWidget()))
          row->setFocus(Qt::OtherFocusReason);
      },
      Qt::QueuedConnection);
}

// Up and Down on a row of the list select the row above or below it.
bool MessageStyleSettingsView::eventFilter(QObject *watched, QEvent *event) {
  auto *row = qobject_cast<SettingsSidebarRow *>(watched);
  if (row && event->type() == QEvent::KeyPress) {
    const auto *press = static_cast<QKeyEvent *>(event);
    const int step = press->key() == Qt::Key_Down ? 1 : press->key() == Qt::Key_Up ? -1 : 0;
    // The keypad flag is masked out because arrow keys can carry it, on macOS even those of the
    // main keyboard. Arrows with Shift, Control or another modifier go on to the base class.
    if (step != 0 && (press->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      const QList<SettingsSection> &sections = SettingsSections::allCases();
      // Counted from the row with the keyboard, which Tab may have moved away from the selected
      // one. Up on the first row gives -1 and Down on the last gives sections.size(); neither
      // selects anything, yet the key is still consumed, so the list does not wrap.
      const qsizetype next = sections.indexOf(row->section()) + step;
      if (next >= 0 && next < sections.size()) {
        selectSection(sections[next]);
        // Also where the section was selected already (a row reached by Tab above it).
        keepKeyboardOn(selectedRow());
      }
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void MessageStyleSettingsView::keyPressEvent(QKeyEvent *event) {
  // Key_Return is the main key and Key_Enter the one on the keypad. QLineEdit lets Return travel
  // on to its parent even after emitting returnPressed, which is how it arrives here.
  const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (returnKey && optionsFieldTakesReturn(focusWidget())) {
    // The field has had its Return; pressing "Done" too would close the window and drop what
    // was typed in the pane's other fields.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void MessageStyleSettingsView::showDeletionAlert() {
  const std::optional<AdiumMessageStyle> &style = selection_->toDelete();
  // The signal also comes when the pending style is cleared, which needs no alert. While one alert
  // is open, a further change does not open a second.
  if (!style || deletionAlert_)
    return;
  deletionAlert_ = PreferencesLook::openConfirmation(
      this, tr(MessageViewDeletion::alertTitle), MessageViewDeletion::alertMessage(style->name),
      QStringLiteral("deleteMessageViewAlert"), tr("Delete"), [this](bool confirmed) {
        if (confirmed) {
          // Reached only on "Delete". A returned reason means the style was not deleted, and it is
          // shown in an alert of its own.
          if (const std::optional<QString> failure = MessageViewDeletion::confirm(*selection_))
            showDeletionFailure(*failure);
        }
        // Closed in any way: nothing is pending any more.
        selection_->setToDelete(std::nullopt);
      });
}

void MessageStyleSettingsView::showDeletionFailure(const QString &reason) {
  deletionFailure_ = PreferencesLook::openAlert(this, QString::fromUtf8(deletionFailedTitle),
                                                reason, QStringLiteral("deleteMessageViewFailure"));
}
