/*
 * Keeps a single granted link and a clock started with it. A mouse release or a context menu
 * choice sets both, replacing the grant before, and take() spends the link. A release grants
 * whatever setHoveredLink() last stored, so the hover report has to come first.
 */
#include "transcript/TranscriptLinkClicks.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineView>

TranscriptLinkClicks::TranscriptLinkClicks(QObject *parent) : QObject(parent) {}

void TranscriptLinkClicks::watch(QWebEngineView &view) {
  view_ = &view;
  // The render widget is the view's child; a new renderer brings a new one.
  view.installEventFilter(this);
  // Children already there send no further ChildAdded, so they get the filter here.
  for (QWidget *child : view.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
    child->installEventFilter(this);
}

void TranscriptLinkClicks::grantContextMenuLink() {
  if (!view_)
    return;
  if (const QWebEngineContextMenuRequest *request = view_->lastContextMenuRequest())
    grant(request->linkUrl());
}

bool TranscriptLinkClicks::hasClick() const {
  // The bound is strict: 999 ms after the grant still counts, 1000 ms does not.
  return !clickedLink_.isEmpty() && sinceClick_.isValid() &&
         sinceClick_.elapsed() < clickWindow.count();
}

std::optional<QUrl> TranscriptLinkClicks::clickedLink() const {
  if (!hasClick())
    return std::nullopt;
  return clickedLink_;
}

bool TranscriptLinkClicks::take(const QUrl &url) {
  // A different address leaves the grant unspent.
  if (!hasClick() || url != clickedLink_)
    return false;
  clickedLink_.clear();
  return true;
}

bool TranscriptLinkClicks::eventFilter(QObject *watched, QEvent *event) {
  if (watched == view_) {
    if (event->type() == QEvent::ChildAdded) {
      QObject *child = static_cast<QChildEvent *>(event)->child();
      if (child->isWidgetType())
        child->installEventFilter(this);
    }
  } else if (event->type() == QEvent::MouseButtonRelease) {
    const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
    // Every release counts: one off any link takes back what an earlier one allowed.
    if (button == Qt::LeftButton || button == Qt::MiddleButton)
      grant(hoveredLink_);
  }
  // The event always goes on to its widget; this filter only observes.
  return false;
}

void TranscriptLinkClicks::grant(const QUrl &url) {
  clickedLink_ = url;
  sinceClick_.start();
}
