/*
 * Paints a button as a rounded card and takes its size from the layout of its child widgets. Both
 * colour functions run at paint time with the current highlight flag, so a change of highlight
 * needs only a repaint. Either function may be empty, which leaves out the fill or the outline.
 */
#include "preferences/CardButton.h"

#include "core/SystemColors.h"
#include "preferences/PreferencesLook.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr qreal cardOutlineWidth = 2;
// The keyboard's mark, inside the outline and apart from it.
constexpr qreal cardFocusWidth = 2;
constexpr qreal cardFocusGap = 1;
} // namespace

CardButton::CardButton(qreal radius, Paint fill, Paint outline, QWidget *parent)
    : QAbstractButton(parent), radius_(radius), fill_(std::move(fill)),
      outline_(std::move(outline)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
}

CardButton::Paint CardButton::tint(qreal opacity) {
  return [opacity](const QWidget *card, bool) {
    return PreferencesLook::primaryColour(card, opacity);
  };
}

CardButton::Paint CardButton::highlightOutline(qreal faintOpacity) {
  return [faintOpacity](const QWidget *card, bool highlighted) {
    return highlighted ? SystemColors::blue : PreferencesLook::primaryColour(card, faintOpacity);
  };
}

void CardButton::setHighlighted(bool highlighted) {
  if (highlighted_ == highlighted)
    return;
  highlighted_ = highlighted;
  update();
}

QSize CardButton::sizeHint() const {
  return layout() ? layout()->sizeHint() : QSize();
}

QSize CardButton::minimumSizeHint() const {
  return layout() ? layout()->minimumSize() : QSize();
}

void CardButton::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A pen is centred on its path, so the path moves in by half the pen, 1 pixel. Otherwise the
  // outer half of the outline would be clipped at the widget's edge.
  const qreal inset = cardOutlineWidth / 2;
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius_, radius_);
  if (fill_)
    painter.fillPath(shape, fill_(this, highlighted_));
  if (outline_) {
    const QColor outline = outline_(this, highlighted_);
    if (outline.alpha() > 0) {
      painter.setPen(QPen(outline, cardOutlineWidth));
      painter.drawPath(shape);
    }
  }
  // The card with the keyboard shows it, in the look's highlight colour: Space would click it.
  if (hasFocus()) {
    // The ring's centre line lies 2 + 1 + 1 = 4 pixels in, so its stroke covers pixels 3 to 5 and
    // leaves one clear pixel after the outline. A card radius of 12 gives a ring radius of 12 - 4
    // + 1 = 9, and small radii stop at 0.
    const qreal focusInset = cardOutlineWidth + cardFocusGap + cardFocusWidth / 2;
    const qreal focusRadius = std::max<qreal>(0, radius_ - focusInset + inset);
    QPainterPath ring;
    ring.addRoundedRect(QRectF(rect()).adjusted(focusInset, focusInset, -focusInset, -focusInset),
                        focusRadius, focusRadius);
    painter.setPen(QPen(palette().color(QPalette::Highlight), cardFocusWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ring);
  }
}
