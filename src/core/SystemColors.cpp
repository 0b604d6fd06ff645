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

} // namespace SystemColors
