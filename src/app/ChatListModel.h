#pragma once

#include "core/ChatModel.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <optional>

class ChatViewModel;

// The rows of the chat list over the chat view model: the filtered chats that are not
// archived, in the view model's order, then, when any filtered chat is archived, a header row
// and the archived ones. Changes of the view model are taken once per turn of the event loop,
// however many came: a change that keeps the rows' order repaints only the rows that changed
// (one dataChanged per run of neighbouring rows); one that moves, adds or removes rows lays the
// list out anew once.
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
  struct Row {
    bool header = false;
    Chat chat;
  };
  void scheduleRefresh();
  void selectionChanged();
  void draftChanged(const QString &chatID, const QString &draftText);
  QList<Row> buildRows() const;
  void emitChangedRuns(const QList<Row> &old);
  void repaintRow(int row);

  ChatViewModel &viewModel_;
  QList<Row> rows_;
  QHash<QString, int> rowOfChat_;
  std::optional<QString> selectedChatID_;
  bool refreshQueued_ = false;
  qint64 refreshCount_ = 0;
};

Q_DECLARE_METATYPE(Chat)
