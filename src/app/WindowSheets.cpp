/*
 * Tracks open sheets through event filters: the one on the window notices children polished or
 * removed, the one on each followed child notices it shown or hidden. Shows, hides and the loss of
 * a child all end in setOpen, which keeps the set of open sheets and signals only when that set
 * becomes empty or stops being empty.
 */
#include "app/WindowSheets.h"

#include <QChildEvent>
#include <QWidget>

WindowSheets::WindowSheets(QWidget &window, QObject *parent) : QObject(parent), window_(window) {
  window_.installEventFilter(this);
}

void WindowSheets::leaveOut(QWidget *sheet) {
  leftOut_.insert(sheet);
  setOpen(sheet, false);
}

bool WindowSheets::eventFilter(QObject *watched, QEvent *event) {
  if (watched == &window_) {
    // A child is polished before its first showing, once it is fully made: by then it is known
    // whether it is a window of its own.
    if (event->type() == QEvent::ChildPolished) {
      QObject *child = static_cast<QChildEvent *>(event)->child();
      if (child->isWidgetType())
        follow(static_cast<QWidget *>(child));
    } else if (event->type() == QEvent::ChildRemoved) {
      QObject *child = static_cast<QChildEvent *>(event)->child();
      if (followed_.remove(child)) {
        child->removeEventFilter(this);
        setOpen(child, false);
      }
    }
    return false;
  }
  if (event->type() == QEvent::Show)
    setOpen(watched, static_cast<QWidget *>(watched)->windowModality() != Qt::NonModal);
  else if (event->type() == QEvent::Hide)
    setOpen(watched, false);
  return false;
}

void WindowSheets::follow(QWidget *child) {
  if (!child->isWindow() || followed_.contains(child) || leftOut_.contains(child))
    return;
  followed_.insert(child);
  child->installEventFilter(this);
  // By the time destroyed arrives only the QObject part is left, so the pointer serves just as a
  // key. Left in the sets, it could make a later widget at the same address pass for this one.
  connect(child, &QObject::destroyed, this, [this](QObject *gone) {
    followed_.remove(gone);
    leftOut_.remove(gone);
    setOpen(gone, false);
  });
}

// Opening a second sheet emits nothing, since anyOpen() was true before and stays true.
void WindowSheets::setOpen(QObject *sheet, bool open) {
  const bool before = anyOpen();
  if (open && !leftOut_.contains(sheet))
    open_.insert(sheet);
  else
    open_.remove(sheet);
  if (anyOpen() != before)
    emit anyOpenChanged();
}
