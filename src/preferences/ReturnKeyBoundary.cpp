#include "preferences/ReturnKeyBoundary.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

ReturnKeyBoundary::ReturnKeyBoundary(QWidget *pane, QAbstractButton *defaultButton)
    : QObject(pane), defaultButton_(defaultButton) {
  pane->installEventFilter(this);
}

void ReturnKeyBoundary::install(QWidget *pane, QAbstractButton *defaultButton) {
  new ReturnKeyBoundary(pane, defaultButton);
}

// The pane sees a key press that a control inside it left unhandled on its way to the window.
bool ReturnKeyBoundary::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress) {
    const auto *press = static_cast<QKeyEvent *>(event);
    if (press->key() == Qt::Key_Return || press->key() == Qt::Key_Enter) {
      event->accept();
      // A held key presses once; click() does nothing while the button is disabled.
      if (defaultButton_ && defaultButton_->isVisible() && !press->isAutoRepeat())
        defaultButton_->click();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}
