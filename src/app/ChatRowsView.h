#pragma once

#include <QListView>

// The chat list's rows. A row's height follows only from whether it is a header, which changes
// with a new order alone (a model reset): a changed row is repainted where it is, and only
// when it is in view. QListView itself lays every row out again after any change of data,
// which repaints the whole list and grows with the number of chats.
class ChatRowsView : public QListView {
  Q_OBJECT
public:
  using QListView::QListView;

protected:
  void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                   const QList<int> &roles = QList<int>()) override;
};
