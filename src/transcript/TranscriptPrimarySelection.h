#pragma once

#include <QObject>

class QWebEngineView;

// The X selection the middle button pastes takes the transcript's selection only when the
// reader made it: a drag of the mouse, a double or triple click, a click with Shift, or a
// selection key. The engine puts on it whatever is selected while the page handles any of the
// reader's input, a script's own selection in a click or key listener included: such a write is
// taken back at once, and the selection holds what it held before (or nothing, where another
// program had it).
class TranscriptPrimarySelection : public QObject {
  Q_OBJECT
public:
  explicit TranscriptPrimarySelection(QWebEngineView &view, QObject *parent = nullptr);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void pageSelectionChanged();

  QWebEngineView &view_;
  // The reader's last input to the view began a selection of the reader's own.
  bool readersSelection_ = false;
  bool pressed_ = false;
  QPoint pressedAt_;
};
