#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <memory>

class QMimeData;
class QWebEngineView;

// The X selection the middle button pastes takes the transcript's selection only when the
// reader made it: a drag of the mouse, a double or triple click, a click with Shift, or a
// selection key. The engine puts on it whatever is selected while the page handles any input,
// a script's own selection included: a change outside the reader's gesture is taken back at
// once, and the selection holds what it held before (or nothing, where another program had it).
// Within a gesture of the mouse the page may still move the selection (a listener of the
// pointer's moves, or of the button let go): as the button goes up, the app reads in its own
// world where the gesture began and ended, and the selection stays only where its text lies
// within what the reader's pointer went across; otherwise the gesture's writes are taken back.
class TranscriptPrimarySelection : public QObject {
  Q_OBJECT
public:
  explicit TranscriptPrimarySelection(QWebEngineView &view, QObject *parent = nullptr);
  ~TranscriptPrimarySelection() override;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void pageSelectionChanged();
  // Notes, in the app's world of the page, where a gesture of the mouse starts (with Shift,
  // where the selection it extends starts as well).
  void noteGestureStart(QPoint at, bool extends);
  void openGesture();
  // The gesture is over: what it selected (checked against where the pointer went, for a
  // gesture of the mouse) is what the X selection holds.
  void closeGesture(const QPoint *releasedAt);
  void gestureChecked(int gesture, const QVariant &verified);

  QWebEngineView &view_;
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
