#pragma once

#include <QColor>
#include <QString>

class QToolButton;
class QWidget;

// What the pane's parts share: their text sizes, their secondary text colour, and the square
// symbol buttons of the header and the search bar.
namespace ConversationViewSupport {

// Text sizes in pixels, after the platform's text styles.
inline constexpr int headlineSize = 13;
inline constexpr int calloutSize = 12;
inline constexpr int captionSize = 10;
inline constexpr int title2Size = 17;

// The text colour at a little over half its strength, in either appearance.
QColor secondaryColour(const QWidget *widget);

// A flat button showing a symbol, side pixels square; name is its object and accessible name.
QToolButton *symbolButton(const QString &symbol, const QString &objectName,
                          const QString &accessibleName, int side, int symbolSize);
// Draws the symbol again in the widget's current text colour (after a palette change).
void refreshSymbol(QToolButton *button, const QString &symbol, int symbolSize);

} // namespace ConversationViewSupport
