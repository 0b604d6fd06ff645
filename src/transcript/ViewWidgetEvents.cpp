/*
 * Hooks one filter onto a view and its direct widget children, then onto later ones as the view's
 * own ChildAdded events pass through it.
 */
#include "transcript/ViewWidgetEvents.h"

#include <QChildEvent>
#include <QWidget>

namespace ViewWidgetEvents {

void install(QWidget &view, QObject &filter) {
  view.installEventFilter(&filter);
  for (QWidget *child : view.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
    child->installEventFilter(&filter);
}

bool childAdded(const QWidget &view, const QObject *watched, QEvent *event, QObject &filter) {
  if (watched != &view || event->type() != QEvent::ChildAdded)
    return false;
  QObject *child = static_cast<QChildEvent *>(event)->child();
  // The child may still be under construction when this event arrives, so only its widget flag is
  // tested.
  if (child->isWidgetType())
    child->installEventFilter(&filter);
  return true;
}

} // namespace ViewWidgetEvents
