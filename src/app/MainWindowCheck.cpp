/*
 * Gathers the visible main windows by title, orders them by number, closes all but the lowest and
 * brings that one forward.
 */
#include "app/MainWindowCheck.h"

#include "app/MainWindow.h"

#include <QApplication>
#include <algorithm>

namespace MainWindowCheck {

void activate(QWidget *window) {
  // Just the minimised flag is cleared, so a window that was also maximised comes back maximised.
  if (window->isMinimized())
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->raise();
  window->activateWindow();
}

void run() {
  QList<MainWindow *> windows;
  for (QWidget *widget : QApplication::topLevelWidgets()) {
    auto *window = qobject_cast<MainWindow *>(widget);
    if (window && window->isVisible() &&
        window->windowTitle() == QLatin1String(MainWindow::windowTitleText))
      windows.append(window);
  }
  if (windows.isEmpty())
    return;
  std::stable_sort(windows.begin(), windows.end(), [](const MainWindow *a, const MainWindow *b) {
    return a->windowNumber() < b->windowNumber();
  });
  // Index 0 is spared: windows 3, 1, 2 sort to 1, 2, 3, and 2 and 3 are closed.
  for (qsizetype index = 1; index < windows.size(); ++index)
    windows[index]->close();
  activate(windows.first());
}

} // namespace MainWindowCheck
