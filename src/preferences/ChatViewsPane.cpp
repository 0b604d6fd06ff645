/*
 * Builds the pane once and afterwards only follows the signals of the selection and of its style
 * manager. A click on a card sets the inspected selection, Apply makes that the selected one, and
 * both changes return through refreshMarks. Cards stay for the pane's life, while rows are deleted
 * and made again when the installed styles change. Both kinds are looked up in marked_ by
 * selection string, so that table has to change together with the rows.
 */
#include "preferences/ChatViewsPane.h"

#include "core/RoundedPlate.h"
#include "core/SystemColors.h"
#include "preferences/BuiltInStyleCard.h"
#include "preferences/InstalledStyleRow.h"
#include "preferences/MessageViewSelection.h"
#include "preferences/PreferencesLook.h"
#include "transcript/AdiumMessageStyleManager.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int chatViewsPadding = 22;
constexpr int chatViewsSpacing = 16;
constexpr int chatViewsHeaderPadding = 14;
constexpr int chatViewsHeaderSpacing = 12;
constexpr int chatViewsHeaderLineSpacing = 3;
constexpr qreal chatViewsHeaderRadius = 12;
constexpr qreal chatViewsHeaderTint = 0.07;
constexpr int chatViewsGridSpacing = 16;
constexpr int chatViewsRowSpacing = 12;
constexpr int chatViewsColumns = 2;
} // namespace

ChatViewsPane::ChatViewsPane(MessageViewSelection &selection, QWidget *parent)
    : QScrollArea(parent), selection_(selection) {
  setObjectName(QStringLiteral("chatViewsPane"));
  QVBoxLayout *column = PreferencesLook::scrollingColumn(this, chatViewsPadding, chatViewsSpacing);
  column->addWidget(buildHeader());
  column->addWidget(buildCardGrid());

  installed_ = new QWidget;
  installed_->setObjectName(QStringLiteral("installedStyles"));
  auto *installedColumn = new QVBoxLayout(installed_);
  installedColumn->setContentsMargins(0, 0, 0, 0);
  installedColumn->setSpacing(chatViewsSpacing);
  installedColumn->addWidget(PreferencesLook::divider());
  installedColumn->addWidget(PreferencesLook::plainLabel(
      tr("Installed Quorvex Message Views"), PreferencesLook::TextStyle::headline, QFont::Normal,
      QStringLiteral("installedHeading")));
  rowsLayout_ = new QVBoxLayout;
  rowsLayout_->setSpacing(chatViewsRowSpacing);
  installedColumn->addLayout(rowsLayout_);
  column->addWidget(installed_);

  column->addWidget(PreferencesLook::secondary(PreferencesLook::plainLabel(
      tr("Install more by opening a .quorvexview file in the file manager."),
      PreferencesLook::TextStyle::caption, QFont::Normal, QStringLiteral("installHint"))));
  column->addStretch();

  AdiumMessageStyleManager &styles = selection_.styles();
  connect(&styles, &AdiumMessageStyleManager::stylesChanged, this, &ChatViewsPane::rebuildRows);
  connect(&styles, &AdiumMessageStyleManager::variantRevisionChanged, this,
          &ChatViewsPane::refreshRows);
  connect(&selection_, &MessageViewSelection::inspectedChanged, this, &ChatViewsPane::refreshMarks);
  connect(&selection_, &MessageViewSelection::selectedChanged, this, &ChatViewsPane::refreshMarks);
  // Comes last because it fills rowsLayout_ and, through markAll, writes to the header's labels
  // and the Apply button, which must exist by then.
  rebuildRows();
}

QWidget *ChatViewsPane::buildHeader() {
  auto *header = new RoundedPlate(chatViewsHeaderRadius, [](const QWidget *) {
    return PreferencesLook::withOpacity(SystemColors::blue, chatViewsHeaderTint);
  });
  header->setObjectName(QStringLiteral("selectionHeader"));
  auto *row = new QHBoxLayout(header);
  row->setContentsMargins(chatViewsHeaderPadding, chatViewsHeaderPadding, chatViewsHeaderPadding,
                          chatViewsHeaderPadding);
  row->setSpacing(chatViewsHeaderSpacing);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(chatViewsHeaderLineSpacing);
  headerTitle_ = PreferencesLook::plainLabel({}, PreferencesLook::TextStyle::body, QFont::DemiBold,
                                             QStringLiteral("selectedLabel"));
  headerNote_ = PreferencesLook::secondary(PreferencesLook::plainLabel(
      {}, PreferencesLook::TextStyle::caption, QFont::Normal, QStringLiteral("selectionNote")));
  texts->addWidget(headerTitle_);
  texts->addWidget(headerNote_);
  row->addLayout(texts, 1);
  apply_ = new QPushButton(tr("Apply"));
  apply_->setObjectName(QStringLiteral("applyButton"));
  apply_->setAutoDefault(false);
  // The handler updates no mark or label itself: refreshMarks is connected to selectedChanged and
  // does that for changes from elsewhere too.
  connect(apply_, &QPushButton::clicked, this,
          [this] { selection_.setSelected(selection_.inspected()); });
  row->addWidget(apply_);
  return header;
}

