#include "transcript/TranscriptEngineDialogs.h"

#include <QChildEvent>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>

TranscriptEngineDialogs::TranscriptEngineDialogs(QWidget &view, QObject *parent) : QObject(parent) {
  view.installEventFilter(this);
}

bool TranscriptEngineDialogs::eventFilter(QObject *, QEvent *event) {
  if (event->type() != QEvent::ChildAdded)
    return false;
  QObject *child = static_cast<QChildEvent *>(event)->child();
  // Still being made: a dialog by its flags, whatever it is yet to become. The app's own menus
  // over the view are popups, and stay.
  if (!child->isWidgetType() || static_cast<QWidget *>(child)->windowType() != Qt::Dialog)
    return false;
  static_cast<QWidget *>(child)->setAttribute(Qt::WA_DontShowOnScreen);
  QTimer::singleShot(0, this, [window = QPointer<QWidget>(static_cast<QWidget *>(child))] {
    if (auto *dialog = qobject_cast<QDialog *>(window.data()))
      dialog->reject();
  });
  return false;
}
