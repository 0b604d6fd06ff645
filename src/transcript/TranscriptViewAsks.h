#pragma once

#include <QObject>
#include <functional>

class QEvent;
class QWidget;

// The events of a view and of each widget child it has or gains (the render widget, which a new
// renderer replaces) go through filter: install() once, and childAdded() first in the filter's
// eventFilter, which answers whether the event was a child's arrival (then handled).
namespace ViewWidgetEvents {
void install(QWidget &view, QObject &filter);
bool childAdded(const QWidget &view, const QObject *watched, QEvent *event, QObject &filter);
} // namespace ViewWidgetEvents

// What the reader asks of a page through the widget that shows it: a resize, the widget shown or
// hidden, a change of its look (palette, style), a scroll or a selection (the wheel, the keys, a
// press or a drag of a mouse button). Each is told to the listener; the page's own doings (its
// scripts scrolling, its timers) are not, nor is a mere move of the pointer.
class TranscriptViewAsks : public QObject {
  Q_OBJECT
public:
  TranscriptViewAsks(QWidget &view, std::function<void()> asked, QObject *parent = nullptr);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QWidget &view_;
  std::function<void()> asked_;
};
