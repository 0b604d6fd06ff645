#include "transcript/TranscriptPrimarySelection.h"

#include "transcript/TranscriptClipboardGuard.h"
#include "transcript/TranscriptDrawnSelection.h"
#include "transcript/TranscriptReaderCopy.h"
#include "transcript/TranscriptWebPage.h"
#include "transcript/ViewWidgetEvents.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <algorithm>
#include <array>
#include <optional>

namespace {

// The keys that move or grow a selection the reader holds Shift with.
constexpr std::array selectionKeys{Qt::Key_Left, Qt::Key_Right, Qt::Key_Up,     Qt::Key_Down,
                                   Qt::Key_Home, Qt::Key_End,   Qt::Key_PageUp, Qt::Key_PageDown};

// The world the checks run in: the page's scripts reach neither what is kept there nor the
// functions it calls.
constexpr quint32 gestureWorld = QWebEngineScript::ApplicationWorld;

// At the press: the place in the document under the pointer (x, y in the page's pixels), and
// with Shift the selection's anchor, which the press extends from.
constexpr auto gestureStartScript = R"JS((() => {
  const selection = getSelection();
  const ends = [document.caretRangeFromPoint(%1, %2)];
  if (%3 && selection.rangeCount) {
    const anchor = document.createRange();
    anchor.setStart(selection.anchorNode, selection.anchorOffset);
    ends.push(anchor);
  }
  window.quorvexGestureEnds = ends.filter(Boolean);
  // A press without Shift puts the caret that the reader's Shift and a key extend from.
  if (!%3 && ends[0])
    window.quorvexReaderAnchor = {node: ends[0].startContainer, offset: ends[0].startOffset};
})())JS";

// As the gesture ends, what is drawn of the text selected (text a style hid in it is none of the
// reader's), where the selection is the gesture's: for the mouse's, released at (x, y), where it
// lies within the gesture's span (from its first place to its last, each widened to the block it
// is in, short of the body); for Shift and a key, where it still reaches from the place the
// reader's last press or selection left, to one in sight; for the select-all key, where it holds
// the whole document. '' where nothing but white space is selected, null where the selection is
// not the gesture's (or lies in a frame). The selection's anchor is kept as the reader's.
constexpr auto gestureCheckScript = R"JS((() => {
  const kind = '%3';
  const ends = [...(window.quorvexGestureEnds ?? [])];
  const selection = getSelection();
  const text = selection.toString();
  const bare = (value) => value.replace(/\s+/g, '');
  if (!bare(text)) return '';
  const readers = (drawn) => {
    if (typeof drawn === 'string')
      window.quorvexReaderAnchor = {node: selection.anchorNode, offset: selection.anchorOffset};
    return drawn;
  };
  if (kind === 'all') return readers(__QUORVEX_WHOLE_DOCUMENT__);
  const drawn = __QUORVEX_DRAWN_SELECTION__;
  if (kind === 'keys') {
    const anchor = window.quorvexReaderAnchor;
    if (!anchor || anchor.node !== selection.anchorNode || anchor.offset !== selection.anchorOffset)
      return null;
    const caret = document.createRange();
    caret.setStart(selection.focusNode, selection.focusOffset);
    const box = caret.getBoundingClientRect();
    return box.bottom >= 0 && box.top <= innerHeight && box.right >= 0 && box.left <= innerWidth
        ? drawn : null;
  }
  const release = document.caretRangeFromPoint(%1, %2);
  if (release) ends.push(release);
  if (!ends.length) return null;
  try {
    const order = (a, b) => a.compareBoundaryPoints(Range.START_TO_START, b);
    ends.sort(order);
    const block = (range) => {
      for (let node = range.startContainer; node; node = node.parentNode) {
        if (node === document.body || node === document.documentElement) break;
        if (node.nodeType === Node.ELEMENT_NODE &&
            !getComputedStyle(node).display.startsWith('inline'))
          return node;
      }
      return null;
    };
    const span = document.createRange();
    const first = ends[0];
    const last = ends[ends.length - 1];
    const firstBlock = block(first);
    const lastBlock = block(last);
    if (firstBlock) span.setStartBefore(firstBlock);
    else span.setStart(first.startContainer, first.startOffset);
    if (lastBlock) span.setEndAfter(lastBlock);
    else span.setEnd(last.startContainer, last.startOffset);
    return bare(span.toString()).includes(bare(text)) ? readers(drawn) : null;
  } catch (error) {
    return null;
  }
})())JS";

// What the X selection held before its latest change, and now, as the app last saw them: a copy
// of the data where the app held the selection, nothing where another program did (whose data
// the app never reads, which would wait on that program).
struct PrimarySelectionMemory {
  std::unique_ptr<QMimeData> before;
  std::unique_ptr<QMimeData> now;
  // The changes seen, the app's own restorings aside.
  quint64 changes = 0;
  bool restoring = false;

