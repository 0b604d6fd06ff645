#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QToolButton;
class QWidget;

// What the pane's parts share: their text sizes, their secondary text colour, the translucent
// material behind the header and the search bar, and the flat symbol buttons of the header, the
// search bar and the composer.
namespace ConversationViewSupport {

// Text sizes in pixels, after the platform's text styles.
inline constexpr int headlineSize = 13;
inline constexpr int calloutSize = 12;
inline constexpr int captionSize = 10;
inline constexpr int title2Size = 17;

// The text colour at a little over half its strength, in either appearance.
QColor secondaryColour(const QWidget *widget);

// The caption text style of every part of the pane, on the widget's own font.
QFont captionFont(QFont base);

// Fills the widget with its window colour at the given opacity: the platform's material.
void paintMaterial(QWidget &widget, qreal opacity);

// A flat button showing a symbol, side pixels square (0: as large as the symbol needs); drawn
// at paint time in the palette's colour of the given role (the button text's by default), so
// that it follows the look.
QToolButton *symbolButton(const QString &symbol, const QString &objectName,
                          const QString &accessibleName, int side, int symbolSize,
                          QPalette::ColorRole role = QPalette::ButtonText);
// The same made of the given button (a button of a class of its own); returns it.
QToolButton *symbolButton(QToolButton *button, const QString &symbol, const QString &objectName,
                          const QString &accessibleName, int side, int symbolSize,
                          QPalette::ColorRole role = QPalette::ButtonText);
// Sets the symbol of a button again (a symbol that changed).
void refreshSymbol(QToolButton *button, const QString &symbol, int symbolSize,
                   QPalette::ColorRole role = QPalette::ButtonText);

} // namespace ConversationViewSupport
