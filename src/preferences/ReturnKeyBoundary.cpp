#include "preferences/ReturnKeyBoundary.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

ReturnKeyBoundary::ReturnKeyBoundary(QWidget *pane) : QObject(pane) {
  pane->installEventFilter(this);
}

void ReturnKeyBoundary::install(QWidget *pane) {
  new ReturnKeyBoundary(pane);
}

// The pane sees a key press that a control inside it left unhandled on its way to the window.
bool ReturnKeyBoundary::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      event->accept();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}
