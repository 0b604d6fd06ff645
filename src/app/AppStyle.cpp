#include "app/AppStyle.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <cstdlib>

namespace {

constexpr auto appStyleBaseName = "Fusion";
// How far the indicator's edge lies from the window's colour towards the text's in a dark look.
constexpr qreal appStyleDarkEdgeShare = 0.35;
// The keyboard's ring inside a push button's edge.
constexpr qreal appStyleFocusInset = 2.5;
constexpr qreal appStyleFocusWidth = 1.5;
constexpr qreal appStyleFocusRadius = 2;
// A face this close to the highlight colour (a prominent button) takes the ring in its text's
// colour instead.
constexpr int appStyleFaceLikeHighlight = 48;

QColor appStyleMixed(const QColor &from, const QColor &to, qreal share) {
  return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * share,
                          from.greenF() + (to.greenF() - from.greenF()) * share,
                          from.blueF() + (to.blueF() - from.blueF()) * share);
}

} // namespace

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(QLatin1String(appStyleBaseName))) {}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                             QPainter *painter, const QWidget *widget) const {
  QProxyStyle::drawPrimitive(element, option, painter, widget);
  if (element != PE_IndicatorCheckBox)
    return;
  const QColor window = option->palette.color(QPalette::Window);
  const QColor text = option->palette.color(QPalette::WindowText);
  const bool keyboardFocus =
      option->state.testFlag(State_HasFocus) && option->state.testFlag(State_KeyboardFocusChange);
  // The light look keeps Fusion's edge, and a focused box its highlighted one.
  if (window.lightnessF() >= text.lightnessF() || keyboardFocus)
    return;
  // The edge again, where Fusion draws it, in a shade between the window's and the text's.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->translate(0.5, 0.5);
  painter->setBrush(Qt::NoBrush);
  painter->setPen(appStyleMixed(window, text, appStyleDarkEdgeShare));
  painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
  painter->restore();
}

void AppStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                           const QWidget *widget) const {
  QProxyStyle::drawControl(element, option, painter, widget);
  if (element != CE_PushButton || !option->state.testFlag(State_HasFocus) ||
      !option->state.testFlag(State_KeyboardFocusChange))
    return;
  const QColor face = option->palette.color(QPalette::Button);
  QColor ring = option->palette.color(QPalette::Highlight);
  const int distance = std::abs(face.red() - ring.red()) + std::abs(face.green() - ring.green()) +
                       std::abs(face.blue() - ring.blue());
  if (distance < appStyleFaceLikeHighlight)
    ring = option->palette.color(QPalette::ButtonText);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setBrush(Qt::NoBrush);
  painter->setPen(QPen(ring, appStyleFocusWidth));
  painter->drawRoundedRect(QRectF(option->rect)
                               .adjusted(appStyleFocusInset, appStyleFocusInset,
                                         -appStyleFocusInset, -appStyleFocusInset),
                           appStyleFocusRadius, appStyleFocusRadius);
  painter->restore();
}
