#pragma once

#include <QColor>

// The fixed colours the window's own painting uses beside the palette.
namespace WindowColors {

inline QColor accentBlue() {
  return {0, 122, 255};
}
inline QColor draftRed() {
  return {255, 59, 48};
}
inline QColor warningOrange() {
  return {255, 149, 0};
}
inline QColor onlineGreen() {
  return {52, 199, 89};
}
// Secondary text and symbols: the text colour at this opacity.
inline constexpr qreal secondaryAlpha = 0.55;

inline QColor withAlpha(QColor color, qreal alpha) {
  color.setAlphaF(float(alpha));
  return color;
}

} // namespace WindowColors
