#include "core/MenuButton.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QStyleOptionToolButton>

MenuButton::MenuButton(QWidget *parent) : QToolButton(parent) {
  setPopupMode(QToolButton::InstantPopup);
}

void MenuButton::setMenu(QMenu *menu) {
  QToolButton::setMenu(menu);
  // Queued: the menu is gone from the screen by then, and Qt has told the button what it will.
  connect(menu, &QMenu::aboutToHide, this, &MenuButton::leaveUnlessPointedAt, Qt::QueuedConnection);
}

void MenuButton::initStyleOption(QStyleOptionToolButton *option) const {
  QToolButton::initStyleOption(option);
  option->features &= ~QStyleOptionToolButton::HasMenu;
}

void MenuButton::leaveUnlessPointedAt() {
  if (!underMouse() || rect().contains(mapFromGlobal(QCursor::pos())))
    return;
  setAttribute(Qt::WA_UnderMouse, false);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(this, &leave);
  update();
}
