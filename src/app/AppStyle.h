#pragma once

#include <QProxyStyle>

// The application's style: Fusion, with the edge of a check box's indicator drawn so that it
// stands out in a dark look too. Fusion derives that edge from a darker shade of the window's
// colour, which on a dark ground leaves an empty box a black square with no visible edge.
// A push button with the keyboard shows it by a ring inside its edge: Fusion marks the keyboard
// with the very outline it gives a default button, so the default button ("Done", "Save") never
// showed that Space would press it.
class AppStyle : public QProxyStyle {
  Q_OBJECT
public:
  AppStyle();

  void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
  void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                   const QWidget *widget = nullptr) const override;
};
