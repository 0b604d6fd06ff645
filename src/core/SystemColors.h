#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

// The platform's named system colours, the same in either appearance, and the colours that
// follow the appearance of a widget, read from its palette at the time of use.
namespace SystemColors {

inline constexpr QColor blue(0, 122, 255);
inline constexpr QColor red(255, 59, 48);
inline constexpr QColor orange(255, 149, 0);
inline constexpr QColor green(52, 199, 89);
inline constexpr QColor gray(142, 142, 147);
inline constexpr QColor teal(48, 176, 199);
inline constexpr QColor indigo(88, 86, 214);
// The red of error sentences.
inline constexpr QColor errorRed(0xd7, 0x26, 0x2b);
// The deeper green and red the account panes and the sign-in card show a working connection and
// a failure in.
inline constexpr QColor accountGreen(0x28, 0xa7, 0x45);
inline constexpr QColor accountErrorRed(0xd7, 0x26, 0x1e);
// The window's own accent: sRGB (0.15, 0.52, 0.81).
inline constexpr QColor accentBlue(38, 133, 207);

// The secondary (placeholder) text colour of the widget's appearance.
QColor secondary(const QWidget *widget);
// Whether the widget's window colour is a dark one.
bool darkAppearance(const QWidget *widget);

// How much of its colour a disabled symbol keeps when the palette gives its role no disabled
// colour of its own.
inline constexpr qreal disabledSymbolAlpha = 0.35;
// A colour of the look in force, as symbols and separators take it at paint time: the palette's
// colour of the role, its disabled one when not enabled (the enabled one faded when the palette
// has none apart), at alpha.
QColor ofRole(const QPalette &palette, QPalette::ColorRole role, bool enabled = true,
              qreal alpha = 1);
// How strongly a separator line stands out: the text colour at this opacity over the window.
inline constexpr qreal separatorAlpha = 0.16;
// The colour of separator lines in the look in force: quiet, and there in either look.
QColor separator(const QPalette &palette);

} // namespace SystemColors
