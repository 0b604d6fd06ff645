#include "core/KeyboardHold.h"

#include <QAbstractButton>
#include <QWidget>

void KeyboardHold::setEnabled(QAbstractButton *button, bool enabled) {
  // The window's focus widget, as Qt moves it: also while the window is not the active one.
  const auto holdsKeyboard = [](const QWidget *widget) {
    return widget->window()->focusWidget() == widget;
  };
  if (!enabled && button->isEnabled() && holdsKeyboard(button)) {
    // Moved before the button is disabled, so that Qt has no keyboard to hand on.
    place_->setFocus(Qt::OtherFocusReason);
    waiting_ = button;
  }
  button->setEnabled(enabled);
  if (enabled && waiting_ == button) {
    waiting_ = nullptr;
    if (holdsKeyboard(place_) && button->isVisibleTo(button->window()))
      button->setFocus(Qt::OtherFocusReason);
  }
}
