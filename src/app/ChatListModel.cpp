/*
 * Presents the view model's chats as list rows, with the archived chats last and a header row
 * before them when there are some. The header isn't in chats_, so row numbers and chat indexes
 * differ after it and are converted by indexOfRow() and rowOfIndex(). Chat and search signals are
 * gathered into one queued refresh, which updates the changed chats or, failing that, rebuilds
 * from the filtered list. Selection and draft changes are handled at once, as they touch few rows.
 */
#include "app/ChatListModel.h"

#include "core/ChatViewModel.h"

#include <algorithm>

namespace {

// Whether the chat keeps its place in the rows: what orders them is unchanged.
bool keepsItsPlace(const Chat &shown, const Chat &now) {
  // Any other difference, such as a new title or draft, can be drawn in place without moving the
  // row.
  return shown.lastActivityTimestamp == now.lastActivityTimestamp &&
         shown.isPinned == now.isPinned && shown.isArchived == now.isArchived;
}

} // namespace

ChatListModel::ChatListModel(ChatViewModel &viewModel, QObject *parent)
    : QAbstractListModel(parent), viewModel_(viewModel) {
  connect(&viewModel_, &ChatViewModel::chatsChanged, this, &ChatListModel::scheduleRefresh);
  connect(&viewModel_, &ChatViewModel::searchTextChanged, this, &ChatListModel::searchChanged);
  connect(&viewModel_, &ChatViewModel::selectedChatIDChanged, this,
          &ChatListModel::selectionChanged);
  connect(&viewModel_, &ChatViewModel::chatDraftChanged, this, &ChatListModel::draftChanged);
  // The selection and the rows are read directly here, since the signals report later changes
  // only.
  selectedChatID_ = viewModel_.selectedChatID();
  refreshWhole();
}

int ChatListModel::rowCount(const QModelIndex &parent) const {
  // A list has no rows below a row, so a valid parent gives 0. The header adds one row when
  // present.
  return parent.isValid() ? 0 : int(chats_.chats().size()) + (headerRow_ < 0 ? 0 : 1);
}

QVariant ChatListModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= rowCount())
    return {};
  const bool header = isHeader(index.row());
  switch (role) {
  case Qt::DisplayRole:
  case Qt::AccessibleTextRole:
    // chatAt() can't be null here: the row is in range and isn't the header.
    return header ? QString::fromLatin1(archivedHeaderText) : chatAt(index.row())->title;
  case chatRole:
    return header ? QVariant() : QVariant::fromValue(*chatAt(index.row()));
  case selectedRole:
    return isSelected(index.row());
  case headerRole:
    return header;
  default:
    return {};
  }
}

// With five chats of which the last two are archived, headerRow_ is 3: rows 0 to 2 are indexes 0
// to 2, row 3 is the header and row 4 is index 3.
qsizetype ChatListModel::indexOfRow(int row) const {
  return headerRow_ >= 0 && row > headerRow_ ? row - 1 : row;
}

// The inverse of indexOfRow(). The comparison includes equality because the first archived chat
// has the header's row number as its index: with the header at 3, index 3 gives row 4.
int ChatListModel::rowOfIndex(qsizetype index) const {
  return int(headerRow_ >= 0 && index >= headerRow_ ? index + 1 : index);
}

// Null for the header and for rows out of range. The pointer refers into chats_, so it shouldn't
// be kept across a change of the list.
const Chat *ChatListModel::chatAt(int row) const {
  if (row < 0 || row >= rowCount() || row == headerRow_)
    return nullptr;
  return &chats_.chats()[indexOfRow(row)];
}

// The test for a negative row matters: headerRow_ is -1 without a header, and row -1 would then
// match.
bool ChatListModel::isHeader(int row) const {
  return row >= 0 && row == headerRow_;
}

bool ChatListModel::isSelected(int row) const {
  const Chat *chat = chatAt(row);
  return chat && selectedChatID_ == chat->id;
}

// A selected chat that isn't among the rows, for instance one hidden by a search, falls back to
// the first chat.
int ChatListModel::keyboardRow() const {
  if (const int selected = selectedChatID_ ? rowOf(*selectedChatID_) : -1; selected >= 0)
    return selected;
  return firstChatRow();
}

// The header is at row 0 when all listed chats are archived, and the first chat is then row 1. An
// empty list gives -1.
int ChatListModel::firstChatRow() const {
  const int first = headerRow_ == 0 ? 1 : 0;
  return chatAt(first) ? first : -1;
}

int ChatListModel::rowOf(const QString &chatID) const {
  const qsizetype index = chats_.position(chatID);
  return index < 0 ? -1 : rowOfIndex(index);
}

// Several changes before the event loop runs again cost one refresh.
void ChatListModel::scheduleRefresh() {
  if (refreshQueued_)
    return;
  refreshQueued_ = true;
  QMetaObject::invokeMethod(this, &ChatListModel::refreshNow, Qt::QueuedConnection);
}

void ChatListModel::searchChanged() {
  // A changed search can add or remove chats that haven't changed themselves, so the list of
  // changed chats isn't enough.
  wholeDue_ = true;
  scheduleRefresh();
}

void ChatListModel::placeHeader() {
  const qsizetype firstArchived = chats_.firstArchived();
  // No archived chat means no header, written as -1.
  headerRow_ = firstArchived < chats_.chats().size() ? int(firstArchived) : -1;
}

