#include "transcript/TranscriptPrimarySelection.h"

#include "transcript/ViewWidgetEvents.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWebEngineView>
#include <algorithm>
#include <array>
#include <memory>

namespace {

// The keys that move or grow a selection the reader holds Shift with.
constexpr std::array selectionKeys{Qt::Key_Left, Qt::Key_Right, Qt::Key_Up,     Qt::Key_Down,
                                   Qt::Key_Home, Qt::Key_End,   Qt::Key_PageUp, Qt::Key_PageDown};

// What the X selection held before its latest change, and now, as the app last saw them: a copy
// of the data where the app held the selection, nothing where another program did (whose data
// the app never reads, which would wait on that program).
struct PrimarySelectionMemory {
  std::unique_ptr<QMimeData> before;
  std::unique_ptr<QMimeData> now;
  bool restoring = false;

  static std::unique_ptr<QMimeData> copied(const QMimeData *data) {
    if (!data)
      return nullptr;
    auto copy = std::make_unique<QMimeData>();
    for (const QString &format : data->formats())
      copy->setData(format, data->data(format));
    return copy;
  }
  static PrimarySelectionMemory &shared() {
    static PrimarySelectionMemory memory = [] {
      PrimarySelectionMemory made;
      QClipboard *clipboard = QGuiApplication::clipboard();
      if (clipboard->supportsSelection()) {
        if (clipboard->ownsSelection())
          made.now = copied(clipboard->mimeData(QClipboard::Selection));
        QObject::connect(clipboard, &QClipboard::selectionChanged, clipboard, [clipboard] {
          PrimarySelectionMemory &self = shared();
          if (self.restoring)
            return;
          self.before = std::move(self.now);
          if (clipboard->ownsSelection())
            self.now = copied(clipboard->mimeData(QClipboard::Selection));
        });
      }
      return made;
    }();
    return memory;
  }
  // The change just made (whose text was text) is taken back.
  void takeBack(const QString &text) {
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard->ownsSelection() || !now || now->text() != text)
      return;
    restoring = true;
    if (before)
      clipboard->setMimeData(copied(before.get()).release(), QClipboard::Selection);
    else
      clipboard->clear(QClipboard::Selection);
    restoring = false;
    now = std::move(before);
  }
};

} // namespace

TranscriptPrimarySelection::TranscriptPrimarySelection(QWebEngineView &view, QObject *parent)
    : QObject(parent), view_(view) {
  if (!QGuiApplication::clipboard()->supportsSelection())
    return;
  PrimarySelectionMemory::shared();
  ViewWidgetEvents::install(view, *this);
  connect(&view, &QWebEngineView::selectionChanged, this,
          &TranscriptPrimarySelection::pageSelectionChanged);
}

void TranscriptPrimarySelection::pageSelectionChanged() {
  if (readersSelection_)
    return;
  // The engine writes the X selection as it tells of the change: once this turn is over, the
  // write is there to take back.
  const QString text = view_.selectedText();
  QTimer::singleShot(0, this, [text] { PrimarySelectionMemory::shared().takeBack(text); });
}

bool TranscriptPrimarySelection::eventFilter(QObject *watched, QEvent *event) {
  if (ViewWidgetEvents::childAdded(view_, watched, event, *this))
    return false;
  switch (event->type()) {
  case QEvent::MouseButtonPress: {
    const auto &mouse = *static_cast<QMouseEvent *>(event);
    pressed_ = mouse.button() == Qt::LeftButton;
    pressedAt_ = mouse.position().toPoint();
    readersSelection_ = pressed_ && mouse.modifiers().testFlag(Qt::ShiftModifier);
    break;
  }
  case QEvent::MouseButtonDblClick:
    // A double click selects a word, and a third click the paragraph.
    readersSelection_ = true;
    break;
  case QEvent::MouseMove: {
    const auto &mouse = *static_cast<QMouseEvent *>(event);
    if (pressed_ && mouse.buttons().testFlag(Qt::LeftButton) &&
        (mouse.position().toPoint() - pressedAt_).manhattanLength() >=
            QApplication::startDragDistance())
      readersSelection_ = true;
    break;
  }
  case QEvent::MouseButtonRelease:
    pressed_ = false;
    break;
  case QEvent::Wheel:
    readersSelection_ = false;
    break;
  case QEvent::KeyPress: {
    const auto &key = *static_cast<QKeyEvent *>(event);
    readersSelection_ =
        key.matches(QKeySequence::SelectAll) ||
        (key.modifiers().testFlag(Qt::ShiftModifier) &&
         std::find(selectionKeys.begin(), selectionKeys.end(), key.key()) != selectionKeys.end());
    break;
  }
  default:
    break;
  }
  return false;
}
