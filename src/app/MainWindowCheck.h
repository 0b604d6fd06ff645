#pragma once

class QWidget;

// Leaves one main window on screen: of the visible main windows titled "Quorvex 5" the one made
// first stays (brought back if minimised, raised and activated) and the others are closed.
// Other windows (About, alerts, hidden windows) are never touched.
namespace MainWindowCheck {

inline constexpr int delayMs = 150;

void run();
// Brings the window to the front and makes it the active one.
void activate(QWidget *window);

} // namespace MainWindowCheck
