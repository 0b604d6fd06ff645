#include "transcript/TranscriptReaderCopy.h"

#include "transcript/ViewWidgetEvents.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <algorithm>
#include <array>

namespace {

// The clipboard's keys as the desktop binds them (Ctrl+C, Ctrl+Insert, Ctrl+X, Shift+Delete,
// Ctrl+V, Shift+Insert, …).
constexpr std::array readerCopyKeys{QKeySequence::Copy, QKeySequence::Cut};
constexpr std::array readerClipboardKeys{QKeySequence::Copy, QKeySequence::Cut,
                                         QKeySequence::Paste};

template <size_t N>
bool readerCopyMatches(const QKeyEvent &event,
                       const std::array<QKeySequence::StandardKey, N> &keys) {
  return std::any_of(keys.begin(), keys.end(),
                     [&event](QKeySequence::StandardKey key) { return event.matches(key); });
}

} // namespace

TranscriptReaderCopy::TranscriptReaderCopy(QWebEngineView &view, QObject *parent)
    : QObject(parent), view_(view) {
  // The keys go to the render widget, the view's child.
  ViewWidgetEvents::install(view, *this);
}

bool TranscriptReaderCopy::eventFilter(QObject *watched, QEvent *event) {
  if (ViewWidgetEvents::childAdded(view_, watched, event, *this))
    return false;
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
    return false;
  const auto &key = *static_cast<QKeyEvent *>(event);
  if (!readerCopyMatches(key, readerClipboardKeys))
    return false;
  if (type == QEvent::ShortcutOverride) {
    // Taken here, so that no shortcut of the window takes it first.
    event->accept();
    return true;
  }
  if (type == QEvent::KeyPress && readerCopyMatches(key, readerCopyKeys) && view_.page())
    view_.page()->triggerAction(QWebEnginePage::Copy);
  return true;
}
