/*
 * Reduces a pinned answer, the application's state and the watched window's minimising to one
 * boolean; changes to them lead to recheck(), which signals only when the result differs from
 * last_.
 */
#include "app/AppActivity.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

// isActive() already reads pinned_ and window_ here, so last_ has to stay declared after both.
AppActivity::AppActivity(QObject *parent) : QObject(parent), last_(isActive()) {
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &AppActivity::recheck);
}

bool AppActivity::isActive() const {
  if (pinned_)
    return *pinned_;
  if (QGuiApplication::applicationState() != Qt::ApplicationActive)
    return false;
  return !window_ || !window_->isMinimized();
}

void AppActivity::watchWindow(QWidget *window) {
  if (window_)
    window_->removeEventFilter(this);
  window_ = window;
  if (window_)
    window_->installEventFilter(this);
  recheck();
}

void AppActivity::pin(std::optional<bool> active) {
  pinned_ = active;
  recheck();
}

bool AppActivity::eventFilter(QObject *watched, QEvent *event) {
  if (watched == window_ && event->type() == QEvent::WindowStateChange)
    recheck();
  return QObject::eventFilter(watched, event);
}

void AppActivity::recheck() {
  const bool active = isActive();
  if (active == last_)
    return;
  // Stored before the signal, so a slot that leads back into recheck() compares with the new
  // answer.
  last_ = active;
  emit activeChanged(active);
}
