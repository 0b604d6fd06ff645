#pragma once

#include <QObject>
#include <QPointer>

class QAbstractButton;
class QWidget;

// Return (or Enter) pressed in a pane ends at the pane. A line edit hands the key on after its
// own handling (its returnPressed, which is a field's submission), and a dialog around the pane
// would take it for its default button: the options window's "Done" would close the window and
// drop the pane's unsaved drafts along with the submission. A pane that is a form names its
// default button: Return left to the pane (from a field, or from a button that does not take the
// key) presses that button, as long as it is enabled.
class ReturnKeyBoundary : public QObject {
  Q_OBJECT
public:
  // The boundary lives and goes with the pane.
  static void install(QWidget *pane, QAbstractButton *defaultButton = nullptr);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  ReturnKeyBoundary(QWidget *pane, QAbstractButton *defaultButton);

  QPointer<QAbstractButton> defaultButton_;
};
