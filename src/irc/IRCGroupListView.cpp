/*
 * Shows the session's rooms as a searchable column of sections, with an error line above and a
 * placeholder page for when there are no rooms. Signals from the session and edits of the search
 * text lead to the refresh methods, which read the session afresh and adjust the existing widgets.
 * refreshRooms() does most of the work: it filters the rooms, matches them to sections by id and
 * brings the layout into the same order.
 */
#include "irc/IRCGroupListView.h"

#include "core/ListColumnParts.h"
#include "core/PlainLabel.h"
#include "core/SystemColors.h"
#include "irc/IRCConnectionManager.h"
#include "irc/IRCRoomSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

using Kind = IRCSession::State::Kind;

constexpr int partSpacing = 10;
constexpr int errorHorizontalPadding = 12;
constexpr int roomSpacing = 8;
constexpr int columnHorizontalPadding = 14;
constexpr int columnBottomPadding = 12;

// Pairs a connection kind with its fixed sentence. The text stays a plain literal so that the
// table can be constexpr, and emptyDescription() decodes it.
struct StateDescription {
  Kind kind;
  const char *text; // UTF-8
};

// The failed state is missing here on purpose: it shows its own sentence.
constexpr StateDescription stateDescriptions[] = {
    {Kind::notConfigured, "Add an IRC server and channels in Options."},
    {Kind::connecting, "Connecting to the IRC server…"},
    {Kind::online, "Connected. Add channels in Options to join their chats."},
    {Kind::offline, "IRC is currently offline."},
};

bool matches(const QString &text, const QString &search) {
  return text.contains(search, Qt::CaseInsensitive);
}

} // namespace

