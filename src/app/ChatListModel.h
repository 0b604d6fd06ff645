#pragma once

#include "core/ChatModel.h"
#include "core/OrderedChatList.h"

#include <QAbstractListModel>
#include <QList>
#include <optional>

class ChatViewModel;

// The rows of the chat list over the chat view model: the filtered chats that are not
// archived, in the view model's order, then, when any filtered chat is archived, a header row
// and the archived ones. Changes of the view model are taken once per turn of the event loop,
// however many came, and only the chats that changed are taken again (all of them when the
// view model's list was replaced, or while searching): a change that keeps the rows' order
// repaints only the rows that changed (one dataChanged per run of neighbouring rows); one that
// moves, adds or removes rows lays the list out anew once.
class ChatListModel : public QAbstractListModel {
  Q_OBJECT
public:
  enum Role { chatRole = Qt::UserRole + 1, selectedRole, headerRole };
  static constexpr auto archivedHeaderText = "Archived Chats";

  explicit ChatListModel(ChatViewModel &viewModel, QObject *parent = nullptr);

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

  // The chat of a row; nothing for the header row or a row out of range.
  const Chat *chatAt(int row) const;
  bool isHeader(int row) const;
  bool isSelected(int row) const;
  // The row the list's Up and Down keys start from: the selected chat's, else the first chat's
  // (where Down goes); -1 when no chat is listed.
  int keyboardRow() const;
  // The row of the chat with this id, or -1.
  int rowOf(const QString &chatID) const;

  // Takes the view model's state now instead of at the end of the turn.
  void refreshNow();
  // How many times the rows were taken up again, for the benchmarks.
  qint64 refreshCount() const { return refreshCount_; }

signals:
  // The rows were replaced (not only repainted).
  void rowsReplaced();

private:
  void scheduleRefresh();
  void searchChanged();
  void selectionChanged();
  void draftChanged(const QString &chatID, const QString &draftText);
  // The changed chats only; false when they cannot be taken so.
  bool refreshChanged();
  void refreshWhole();
  // Puts the header row before the first archived chat, or takes it away.
  void placeHeader();
  int firstChatRow() const;
  qsizetype indexOfRow(int row) const;
  int rowOfIndex(qsizetype index) const;
  void emitChangedRows(QList<int> rows);
  void repaintRow(int row);

  ChatViewModel &viewModel_;
  // The rows' chats in their order; the header row goes before the first archived chat.
  OrderedChatList chats_{OrderedChatList::Order::archivedLast};
  int headerRow_ = -1; // none while no chat is archived
  quint64 seenRevision_ = 0;
  bool wholeDue_ = true;
  std::optional<QString> selectedChatID_;
  bool refreshQueued_ = false;
  qint64 refreshCount_ = 0;
};

Q_DECLARE_METATYPE(Chat)