void ChatListModel::refreshNow() {
  // Cleared first, so a change signalled during the refresh queues another one.
  refreshQueued_ = false;
  ++refreshCount_;
  // The exchange stands first so that the flag is cleared whichever way the refresh goes. The
  // short way is tried only without a search text, because it doesn't apply the filter.
  if (!std::exchange(wholeDue_, false) && viewModel_.searchText().isEmpty() && refreshChanged())
    return;
  refreshWhole();
}

// Returns false, with nothing touched, when the view model can't tell what changed since the
// revision seen; the caller then rebuilds everything.
bool ChatListModel::refreshChanged() {
  const std::optional<QStringList> changed = viewModel_.chatsChangedSince(seenRevision_);
  if (!changed)
    return false;
  seenRevision_ = viewModel_.chatsRevision();
  QList<OrderedChatList::Change> changes;
  QStringList repainted;
  bool moves = false;
  for (const QString &id : *changed) {
    const Chat *now = viewModel_.chat(id);
    const Chat *shown = chats_.find(id);
    // A chat unknown on both sides, such as one added and removed between two refreshes, needs no
    // row.
    if (!now && !shown)
      continue;
    // Already equal, as after draftChanged() has copied a draft and nothing else changed.
    if (now && shown && *now == *shown)
      continue;
    moves = moves || !now || !shown || !keepsItsPlace(*shown, *now);
    // A null chat stands for a removal. The pointer leads into the view model, so the changes are
    // applied before this function returns.
    changes.append({id, now});
    repainted.append(id);
  }
  if (changes.isEmpty())
    return true;
  // An added, removed or reordered chat can shift other rows and the header, so the views are
  // reset instead of being told of single rows.
  if (moves) {
    beginResetModel();
    chats_.apply(changes);
    placeHeader();
    endResetModel();
    emit rowsReplaced();
    return true;
  }
  // Each chat stays in its row: only those rows are drawn again.
  QList<int> rows;
  // Without moves each change has both a shown and a current chat, so neither pointer is null.
  for (const OrderedChatList::Change &change : std::as_const(changes)) {
    *chats_.edit(change.key) = *change.chat;
    rows.append(rowOf(change.key));
  }
  emitChangedRows(std::move(rows));
  return true;
}

void ChatListModel::refreshWhole() {
  seenRevision_ = viewModel_.chatsRevision();
  const QList<Chat> filtered = viewModel_.filteredChats();
  QList<Chat> chats;
  QStringList ids;
  chats.reserve(filtered.size());
  ids.reserve(filtered.size());
  // Two passes put the unarchived chats first and keep the filtered order within each group.
  for (const bool archived : {false, true})
    for (const Chat &chat : filtered)
      if (chat.isArchived == archived) {
        chats.append(chat);
        ids.append(chat.id);
      }
  // The old rows are kept to find which chats differ once the new ones are in place.
  const QList<Chat> old = chats_.chats();
  const int oldHeader = headerRow_;
  bool sameOrder = old.size() == chats.size();
  for (qsizetype index = 0; sameOrder && index < chats.size(); ++index)
    sameOrder = old[index].id == ids[index];
  if (sameOrder) {
    chats_.assign(std::move(chats), std::move(ids));
    placeHeader();
  }
  // The same chats in the same rows: only those with changed content are announced, and views keep
  // their position.
  if (sameOrder && headerRow_ == oldHeader) {
    QList<int> rows;
    for (qsizetype index = 0; index < old.size(); ++index)
      if (!(old[index] == chats_.chats()[index]))
        rows.append(rowOfIndex(index));
    emitChangedRows(std::move(rows));
    return;
  }
  beginResetModel();
  if (!sameOrder) {
    chats_.assign(std::move(chats), std::move(ids));
    placeHeader();
  }
  endResetModel();
  emit rowsReplaced();
}

// One dataChanged per run of neighbouring rows.
void ChatListModel::emitChangedRows(QList<int> rows) {
  // Runs can be found only in sorted rows: 5, 2, 3 becomes 2, 3, 5 and gives two signals, 2 to 3
  // and 5 alone.
  std::sort(rows.begin(), rows.end());
  for (qsizetype first = 0; first < rows.size();) {
    qsizetype last = first;
    while (last + 1 < rows.size() && rows[last + 1] == rows[last] + 1)
      ++last;
    emit dataChanged(index(rows[first]), index(rows[last]), {chatRole, Qt::DisplayRole});
    first = last + 1;
  }
}

// A keystroke's draft: its row alone, whatever the number of chats. A refresh already queued
// takes it with everything else.
void ChatListModel::draftChanged(const QString &chatID, const QString &draftText) {
  const int row = rowOf(chatID);
  if (refreshQueued_ || row < 0 || chatAt(row)->draftText == draftText)
    return;
  // The draft plays no part in the order, so the copy is edited in place.
  chats_.edit(chatID)->draftText = draftText;
  emit dataChanged(index(row), index(row), {chatRole, Qt::DisplayRole});
}

void ChatListModel::selectionChanged() {
  // The stored selection is replaced before any repaint, so data() answers with the new one.
  const std::optional<QString> previous =
      std::exchange(selectedChatID_, viewModel_.selectedChatID());
  if (previous == selectedChatID_)
    return;
  const int before = previous ? rowOf(*previous) : -1;
  const int now = selectedChatID_ ? rowOf(*selectedChatID_) : -1;
  repaintRow(before);
  repaintRow(now);
  // While no listed chat is selected, the first chat's row shows the focused list's mark.
  if (before < 0 || now < 0)
    repaintRow(firstChatRow());
}

// Accepts -1 for a chat without a row and then does nothing.
void ChatListModel::repaintRow(int row) {
  if (row >= 0)
    emit dataChanged(index(row), index(row), {selectedRole});
}
