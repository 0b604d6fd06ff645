#include "app/ChatListModel.h"

#include "core/ChatViewModel.h"

ChatListModel::ChatListModel(ChatViewModel &viewModel, QObject *parent)
    : QAbstractListModel(parent), viewModel_(viewModel) {
  connect(&viewModel_, &ChatViewModel::chatsChanged, this, &ChatListModel::scheduleRefresh);
  connect(&viewModel_, &ChatViewModel::searchTextChanged, this, &ChatListModel::scheduleRefresh);
  connect(&viewModel_, &ChatViewModel::selectedChatIDChanged, this,
          &ChatListModel::selectionChanged);
  connect(&viewModel_, &ChatViewModel::chatDraftChanged, this, &ChatListModel::draftChanged);
  selectedChatID_ = viewModel_.selectedChatID();
  rows_ = buildRows();
  for (int row = 0; row < rows_.size(); ++row)
    if (!rows_[row].header)
      rowOfChat_.insert(rows_[row].chat.id, row);
}

int ChatListModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ChatListModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size())
    return {};
  const Row &row = rows_[index.row()];
  switch (role) {
  case Qt::DisplayRole:
  case Qt::AccessibleTextRole:
    return row.header ? QString::fromLatin1(archivedHeaderText) : row.chat.title;
  case chatRole:
    return row.header ? QVariant() : QVariant::fromValue(row.chat);
  case selectedRole:
    return isSelected(index.row());
  case headerRole:
    return row.header;
  default:
    return {};
  }
}

const Chat *ChatListModel::chatAt(int row) const {
  if (row < 0 || row >= rows_.size() || rows_[row].header)
    return nullptr;
  return &rows_[row].chat;
}

bool ChatListModel::isHeader(int row) const {
  return row >= 0 && row < rows_.size() && rows_[row].header;
}

bool ChatListModel::isSelected(int row) const {
  const Chat *chat = chatAt(row);
  return chat && selectedChatID_ == chat->id;
}

int ChatListModel::rowOf(const QString &chatID) const {
  return rowOfChat_.value(chatID, -1);
}

void ChatListModel::scheduleRefresh() {
  if (refreshQueued_)
    return;
  refreshQueued_ = true;
  QMetaObject::invokeMethod(this, &ChatListModel::refreshNow, Qt::QueuedConnection);
}

QList<ChatListModel::Row> ChatListModel::buildRows() const {
  const QList<Chat> filtered = viewModel_.filteredChats();
  QList<Row> rows;
  rows.reserve(filtered.size() + 1);
  for (const Chat &chat : filtered)
    if (!chat.isArchived)
      rows.append(Row{false, chat});
  const qsizetype listed = rows.size();
  if (listed == filtered.size())
    return rows;
  rows.append(Row{true, {}});
  for (const Chat &chat : filtered)
    if (chat.isArchived)
      rows.append(Row{false, chat});
  return rows;
}

void ChatListModel::refreshNow() {
  refreshQueued_ = false;
  ++refreshCount_;
  QList<Row> rows = buildRows();
  bool sameOrder = rows.size() == rows_.size();
  for (qsizetype row = 0; sameOrder && row < rows.size(); ++row)
    sameOrder = rows[row].header == rows_[row].header && rows[row].chat.id == rows_[row].chat.id;
  if (sameOrder) {
    const QList<Row> old = std::exchange(rows_, std::move(rows));
    emitChangedRuns(old);
    return;
  }
  beginResetModel();
  rows_ = std::move(rows);
  rowOfChat_.clear();
  rowOfChat_.reserve(rows_.size());
  for (int row = 0; row < rows_.size(); ++row)
    if (!rows_[row].header)
      rowOfChat_.insert(rows_[row].chat.id, row);
  endResetModel();
  emit rowsReplaced();
}

void ChatListModel::emitChangedRuns(const QList<Row> &old) {
  int runStart = -1;
  for (int row = 0; row <= rows_.size(); ++row) {
    const bool changed = row < rows_.size() && !(rows_[row].chat == old[row].chat);
    if (changed && runStart < 0)
      runStart = row;
    if (!changed && runStart >= 0) {
      emit dataChanged(index(runStart), index(row - 1), {chatRole, Qt::DisplayRole});
      runStart = -1;
    }
  }
}

// A keystroke's draft: its row alone, whatever the number of chats. A refresh already queued
// takes it with everything else.
void ChatListModel::draftChanged(const QString &chatID, const QString &draftText) {
  const int row = rowOf(chatID);
  if (refreshQueued_ || row < 0 || rows_[row].chat.draftText == draftText)
    return;
  rows_[row].chat.draftText = draftText;
  emit dataChanged(index(row), index(row), {chatRole, Qt::DisplayRole});
}

void ChatListModel::selectionChanged() {
  const std::optional<QString> previous =
      std::exchange(selectedChatID_, viewModel_.selectedChatID());
  if (previous == selectedChatID_)
    return;
  if (previous)
    repaintRow(rowOf(*previous));
  if (selectedChatID_)
    repaintRow(rowOf(*selectedChatID_));
}

void ChatListModel::repaintRow(int row) {
  if (row >= 0)
    emit dataChanged(index(row), index(row), {selectedRole});
}
