#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QToolButton;
class QWidget;

// What the pane's parts share: their text sizes, the blue of the pane, plain labels for text
// that may come from outside, and the square symbol buttons of the header and the search bar.
namespace ConversationViewSupport {

// Text sizes in pixels, after the platform's text styles.
inline constexpr int headlineSize = 13;
inline constexpr int calloutSize = 12;
inline constexpr int captionSize = 10;
inline constexpr int title2Size = 17;

inline constexpr QColor accentBlue(38, 133, 207);
inline constexpr QColor errorRed(0xd7, 0x26, 0x2b);

// A label that never reads its text as markup, named for tests and assistive tools.
QLabel *plainLabel(const QString &objectName, int pixelSize = 0,
                   QFont::Weight weight = QFont::Normal);
QColor secondaryColour(const QWidget *widget);
bool darkAppearance(const QWidget *widget);

// A flat button showing a symbol, side pixels square; name is its object and accessible name.
QToolButton *symbolButton(const QString &symbol, const QString &objectName,
                          const QString &accessibleName, int side, int symbolSize);
// Draws the symbol again in the widget's current text colour (after a palette change).
void refreshSymbol(QToolButton *button, const QString &symbol, int symbolSize);

} // namespace ConversationViewSupport