QWidget *ChatViewsPane::buildCardGrid() {
  auto *grid = new QWidget;
  grid->setObjectName(QStringLiteral("styleCards"));
  auto *layout = new QGridLayout(grid);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(chatViewsGridSpacing);
  const QList<MessageViewStyle> &styles = MessageViewStyles::allCases();
  for (qsizetype i = 0; i < styles.size(); ++i) {
    auto *card = new BuiltInStyleCard(styles[i]);
    // The card can be captured as a plain pointer, since the connection ends when the card is
    // destroyed.
    connect(card, &CardButton::clicked, this,
            [this, card] { selection_.setInspected(card->selection()); });
    // Fills the grid row by row: with two columns, index 3 goes to row 1, column 1.
    layout->addWidget(card, int(i / chatViewsColumns), int(i % chatViewsColumns));
    cards_.append(card);
    marked_.insert(card->selection(), card);
  }
  // Equal stretch gives the columns an equal share of the spare width.
  for (int column = 0; column < chatViewsColumns; ++column)
    layout->setColumnStretch(column, 1);
  return grid;
}

// The old rows leave marked_ while they still exist, because their keys are read from the rows
// themselves. Deleting them first would leave dangling pointers in the table. A deleted widget
// also leaves its layout, so rowsLayout_ needs no clearing.
void ChatViewsPane::rebuildRows() {
  for (InstalledStyleRow *row : std::as_const(rows_))
    marked_.remove(row->selection());
  qDeleteAll(rows_);
  rows_.clear();
  for (const AdiumMessageStyle &style : selection_.styles().styles()) {
    auto *row = new InstalledStyleRow(style, selection_);
    rowsLayout_->addWidget(row);
    rows_.append(row);
    marked_.insert(row->selection(), row);
  }
  // Hides the divider and the heading along with the empty list when no style is installed.
  installed_->setVisible(!rows_.isEmpty());
  markAll();
}

// Keeps the row widgets and their marks, as a new variant does not change which styles are
// installed.
void ChatViewsPane::refreshRows() {
  for (InstalledStyleRow *row : std::as_const(rows_))
    row->refresh();
}

// Marks every card and row, which is needed after a rebuild because new rows have not been given
// their state yet. The closing refreshMarks brings the header up to date and records the current
// selections for the next change.
void ChatViewsPane::markAll() {
  markedInspected_.clear();
  markedSelected_.clear();
  const QString inspected = selection_.inspected();
  const QString selected = selection_.selected();
  for (auto found = marked_.cbegin(); found != marked_.cend(); ++found)
    mark(found.key(), inspected, selected);
  refreshMarks();
}

// A selection with no card or row, such as an empty one or a style since removed, gives a null
// target. Both casts then give null and nothing happens.
void ChatViewsPane::mark(const QString &selection, const QString &inspected,
                         const QString &selected) {
  CardButton *target = marked_.value(selection);
  if (auto *card = qobject_cast<BuiltInStyleCard *>(target))
    card->setMarks(selection == inspected, selection == selected);
  else if (auto *row = qobject_cast<InstalledStyleRow *>(target))
    row->setMarks(selection == inspected, selection == selected);
}

void ChatViewsPane::refreshMarks() {
  const QString inspected = selection_.inspected();
  const QString selected = selection_.selected();
  headerTitle_->setText(tr("Selected: ") + selection_.inspectedName());
  headerNote_->setText(inspected == selected
                           ? tr("This is the active message style.")
                           : tr("Review your selection, then activate it when ready."));
  apply_->setEnabled(inspected != selected);
  // If A is inspected and selected and B is then clicked, the list is A, A, B, A: A becomes
  // selected only and B inspected only. Repeats do no harm, since mark works out the state from
  // the current selections rather than toggling it.
  for (const QString &changed : {markedInspected_, markedSelected_, inspected, selected})
    mark(changed, inspected, selected);
  // Recorded after the loop, which still needs the previous selections to take their marks away.
  markedInspected_ = inspected;
  markedSelected_ = selected;
}