  static std::unique_ptr<QMimeData> copied(const QMimeData *data) {
    return TranscriptClipboardGuard::copied(data);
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
          ++self.changes;
          self.before = std::move(self.now);
          if (clipboard->ownsSelection())
            self.now = copied(clipboard->mimeData(QClipboard::Selection));
        });
      }
      return made;
    }();
    return memory;
  }
  // The selection holds data again (nothing: the app's own write is cleared).
  void restore(std::unique_ptr<QMimeData> data) {
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard->ownsSelection())
      return;
    restoring = true;
    if (data)
      clipboard->setMimeData(copied(data.get()).release(), QClipboard::Selection);
    else
      clipboard->clear(QClipboard::Selection);
    restoring = false;
    now = std::move(data);
  }
  // The change just made (whose text was text) is taken back.
  void takeBack(const QString &text) {
    if (!now || now->text() != text)
      return;
    std::unique_ptr<QMimeData> earlier = std::move(before);
    restore(std::move(earlier));
  }
};

} // namespace

TranscriptPrimarySelection::TranscriptPrimarySelection(QWebEngineView &view, QObject *parent)
    : QObject(parent), view_(view),
      hasSelection_(QGuiApplication::clipboard()->supportsSelection()) {
  if (hasSelection_)
    PrimarySelectionMemory::shared();
  ViewWidgetEvents::install(view, *this);
  connect(&view, &QWebEngineView::selectionChanged, this,
          &TranscriptPrimarySelection::pageSelectionChanged);
}

TranscriptPrimarySelection::~TranscriptPrimarySelection() = default;

void TranscriptPrimarySelection::pageSelectionChanged() {
  // Within the reader's gesture, the change waits for the gesture's check.
  if (gestureOpen_)
    return;
  if (auto *page = qobject_cast<TranscriptWebPage *>(view_.page()))
    page->selectionChangedOutsideGesture();
  if (checksAgain_)
    checkAgain();
  if (!hasSelection_)
    return;
  // The engine writes the X selection as it tells of the change: once this turn is over, the
  // write is there to take back.
  const QString text = view_.selectedText();
  QTimer::singleShot(0, this, [text] { PrimarySelectionMemory::shared().takeBack(text); });
}

void TranscriptPrimarySelection::noteGestureStart(QPoint at, bool extends) {
  if (!view_.page())
    return;
  const double zoom = view_.zoomFactor() > 0 ? view_.zoomFactor() : 1.0;
  view_.page()->runJavaScript(QString::fromLatin1(gestureStartScript)
                                  .arg(at.x() / zoom)
                                  .arg(at.y() / zoom)
                                  .arg(extends ? u"true" : u"false"),
                              gestureWorld);
}

void TranscriptPrimarySelection::openGesture(Gesture kind) {
  if (gestureOpen_)
    return;
  checksAgain_ = false;
  kind_ = kind;
  gestureOpen_ = true;
  ++gesture_;
  gesturePage_ = qobject_cast<TranscriptWebPage *>(view_.page());
  if (gesturePage_)
    gesturePage_->readersGestureBegan();
  if (!hasSelection_)
    return;
  PrimarySelectionMemory &memory = PrimarySelectionMemory::shared();
  beforeGesture_ = PrimarySelectionMemory::copied(memory.now.get());
  changesBeforeGesture_ = memory.changes;
}

void TranscriptPrimarySelection::closeGesture(const QPoint *releasedAt) {
  if (!gestureOpen_)
    return;
  lastKind_ = releasedAt ? Gesture::mouse : kind_;
  lastReleasedAt_ = releasedAt ? *releasedAt : QPoint();
  QPointer<TranscriptPrimarySelection> self(this);
  const int gesture = gesture_;
  if (!check([self, gesture](const QVariant &verified) {
        if (self)
          self->gestureChecked(gesture, verified);
      }))
    gestureChecked(gesture_, QVariant());
}

bool TranscriptPrimarySelection::check(const std::function<void(const QVariant &)> &done) {
  QWebEnginePage *page = view_.page();
  if (!page)
    return false;
  const double zoom = view_.zoomFactor() > 0 ? view_.zoomFactor() : 1.0;
  page->runJavaScript(
      QString::fromLatin1(gestureCheckScript)
          .replace(QLatin1String("__QUORVEX_WHOLE_DOCUMENT__"),
                   TranscriptDrawnSelection::wholeDocumentScript())
          .replace(QLatin1String("__QUORVEX_DRAWN_SELECTION__"), TranscriptDrawnSelection::script())
          .arg(lastReleasedAt_.x() / zoom)
          .arg(lastReleasedAt_.y() / zoom)
          .arg(lastKind_ == Gesture::mouse  ? u"mouse"
               : lastKind_ == Gesture::keys ? u"keys"
                                            : u"all"),
      gestureWorld, done);
  return true;
}

void TranscriptPrimarySelection::checkAgain() {
  auto *page = qobject_cast<TranscriptWebPage *>(view_.page());
  if (!page)
    return;
  page->readersGestureBegan();
  QPointer<TranscriptPrimarySelection> self(this);
  QPointer<TranscriptWebPage> checked(page);
  const int gesture = gesture_;
  check([self, checked, gesture](const QVariant &verified) {
    if (!checked)
      return;
    const QString text = verified.typeId() == QMetaType::QString ? verified.toString() : QString();
    // Input of the reader's since has made this check none of theirs; a selection that is not
    // the gesture's leaves the reader's last one.
    const bool readers =
        self && gesture == self->gesture_ && !self->gestureOpen_ && !text.isEmpty();
    checked->readersGestureEnded(readers ? std::optional<QString>(text) : std::nullopt);
    if (readers && self->hasSelection_ &&
        QGuiApplication::clipboard()->text(QClipboard::Selection) != text)
      QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
  });
}

