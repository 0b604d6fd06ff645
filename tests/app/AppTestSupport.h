#pragma once

#include <QAbstractItemView>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

// Helpers the window tests share: finding a view's parts by object name and clicking list rows.
namespace apptest {

template <typename T> T *child(const QObject &parent, const char *name) {
  T *found = parent.findChild<T *>(QLatin1String(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

// Shown to whoever looks at the window it is in.
inline bool shown(const QWidget *widget) {
  return widget && widget->isVisibleTo(widget->window()) && widget->window()->isVisible();
}

// Clicks the middle of a row of the list, as the mouse would.
inline void clickRow(QAbstractItemView *list, int row, Qt::MouseButton button = Qt::LeftButton) {
  const QModelIndex index = list->model()->index(row, 0);
  list->scrollTo(index);
  QTest::mouseClick(list->viewport(), button, {}, list->visualRect(index).center());
}

} // namespace apptest
