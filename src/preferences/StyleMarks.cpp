/*
 * Paints a symbol followed by a short text, either plain or on a tinted capsule, depending on
 * kind_. sizeHint() and paintEvent() both build on text(), markFont() and symbolSide(), so the
 * space asked for matches what is drawn; a change of padding or spacing has to reach both.
 */
#include "preferences/StyleMarks.h"

#include "core/SymbolIcon.h"
#include "core/SystemColors.h"
#include "preferences/PreferencesLook.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int styleMarkSpacing = 4;
constexpr int styleMarkBadgeHorizontal = 7;
constexpr int styleMarkBadgeVertical = 3;
constexpr int styleMarkBadgeSymbolSize = 9;
constexpr qreal styleMarkBadgeFillOpacity = 0.12;
} // namespace

StyleMark::StyleMark(Kind kind, QWidget *parent) : QWidget(parent), kind_(kind) {
  setObjectName(kind == Kind::active ? QStringLiteral("activeMark")
                                     : QStringLiteral("dynamicBadge"));
  setAccessibleName(text());
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString StyleMark::text() const {
  return kind_ == Kind::active ? tr("Active") : tr("Dynamic");
}

QFont StyleMark::markFont() const {
  QFont mark = font();
  mark.setPixelSize(kind_ == Kind::active
                        ? PreferencesLook::pixelSize(PreferencesLook::TextStyle::caption)
                        : styleMarkBadgeSymbolSize);
  mark.setWeight(QFont::Bold);
  return mark;
}

// The symbol's side is the font's line height, so it scales with the text beside it.
qreal StyleMark::symbolSide() const {
  return QFontMetrics(markFont()).height();
}

QSize StyleMark::sizeHint() const {
  const QFontMetrics metrics(markFont());
  // With a line height of 11 and a text 40 wide, the active mark is 11 + 4 + 40 = 55 by 11; the
  // dynamic one adds its padding and becomes 69 by 17.
  QSize size(qRound(symbolSide()) + styleMarkSpacing + metrics.horizontalAdvance(text()),
             metrics.height());
  if (kind_ == Kind::dynamic)
    size += QSize(2 * styleMarkBadgeHorizontal, 2 * styleMarkBadgeVertical);
  return size;
}

void StyleMark::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor colour = kind_ == Kind::active ? SystemColors::blue : SystemColors::teal;
  QRectF area(rect());
  if (kind_ == Kind::dynamic) {
    QPainterPath capsule;
    // A radius of half the height makes the capsule's ends semicircles.
    capsule.addRoundedRect(area, area.height() / 2, area.height() / 2);
    painter.fillPath(capsule, PreferencesLook::withOpacity(colour, styleMarkBadgeFillOpacity));
    // Takes off the padding that sizeHint() added, so symbol and text keep clear of the capsule's
    // edge.
    area.adjust(styleMarkBadgeHorizontal, styleMarkBadgeVertical, -styleMarkBadgeHorizontal,
                -styleMarkBadgeVertical);
  }
  const qreal side = symbolSide();
  const QRectF symbol(area.left(), area.center().y() - side / 2, side, side);
  SymbolIcon::paint(painter, symbol,
                    kind_ == Kind::active ? QStringLiteral("checkmark.circle.fill")
                                          : QStringLiteral("circle.lefthalf.filled"),
                    side, QFont::Bold, colour);
  painter.setFont(markFont());
  painter.setPen(colour);
  painter.drawText(area.adjusted(side + styleMarkSpacing, 0, 0, 0),
                   Qt::AlignLeft | Qt::AlignVCenter, text());
}
