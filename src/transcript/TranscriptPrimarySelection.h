#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <memory>

class QMimeData;
class QWebEngineView;
class TranscriptWebPage;

// The reader's selection is what the reader's own gesture selected: a drag of the mouse, a double
// or triple click, a click with Shift, Shift with a selection key, or the select-all key. As the
// gesture ends the app reads the selection in its own world of the page, and keeps what is drawn
// of it for the reader only where it is the gesture's: within what the reader's pointer went
// across (the page may move the selection within a gesture: a listener of the pointer's moves, or
// of the button let go), still reaching from the reader's anchor after Shift and a key, or the
// whole document after the select-all key. The page's Copy takes that (TranscriptWebPage).
// The X selection the middle button pastes takes it too, and nothing else: the engine puts on it
// whatever is selected while the page handles any input, a script's own selection included, and
// a change outside the reader's gesture is taken back at once (the selection holds what it held
// before, or nothing, where another program had it), as are the writes of a gesture whose
// selection was not its own.
class TranscriptPrimarySelection : public QObject {
  Q_OBJECT
public:
  explicit TranscriptPrimarySelection(QWebEngineView &view, QObject *parent = nullptr);
  ~TranscriptPrimarySelection() override;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  // The gestures, by how their selection is checked.
  enum class Gesture { mouse, keys, selectAll };

  void pageSelectionChanged();
  // Notes, in the app's world of the page, where a gesture of the mouse starts (with Shift,
  // where the selection it extends starts as well).
  void noteGestureStart(QPoint at, bool extends);
  void openGesture(Gesture kind);
  // The gesture is over: what it selected (checked against where the pointer went, for a
  // gesture of the mouse) is what the X selection holds.
  void closeGesture(const QPoint *releasedAt);
  void gestureChecked(int gesture, const QVariant &verified);
  // Reads the selection in the app's world as the last gesture's check does; false without a
  // page.
  bool check(const std::function<void(const QVariant &)> &done);
  // The selection changed after the gesture's check: where it is the gesture's, it is the
  // reader's.
  void checkAgain();

  QWebEngineView &view_;
  // Whether the desktop has an X selection.
  bool hasSelection_ = false;
  Gesture kind_ = Gesture::mouse;
  // The last gesture to end, and where the button went up for it.
  Gesture lastKind_ = Gesture::mouse;
  QPoint lastReleasedAt_;
  // No press or gesture of the reader's since the last gesture's check.
  bool checksAgain_ = false;
  // The page the gesture began on, told what it selected.
  QPointer<TranscriptWebPage> gesturePage_;
  // A gesture of the reader's is going on, or waits for its check.
  bool gestureOpen_ = false;
  int gesture_ = 0;
  // What the X selection held as the gesture began, and how many changes it had seen by then.
  std::unique_ptr<QMimeData> beforeGesture_;
  quint64 changesBeforeGesture_ = 0;
  bool pressed_ = false;
  QPoint pressedAt_;
  // Since the last double click, within which a press is the third click.
  QElapsedTimer sinceDoubleClick_;
};
