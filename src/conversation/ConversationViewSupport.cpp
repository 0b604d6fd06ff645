/*
 * Derives shared colours, fonts and backgrounds from what the caller passes in, and sets up flat
 * tool buttons. Both symbolButton overloads end in refreshSymbol, which alone chooses between icon
 * and text. Calling it again later therefore changes a symbol by the same path that first set it.
 */
#include "conversation/ConversationViewSupport.h"

#include "core/PaletteSymbol.h"

#include <QPainter>
#include <QPalette>
#include <QToolButton>
#include <QWidget>

namespace ConversationViewSupport {

QColor secondaryColour(const QWidget *widget) {
  QColor colour = widget->palette().color(QPalette::WindowText);
  colour.setAlphaF(0.55f);
  return colour;
}

QFont captionFont(QFont base) {
  base.setPixelSize(captionSize);
  return base;
}

void paintMaterial(QWidget &widget, qreal opacity) {
  QPainter painter(&widget);
  QColor material = widget.palette().color(QPalette::Window);
  material.setAlphaF(opacity);
  painter.fillRect(widget.rect(), material);
}

QToolButton *symbolButton(const QString &symbol, const QString &objectName,
                          const QString &accessibleName, int side, int symbolSize,
                          QPalette::ColorRole role) {
  return symbolButton(new QToolButton, symbol, objectName, accessibleName, side, symbolSize, role);
}

// The accessible name has to be set before refreshSymbol runs, because that name becomes the
// button's text when there is no icon.
QToolButton *symbolButton(QToolButton *button, const QString &symbol, const QString &objectName,
                          const QString &accessibleName, int side, int symbolSize,
                          QPalette::ColorRole role) {
  button->setObjectName(objectName);
  button->setAccessibleName(accessibleName);
  button->setAutoRaise(true);
  if (side > 0)
    button->setFixedSize(side, side);
  // Tab reaches the button but a click does not focus it, so typing stays where it was.
  button->setFocusPolicy(Qt::TabFocus);
  refreshSymbol(button, symbol, symbolSize, role);
  return button;
}

void refreshSymbol(QToolButton *button, const QString &symbol, int symbolSize,
                   QPalette::ColorRole role) {
  const QIcon icon = PaletteSymbol::icon(symbol, symbolSize, role);
  if (icon.isNull()) {
    // Without a drawing the button still says what it does.
    button->setText(button->accessibleName());
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return;
  }
  button->setIcon(icon);
  button->setIconSize(QSize(symbolSize, symbolSize));
  // Set every time, since an earlier call without an icon may have left the button text-only.
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

} // namespace ConversationViewSupport
