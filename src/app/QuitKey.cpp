/*
 * Watches events across the whole application through a filter on the application object, and
 * triggers the Quit action on a matching key press.
 */
#include "app/QuitKey.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>

QuitKey::QuitKey(QAction &quit, QObject *parent) : QObject(parent), quit_(quit) {
  QCoreApplication::instance()->installEventFilter(this);
}

QuitKey::~QuitKey() {
  QCoreApplication::instance()->removeEventFilter(this);
}

bool QuitKey::eventFilter(QObject *, QEvent *event) {
  if (event->type() != QEvent::KeyPress ||
      !static_cast<QKeyEvent *>(event)->matches(QKeySequence::Quit))
    return false;
  quit_.trigger();
  // The key is used up here and goes no further.
  return true;
}
