#pragma once

#include <QToolButton>

class QMenu;

// A symbol button that opens its menu as it is pressed, with no menu arrow beside the symbol,
// drawn in the look in force. (A style sheet that hides the arrow fixes the button's palette as
// the style sheet style polishes it: after a switch to the dark look it drew its hover plate in
// the light look's white, under the dark look's white symbol.) Its hover look goes once the menu
// has closed away from it: while a menu holds the pointer the display reports no leaving, and
// the button would look hovered until the pointer came back and left again.
class MenuButton : public QToolButton {
  Q_OBJECT
public:
  explicit MenuButton(QWidget *parent = nullptr);

  // As QToolButton::setMenu.
  void setMenu(QMenu *menu);

protected:
  void initStyleOption(QStyleOptionToolButton *option) const override;

private:
  void leaveUnlessPointedAt();
};
