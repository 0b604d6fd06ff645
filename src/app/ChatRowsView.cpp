/*
 * Turns plain Up and Down into step requests, repaints on a change of keyboard focus, and limits
 * the repaint after a data change to the changed rows in view.
 */
#include "app/ChatRowsView.h"

#include <QKeyEvent>

namespace {

struct ChatRowsStepKey {
  Qt::Key key;
  int step;
};

constexpr ChatRowsStepKey chatRowsStepKeys[] = {{Qt::Key_Up, -1}, {Qt::Key_Down, 1}};

} // namespace

void ChatRowsView::keyPressEvent(QKeyEvent *event) {
  // Arrow keys can arrive flagged as keypad keys, as on macOS. With another modifier, such as
  // Shift, the key goes to QListView.
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier)
    for (const ChatRowsStepKey &entry : chatRowsStepKeys)
      if (event->key() == entry.key) {
        emit stepRequested(entry.step);
        event->accept();
        return;
      }
  QListView::keyPressEvent(event);
}

void ChatRowsView::focusInEvent(QFocusEvent *event) {
  QListView::focusInEvent(event);
  viewport()->update();
}

void ChatRowsView::focusOutEvent(QFocusEvent *event) {
  QListView::focusOutEvent(event);
  viewport()->update();
}

void ChatRowsView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                               const QList<int> &roles) {
  if (!model() || viewport()->height() <= 0)
    return;
  const int rows = model()->rowCount(rootIndex());
  const QModelIndex top = indexAt(QPoint(0, 0));
  const QModelIndex bottom = indexAt(QPoint(0, viewport()->height() - 1));
  // With rows 10 to 19 in view, a change of rows 0 to 40 gives 10 to 19; a change of rows 30 to 40
  // gives 30 to 19, so the loop does not run.
  const int first = std::max(topLeft.row(), top.isValid() ? top.row() : 0);
  const int last = std::min(bottomRight.row(), bottom.isValid() ? bottom.row() : rows - 1);
  // Row by row, so that the base repaints each row alone rather than the whole list.
  for (int row = first; row <= last; ++row) {
    const QModelIndex changed = model()->index(row, modelColumn(), rootIndex());
    QAbstractItemView::dataChanged(changed, changed, roles);
  }
}
