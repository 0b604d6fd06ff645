#pragma once

#include <QListView>

// The chat list's rows. A row's height follows only from whether it is a header, which changes
// with a new order alone (a model reset): a changed row is repainted where it is, and only
// when it is in view. QListView itself lays every row out again after any change of data,
// which repaints the whole list and grows with the number of chats.
//
// Up and Down ask for the previous or next chat (stepRequested): the view model's selection is
// the only one the rows show. While the list has the keyboard its row for Up and Down carries
// the focus mark (ChatRowDelegate), so gaining or losing the keyboard repaints the rows.
class ChatRowsView : public QListView {
  Q_OBJECT
public:
  using QListView::QListView;

signals:
  // -1 for the previous chat, +1 for the next.
  void stepRequested(int step);

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                   const QList<int> &roles = QList<int>()) override;
};
