#include "support/transcript/ReaderMouse.h"

#include "core/HtmlEscaping.h"
#include "support/transcript/WebPageHarness.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

namespace ReaderMouse {

std::optional<QPoint> centre(QWebEngineView &view, const QString &selector) {
  const QVariantList point =
      runInPage(*view.page(),
                QStringLiteral("(() => { const r = document.querySelector(%1)"
                               "?.getBoundingClientRect(); return r ? [r.left + r.width / 2,"
                               " r.top + r.height / 2] : null; })()")
                    .arg(HtmlEscaping::scriptString(selector)))
          .toList();
  if (point.size() != 2)
    return std::nullopt;
  const QPoint at(qRound(point[0].toDouble()), qRound(point[1].toDouble()));
  if (!view.rect().contains(at))
    return std::nullopt;
  return at;
}

void moveTo(QWebEngineView &view, QPoint at) {
  // Sent to the widget: QTest moves the shared display's pointer for a move without buttons.
  QWidget *surface = view.focusProxy();
  if (!surface)
    return;
  QMouseEvent move(QEvent::MouseMove, at, surface->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(surface, &move);
}

bool click(QWebEngineView &view, QPoint at, Qt::MouseButton button,
           Qt::KeyboardModifiers modifiers) {
  QWidget *surface = view.focusProxy();
  if (!surface)
    return false;
  QTest::mouseClick(surface, button, modifiers, at);
  return true;
}

bool clicks(QWebEngineView &view, QPoint at, int count) {
  QWidget *surface = view.focusProxy();
  QWindow *window = surface ? surface->window()->windowHandle() : nullptr;
  if (!window)
    return false;
  // Through the window system's interface, which makes the second press a double click as well.
  const QPoint inWindow = surface->mapTo(surface->window(), at);
  for (int each = 0; each < count; ++each) {
    if (each + 1 < count) {
      QTest::mouseClick(window, Qt::LeftButton, {}, inWindow);
      // QTest keeps its clicks a double-click interval apart: the next follows at once.
      QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
      continue;
    }
    // The last press selects: as a hand lets the button go, once the page has taken it.
    QSignalSpy selected(view.page(), &QWebEnginePage::selectionChanged);
    QTest::mousePress(window, Qt::LeftButton, {}, inWindow);
    selected.wait(5000);
    QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow);
  }
  // The reader's next move follows once the page has answered what the app asked of it as the
  // button went up (a hand takes that long).
  runInPage(*view.page(), QStringLiteral("0"));
  return true;
}

} // namespace ReaderMouse
