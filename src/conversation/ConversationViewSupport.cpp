#include "conversation/ConversationViewSupport.h"

#include "core/PaletteSymbol.h"
#include "core/SymbolIcon.h"

#include <QPalette>
#include <QToolButton>
#include <QWidget>

namespace ConversationViewSupport {

QColor secondaryColour(const QWidget *widget) {
  QColor colour = widget->palette().color(QPalette::WindowText);
  colour.setAlphaF(0.55f);
  return colour;
}

QToolButton *symbolButton(const QString &symbol, const QString &objectName,
                          const QString &accessibleName, int side, int symbolSize) {
  auto *button = new QToolButton;
  button->setObjectName(objectName);
  button->setAccessibleName(accessibleName);
  button->setAutoRaise(true);
  button->setFixedSize(side, side);
  button->setFocusPolicy(Qt::TabFocus);
  refreshSymbol(button, symbol, symbolSize);
  return button;
}

void refreshSymbol(QToolButton *button, const QString &symbol, int symbolSize) {
  const QIcon icon = PaletteSymbol::icon(symbol, symbolSize, QPalette::ButtonText);
  if (icon.isNull()) {
    // Without a drawing the button still says what it does.
    button->setText(button->accessibleName());
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return;
  }
  button->setIcon(icon);
  button->setIconSize(QSize(symbolSize, symbolSize));
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

} // namespace ConversationViewSupport