IRCGroupListView::IRCGroupListView(IRCConnectionManager &session, QWidget *parent)
    : QWidget(parent), session_(session) {
  setBackgroundRole(QPalette::Window);
  setAutoFillBackground(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(partSpacing);
  layout->addWidget(makeSearchBar());

  // Error sentences come from the server or the session.
  error_ = PlainLabel::inPoints(-2, this);
  PlainLabel::setTextColour(error_, SystemColors::errorRed);
  error_->setWordWrap(true);
  error_->setContentsMargins(errorHorizontalPadding, 0, errorHorizontalPadding, 0);
  error_->hide();
  layout->addWidget(error_);

  content_ = new QStackedWidget(this);
  content_->addWidget(makeEmptyState());

  scroll_ = new QScrollArea(content_);
  scroll_->setFrameShape(QFrame::NoFrame);
  // The column takes the width of the viewport, so sections have to fit it: there is no horizontal
  // scroll bar to reach the rest.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *column = new QWidget(scroll_);
  column->setBackgroundRole(QPalette::Window);
  column_ = new QVBoxLayout(column);
  column_->setContentsMargins(columnHorizontalPadding, 0, columnHorizontalPadding,
                              columnBottomPadding);
  column_->setSpacing(roomSpacing);
  // The stretch stays the last item, since refreshRooms() inserts sections before it; it keeps a
  // few rooms at the top instead of spreading them over the height.
  column_->addStretch(1);
  scroll_->setWidget(column);
  content_->addWidget(scroll_);
  layout->addWidget(content_, 1);

  connect(&session_, &IRCConnectionManager::roomsChanged, this, &IRCGroupListView::refreshRooms);
  connect(&session_, &IRCConnectionManager::stateChanged, this,
          &IRCGroupListView::refreshEmptyState);
  connect(&session_, &IRCConnectionManager::chatErrorChanged, this,
          &IRCGroupListView::refreshError);
  // This also sets the empty state, so only the error is left to fill in.
  refreshRooms();
  refreshError();
}

QWidget *IRCGroupListView::makeSearchBar() {
  auto *bar = new ListSearchBar(QString::fromLatin1(searchPrompt), this);
  searchField_ = bar->field();
  connect(searchField_, &QLineEdit::textChanged, this, &IRCGroupListView::setSearchText);
  return bar;
}

QWidget *IRCGroupListView::makeEmptyState() {
  auto *state =
      new EmptyListState(QStringLiteral("person.3"), QString::fromLatin1(emptyTitle), this);
  emptyState_ = state;
  emptyDescription_ = state->descriptionLabel();
  return emptyState_;
}

void IRCGroupListView::setSearchText(const QString &text) {
  searchText_ = text;
  // While the user types, the field already holds the text, and setting it again would move the
  // cursor to the end. When the text comes from elsewhere, setText() emits textChanged and enters
  // this method once more, where the two are equal and it stops.
  if (searchField_->text() != text)
    searchField_->setText(text);
  refreshRooms();
}

QList<IRCRoom> IRCGroupListView::filteredRooms() const {
  const QList<IRCRoom> rooms = session_.rooms();
  if (searchText_.isEmpty())
    return rooms;
  QList<IRCRoom> shown;
  for (const IRCRoom &room : rooms) {
    const bool memberMatches =
        std::any_of(room.members.cbegin(), room.members.cend(),
                    [&](const IRCMember &member) { return matches(member.nickname, searchText_); });
    if (matches(room.name, searchText_) || memberMatches)
      shown.append(room);
  }
  return shown;
}

QList<IRCMember> IRCGroupListView::members(const IRCRoom &room) const {
  // A search for "ann" lists everyone in #announce, as the name matches, but only Anna and others
  // like her in #dev.
  if (searchText_.isEmpty() || matches(room.name, searchText_))
    return room.members;
  QList<IRCMember> shown;
  for (const IRCMember &member : room.members)
    if (matches(member.nickname, searchText_))
      shown.append(member);
  return shown;
}

void IRCGroupListView::setUnfolded(const QString &roomID, bool unfolded) {
  if (unfolded)
    collapsed_.remove(roomID);
  else
    collapsed_.insert(roomID);
  // A room that is away or filtered out has no section; its fold state is still recorded above and
  // applied when refreshRooms() makes one.
  if (IRCRoomSection *shown = sections_.value(roomID)) {
    shown->setUnfolded(unfolded);
    // refreshRooms() skips the rows of folded rooms, so they may be missing or out of date and are
    // filled at this point.
    if (unfolded)
      shown->setMembers(members(shown->room()));
  }
}

QString IRCGroupListView::emptyDescription(const IRCSession::State &state) {
  for (const StateDescription &description : stateDescriptions)
    if (description.kind == state.kind)
      return QString::fromUtf8(description.text);
  // Reached by a kind that the table doesn't list.
  return state.failure;
}

bool IRCGroupListView::showsEmptyState() const {
  return content_->currentWidget() == emptyState_;
}

QList<IRCRoomSection *> IRCGroupListView::sections() const {
  return order_;
}

// Works in three steps: update or create a section for each filtered room, remove the sections no
// longer wanted, then lay out again if the order differs.
void IRCGroupListView::refreshRooms() {
  QList<IRCRoomSection *> order;
  QSet<QString> shownIDs;
  for (const IRCRoom &room : filteredRooms()) {
    const QString id = room.id();
    // The first room with an id wins. A repeated one would put the same section into the order
    // twice.
    if (shownIDs.contains(id))
      continue;
    shownIDs.insert(id);
    IRCRoomSection *shown = sections_.value(id);
    if (!shown) {
      shown = new IRCRoomSection(scroll_->widget());
      connect(shown, &IRCRoomSection::foldToggled, this,
              [this, id](bool unfold) { setUnfolded(id, unfold); });
      // The lambda holds the id rather than the room, so a press opens the room as setRoom() last
      // stored it, not as it was when the section was made.
      connect(shown, &IRCRoomSection::openRequested, this, [this, id] {
        if (const IRCRoomSection *pressed = sections_.value(id))
          session_.openRoom(pressed->room());
      });
      sections_.insert(id, shown);
    }
    shown->setRoom(room);
    const bool unfolded = isUnfolded(id);
    shown->setUnfolded(unfolded);
    // Member rows are worked out for unfolded rooms only.
    if (unfolded)
      shown->setMembers(members(room));
    order.append(shown);
  }

  // Rooms hidden by the search lose their section here too. Their fold state lives in collapsed_,
  // so they come back as they were.
  for (auto it = sections_.begin(); it != sections_.end();) {
    if (shownIDs.contains(it.key())) {
      ++it;
      continue;
    }
    // The section may be the sender of the click that led here, so it goes later.
    column_->removeWidget(*it);
    (*it)->hide();
    (*it)->deleteLater();
    it = sections_.erase(it);
  }
  // The usual refresh keeps the order and leaves the layout alone. Otherwise all the sections are
  // taken out first, which leaves only the stretch, so that index i is the final place: going from
  // A, B, C to C, A inserts C at 0 and A at 1.
  if (order != order_) {
    for (IRCRoomSection *shown : std::as_const(order))
      column_->removeWidget(shown);
    for (qsizetype i = 0; i < order.size(); ++i)
      column_->insertWidget(int(i), order[i]);
    order_ = order;
  }
  // A child added to a visible parent starts out hidden, so new sections are shown once they have
  // their place.
  for (IRCRoomSection *shown : std::as_const(order_))
    shown->show();
  refreshEmptyState();
}

void IRCGroupListView::refreshEmptyState() {
  // Asks for all rooms, not the filtered ones: a search without hits shows an empty column rather
  // than claiming that there are no rooms.
  content_->setCurrentWidget(session_.rooms().isEmpty() ? emptyState_ : scroll_);
  const QString description = emptyDescription(session_.state());
  if (emptyDescription_->text() != description)
    emptyDescription_->setText(description);
}

void IRCGroupListView::refreshError() {
  const std::optional<QString> error = session_.chatError();
  // Without an error the label is only hidden and keeps its old text, so its visibility, not its
  // text, tells whether there is one.
  error_->setVisible(error.has_value());
  if (error && error_->text() != *error)
    error_->setText(*error);
}
