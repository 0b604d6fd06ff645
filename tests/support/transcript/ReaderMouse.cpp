#include "support/transcript/ReaderMouse.h"

#include "core/HtmlEscaping.h"
#include "support/transcript/WebPageHarness.h"

#include <QMouseEvent>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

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

} // namespace ReaderMouse
