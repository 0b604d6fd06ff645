#pragma once

#include <QPointer>

class QAbstractButton;
class QWidget;

// Buttons that are disabled for a moment, while work they started runs (a change with the
// keyring, a connection being opened). Qt hands the keyboard of a button that is disabled to the
// next control of the focus chain, where the user's next Space would press it: after an account
// pane's save that is the next account button, or the "Done" of the window around the pane. Here
// the keyboard waits instead on a place where keys do nothing (the buttons' row), while the
// button shows that it is unavailable, and goes back to the button once it is enabled again,
// unless the user has taken the keyboard elsewhere meanwhile.
class KeyboardHold {
public:
  // place: where the keyboard waits; it lives as long as the buttons.
  explicit KeyboardHold(QWidget *place) : place_(place) {}

  // As QAbstractButton::setEnabled, with the keyboard kept as above.
  void setEnabled(QAbstractButton *button, bool enabled);

private:
  QWidget *place_;
  // The button whose keyboard waits on the place.
  QPointer<QAbstractButton> waiting_;
};
