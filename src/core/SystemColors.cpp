/*
 * Looks colours up in a palette on each call and keeps none, so a caller that asks again after a
 * theme change gets the new ones.
 */
#include "core/SystemColors.h"

#include <QPalette>
#include <QWidget>

namespace SystemColors {

QColor secondary(const QWidget *widget) {
  return widget->palette().color(QPalette::PlaceholderText);
}

bool darkAppearance(const QWidget *widget) {
  return widget->palette().color(QPalette::Window).lightness() < 128;
}

QColor ofRole(const QPalette &palette, QPalette::ColorRole role, bool enabled, qreal alpha) {
  const QColor active = palette.color(QPalette::Active, role);
  QColor chosen = active;
  qreal fade = 1;
  if (!enabled) {
    chosen = palette.color(QPalette::Disabled, role);
    // With an opaque role and alpha 1, equal colours end at 0.35 opacity; a distinct disabled
    // colour stays at 1.
    if (chosen == active)
      fade = disabledSymbolAlpha;
  }
  chosen.setAlphaF(float(chosen.alphaF() * alpha * fade));
  return chosen;
}

QColor separator(const QPalette &palette) {
  return ofRole(palette, QPalette::WindowText, true, separatorAlpha);
}

} // namespace SystemColors
