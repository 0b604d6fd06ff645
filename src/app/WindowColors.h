#pragma once

#include <QColor>

// How the window's own painting fades its colours beside the palette.
namespace WindowColors {

// Secondary text and symbols: the text colour at this opacity.
inline constexpr qreal secondaryAlpha = 0.55;

inline QColor withAlpha(QColor color, qreal alpha) {
  color.setAlphaF(float(alpha));
  return color;
}

} // namespace WindowColors
