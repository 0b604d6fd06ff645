#include "app/ChatRowsView.h"

void ChatRowsView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                               const QList<int> &roles) {
  if (!model() || viewport()->height() <= 0)
    return;
  const int rows = model()->rowCount(rootIndex());
  const QModelIndex top = indexAt(QPoint(0, 0));
  const QModelIndex bottom = indexAt(QPoint(0, viewport()->height() - 1));
  const int first = std::max(topLeft.row(), top.isValid() ? top.row() : 0);
  const int last = std::min(bottomRight.row(), bottom.isValid() ? bottom.row() : rows - 1);
  // Row by row, so that the base repaints each row alone rather than the whole list.
  for (int row = first; row <= last; ++row) {
    const QModelIndex changed = model()->index(row, modelColumn(), rootIndex());
    QAbstractItemView::dataChanged(changed, changed, roles);
  }
}
