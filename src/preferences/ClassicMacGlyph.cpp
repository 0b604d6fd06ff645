/*
 * Draws a small picture from a table of rounded rectangles placed about the centre of the given
 * rectangle. The sizes are fixed, so a smaller rectangle moves the picture but does not shrink it.
 */
#include "preferences/ClassicMacGlyph.h"

#include <QPainter>
#include <QPainterPath>
#include <array>

namespace {

struct ClassicMacPart {
  QSizeF size;
  QPointF offset; // of the centre, from the glyph's centre; y points down
  qreal radius;   // a negative radius: a capsule
  bool outlined;
};

constexpr qreal classicMacCaseStroke = 2;

const std::array<ClassicMacPart, 4> classicMacParts{{
    {{24, 27}, {0, -2}, 3, true},    // case
    {{15, 10}, {0, -7}, 1.5, false}, // screen
    {{7, 2}, {5, 5}, -1, false},     // slot
    {{17, 3}, {0, 14}, 1, false},    // foot
}};

} // namespace

namespace ClassicMacGlyph {

void paint(QPainter &painter, const QRectF &rect, const QColor &colour) {
  // Keeps the caller's pen, brush and render hints from being changed by the drawing.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF centre = rect.center();
  for (const ClassicMacPart &part : classicMacParts) {
    QRectF shape(centre + part.offset - QPointF(part.size.width() / 2, part.size.height() / 2),
                 part.size);
    // The slot, 2 high with a radius of -1, gets a radius of 1, which makes its ends half circles.
    const qreal radius = part.radius < 0 ? part.size.height() / 2 : part.radius;
    QPainterPath path;
    if (part.outlined) {
      // The stroke lies inside the outline.
      const qreal inset = classicMacCaseStroke / 2;
      // The 24 by 27 case becomes a 22 by 25 path, and its 2 wide stroke reaches back out to 24 by
      // 27.
      shape.adjust(inset, inset, -inset, -inset);
      path.addRoundedRect(shape, radius, radius);
      painter.setPen(QPen(colour, classicMacCaseStroke));
      painter.setBrush(Qt::NoBrush);
      painter.drawPath(path);
    } else {
      path.addRoundedRect(shape, radius, radius);
      painter.fillPath(path, colour);
    }
  }
  painter.restore();
}

} // namespace ClassicMacGlyph
