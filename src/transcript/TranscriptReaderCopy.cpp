#include "transcript/TranscriptReaderCopy.h"

#include "transcript/ViewWidgetEvents.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <algorithm>
#include <array>
#include <utility>

namespace {

// The clipboard's keys as the desktop binds them (Ctrl+C, Ctrl+Insert, Ctrl+X, Shift+Delete,
// Ctrl+V, Shift+Insert, …).
constexpr std::array readerCopyKeys{QKeySequence::Copy, QKeySequence::Cut};
constexpr std::array readerClipboardKeys{QKeySequence::Copy, QKeySequence::Cut,
                                         QKeySequence::Paste};

// The letter keys by their X key codes, where every layout puts them: a layout without Latin
// letters (Russian, Greek) reports its own letter for Ctrl+C, and the key is then matched by
// where it sits, as the desktop's shortcuts are.
constexpr std::array<std::pair<quint32, Qt::Key>, 26> readerCopyLetterCodes{{
    {24, Qt::Key_Q}, {25, Qt::Key_W}, {26, Qt::Key_E}, {27, Qt::Key_R}, {28, Qt::Key_T},
    {29, Qt::Key_Y}, {30, Qt::Key_U}, {31, Qt::Key_I}, {32, Qt::Key_O}, {33, Qt::Key_P},
    {38, Qt::Key_A}, {39, Qt::Key_S}, {40, Qt::Key_D}, {41, Qt::Key_F}, {42, Qt::Key_G},
    {43, Qt::Key_H}, {44, Qt::Key_J}, {45, Qt::Key_K}, {46, Qt::Key_L}, {52, Qt::Key_Z},
    {53, Qt::Key_X}, {54, Qt::Key_C}, {55, Qt::Key_V}, {56, Qt::Key_B}, {57, Qt::Key_N},
    {58, Qt::Key_M},
}};

bool readerCopyIsLatinLetter(int key) {
  return key >= Qt::Key_A && key <= Qt::Key_Z;
}

// The key as the event names it and, for a letter key of a layout without Latin letters, the
// Latin letter at the same place.
QList<QKeyCombination> readerCopyPossibleKeys(const QKeyEvent &event) {
  QList<QKeyCombination> keys{event.keyCombination()};
  if (readerCopyIsLatinLetter(event.key()))
    return keys;
  const auto found =
      std::find_if(readerCopyLetterCodes.begin(), readerCopyLetterCodes.end(),
                   [&event](const auto &each) { return each.first == event.nativeScanCode(); });
  if (found != readerCopyLetterCodes.end())
    keys.append(QKeyCombination(event.modifiers() & ~Qt::KeypadModifier, found->second));
  return keys;
}

template <size_t N>
bool readerCopyMatches(const QKeyEvent &event,
                       const std::array<QKeySequence::StandardKey, N> &keys) {
  if (std::any_of(keys.begin(), keys.end(),
                  [&event](QKeySequence::StandardKey key) { return event.matches(key); }))
    return true;
  const QList<QKeyCombination> possible = readerCopyPossibleKeys(event);
  if (possible.size() < 2)
    return false;
  return std::any_of(keys.begin(), keys.end(), [&](QKeySequence::StandardKey key) {
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(key);
    return std::any_of(bindings.begin(), bindings.end(), [&](const QKeySequence &binding) {
      return binding.count() == 1 && binding[0] == possible.last();
    });
  });
}

} // namespace

TranscriptReaderCopy::TranscriptReaderCopy(QWebEngineView &view, QObject *parent)
    : QObject(parent), view_(view) {
  // The keys go to the render widget, the view's child.
  ViewWidgetEvents::install(view, *this);
}

bool TranscriptReaderCopy::isCopyKey(const QKeyEvent &event) {
  return readerCopyMatches(event, readerCopyKeys);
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
  if (type == QEvent::KeyPress && isCopyKey(key) && view_.page())
    copy();
  return true;
}

void TranscriptReaderCopy::copy() {
  // The page's Copy takes the reader's selection from the app's side.
  view_.page()->triggerAction(QWebEnginePage::Copy);
}
