#pragma once

class QEvent;
class QObject;
class QWidget;

// The events of a view and of each widget child it has or gains (the render widget, which a new
// renderer replaces) go through filter: install() once, and childAdded() first in the filter's
// eventFilter, which answers whether the event was a child's arrival (then handled).
namespace ViewWidgetEvents {
void install(QWidget &view, QObject &filter);
bool childAdded(const QWidget &view, const QObject *watched, QEvent *event, QObject &filter);
} // namespace ViewWidgetEvents
