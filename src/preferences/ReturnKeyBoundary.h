#pragma once

#include <QObject>

class QWidget;

// Return (or Enter) pressed in a pane ends at the pane. A line edit hands the key on after its
// own handling (its returnPressed, which is a field's submission), and a dialog around the pane
// would take it for its default button: the options window's "Done" would close the window and
// drop the pane's unsaved drafts along with the submission.
class ReturnKeyBoundary : public QObject {
  Q_OBJECT
public:
  // The boundary lives and goes with the pane.
  static void install(QWidget *pane);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  explicit ReturnKeyBoundary(QWidget *pane);
};