void TranscriptPrimarySelection::gestureChecked(int gesture, const QVariant &verified) {
  if (gesture != gesture_ || !gestureOpen_)
    return;
  gestureOpen_ = false;
  // The engine may tell of what the gesture selected after the check (the page's process takes
  // the reader's input and the app's scripts by separate ways): until the reader's next press or
  // gesture, each change of the selection is checked as the gesture's, and so is the selection
  // as a copy key goes down.
  checksAgain_ = true;
  const QString text = verified.typeId() == QMetaType::QString ? verified.toString() : QString();
  if (gesturePage_)
    gesturePage_->readersGestureEnded(text);
  gesturePage_.clear();
  if (!hasSelection_)
    return;
  PrimarySelectionMemory &memory = PrimarySelectionMemory::shared();
  if (!text.isEmpty()) {
    // What the reader selected, whatever the page wrote on the way.
    if (!memory.now || memory.now->text() != text)
      QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
  } else if (memory.changes != changesBeforeGesture_) {
    memory.restore(std::move(beforeGesture_));
  }
  beforeGesture_.reset();
}

bool TranscriptPrimarySelection::eventFilter(QObject *watched, QEvent *event) {
  if (ViewWidgetEvents::childAdded(view_, watched, event, *this))
    return false;
  const QEvent::Type type = event->type();
  if (type == QEvent::MouseButtonPress || type == QEvent::FocusOut)
    checksAgain_ = false;
  // A copy key while the engine may still have to tell of the gesture's selection: the copy
  // waits for the selection read again.
  if (type == QEvent::KeyPress && checksAgain_ && !gestureOpen_ &&
      TranscriptReaderCopy::isCopyKey(*static_cast<QKeyEvent *>(event)))
    checkAgain();
  switch (type) {
  case QEvent::MouseButtonPress: {
    const auto &mouse = *static_cast<QMouseEvent *>(event);
    pressed_ = mouse.button() == Qt::LeftButton;
    pressedAt_ = mouse.position().toPoint();
    if (!pressed_)
      break;
    const bool extends = mouse.modifiers().testFlag(Qt::ShiftModifier);
    const bool thirdClick = sinceDoubleClick_.isValid() &&
                            sinceDoubleClick_.elapsed() < QApplication::doubleClickInterval();
    // A press while an earlier gesture waits for its check: its release checks both.
    ++gesture_;
    noteGestureStart(pressedAt_, extends);
    if (extends || thirdClick)
      openGesture(Gesture::mouse);
    break;
  }
  case QEvent::MouseButtonDblClick: {
    // A double click selects a word, and a third click the paragraph.
    const auto &mouse = *static_cast<QMouseEvent *>(event);
    if (mouse.button() != Qt::LeftButton)
      break;
    pressed_ = true;
    sinceDoubleClick_.start();
    ++gesture_;
    noteGestureStart(mouse.position().toPoint(), false);
    openGesture(Gesture::mouse);
    break;
  }
  case QEvent::MouseMove: {
    const auto &mouse = *static_cast<QMouseEvent *>(event);
    if (pressed_ && mouse.buttons().testFlag(Qt::LeftButton) &&
        (mouse.position().toPoint() - pressedAt_).manhattanLength() >=
            QApplication::startDragDistance())
      openGesture(Gesture::mouse);
    break;
  }
  case QEvent::MouseButtonRelease: {
    const auto &mouse = *static_cast<QMouseEvent *>(event);
    if (mouse.button() != Qt::LeftButton)
      break;
    pressed_ = false;
    const QPoint at = mouse.position().toPoint();
    closeGesture(&at);
    break;
  }
  case QEvent::KeyPress: {
    const auto &key = *static_cast<QKeyEvent *>(event);
    const bool all = key.matches(QKeySequence::SelectAll);
    if (all ||
        (key.modifiers().testFlag(Qt::ShiftModifier) &&
         std::find(selectionKeys.begin(), selectionKeys.end(), key.key()) != selectionKeys.end())) {
      // Both in one gesture: Shift and a key from where the select-all key left the selection.
      if (gestureOpen_ && !all)
        kind_ = Gesture::keys;
      ++gesture_;
      openGesture(all ? Gesture::selectAll : Gesture::keys);
    }
    break;
  }
  case QEvent::KeyRelease:
    if (!pressed_ && !static_cast<QKeyEvent *>(event)->isAutoRepeat())
      closeGesture(nullptr);
    break;
  case QEvent::FocusOut:
    // A key let go elsewhere ends the gesture of the keys all the same.
    if (!pressed_)
      closeGesture(nullptr);
    break;
  default:
    break;
  }
  return false;
}
