#include "transcript/TranscriptViewAsks.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>
#include <array>

namespace {

// The events by which the reader asks the page for work: it lays itself out and draws anew.
constexpr std::array transcriptViewAskEvents{
    QEvent::Resize,
    QEvent::Show,
    QEvent::Hide,
    QEvent::PaletteChange,
    QEvent::StyleChange,
    QEvent::Wheel,
    QEvent::KeyPress,
    QEvent::MouseButtonPress,
    QEvent::MouseButtonRelease,
    QEvent::TouchBegin,
    QEvent::TouchUpdate,
};

} // namespace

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
  if (child->isWidgetType())
    child->installEventFilter(&filter);
  return true;
}

} // namespace ViewWidgetEvents

TranscriptViewAsks::TranscriptViewAsks(QWidget &view, std::function<void()> asked, QObject *parent)
    : QObject(parent), view_(view), asked_(std::move(asked)) {
  ViewWidgetEvents::install(view, *this);
}

bool TranscriptViewAsks::eventFilter(QObject *watched, QEvent *event) {
  if (ViewWidgetEvents::childAdded(view_, watched, event, *this))
    return false;
  const QEvent::Type type = event->type();
  // A drag (a selection, the scroll bar's thumb) asks as a press does; a mere move does not.
  const bool drag =
      type == QEvent::MouseMove && static_cast<QMouseEvent *>(event)->buttons() != Qt::NoButton;
  if (drag || std::find(transcriptViewAskEvents.begin(), transcriptViewAskEvents.end(), type) !=
                  transcriptViewAskEvents.end())
    asked_();
  return false;
}
