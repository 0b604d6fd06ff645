#include "core/SymbolShapes.h"

#include <QHash>
#include <QPainterPathStroker>
#include <QtMath>
#include <cmath>
#include <functional>

namespace {

using SymbolShape = SymbolShapes::Shape;

QPainterPath shapeCircle(qreal x, qreal y, qreal radius) {
  QPainterPath path;
  path.addEllipse(QPointF(x, y), radius, radius);
  return path;
}

// A line drawing widened into an area, to be cut out of a filled shape.
QPainterPath shapeStroke(const QPainterPath &lines, qreal width) {
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  return stroker.createStroke(lines);
}

// A four-pointed sparkle with concave sides.
QPainterPath shapeSparkle(qreal x, qreal y, qreal radius) {
  QPainterPath path;
  path.moveTo(x, y - radius);
  path.quadTo(x, y, x + radius, y);
  path.quadTo(x, y, x, y + radius);
  path.quadTo(x, y, x - radius, y);
  path.quadTo(x, y, x, y - radius);
  path.closeSubpath();
  return path;
}

QPainterPath shapeCrescent(qreal x, qreal y, qreal radius, QPointF bite, qreal biteRadius) {
  return shapeCircle(x, y, radius).subtracted(shapeCircle(bite.x(), bite.y(), biteRadius));
}

QPainterPath shapeCheck() {
  QPainterPath check;
  check.moveTo(7, 12.5);
  check.lineTo(10.5, 16);
  check.lineTo(17, 8.5);
  return check;
}

// A speech bubble with its tail at the lower left or right.
QPainterPath shapeBubble(const QRectF &body, bool tailRight) {
  QPainterPath bubble;
  bubble.addRoundedRect(body, 4.5, 4.5);
  QPainterPath tail;
  const qreal x = tailRight ? body.right() - 4 : body.left() + 4;
  const qreal out = tailRight ? 2.5 : -2.5;
  tail.moveTo(x - 2, body.bottom() - 2);
  tail.lineTo(x + out, body.bottom() + 3);
  tail.lineTo(x + 2, body.bottom() - 2);
  tail.closeSubpath();
  return bubble.united(tail);
}

const QHash<QString, std::function<SymbolShape()>> &shapeTable() {
  static const QHash<QString, std::function<SymbolShape()>> table = {
      {"person.crop.circle",
       [] {
         QPainterPath figure = shapeCircle(12, 9.5, 3.6);
         QPainterPath body;
         body.addEllipse(QPointF(12, 20.5), 7, 5);
         return SymbolShape{figure.united(body).intersected(shapeCircle(12, 12, 9.5)),
                            shapeCircle(12, 12, 9.5)};
       }},
      {"text.bubble",
       [] {
         QPainterPath lines = shapeBubble(QRectF(2.5, 3.5, 19, 14), false);
         lines.moveTo(7, 9);
         lines.lineTo(17, 9);
         lines.moveTo(7, 12.5);
         lines.lineTo(14, 12.5);
         return SymbolShape{{}, lines};
       }},
      {"moon.stars.fill",
       [] {
         QPainterPath night = shapeCrescent(10, 13.5, 8, QPointF(14, 9.5), 6.5);
         night.addPath(shapeSparkle(18.5, 5, 3));
         night.addPath(shapeSparkle(20.5, 11.5, 2));
         return SymbolShape{night, {}};
       }},
      {"moon.fill",
       [] {
         return SymbolShape{shapeCrescent(12, 12, 9, QPointF(16.5, 8), 7.5), {}};
       }},
      {"sun.max.fill",
       [] {
         QPainterPath rays;
         for (int i = 0; i < 8; ++i) {
           const qreal angle = i * M_PI / 4;
           rays.moveTo(12 + 7 * std::cos(angle), 12 + 7 * std::sin(angle));
           rays.lineTo(12 + 10 * std::cos(angle), 12 + 10 * std::sin(angle));
         }
         return SymbolShape{shapeCircle(12, 12, 4.5), rays};
       }},
      {"circle.grid.2x2",
       [] {
         QPainterPath grid;
         for (const qreal x : {7.0, 17.0})
           for (const qreal y : {7.0, 17.0})
             grid.addPath(shapeCircle(x, y, 3.6));
         return SymbolShape{{}, grid};
       }},
      {"circle.lefthalf.filled",
       [] {
         QPainterPath half;
         half.moveTo(12, 3);
         half.arcTo(QRectF(3, 3, 18, 18), 90, 180);
         half.closeSubpath();
         return SymbolShape{half, shapeCircle(12, 12, 9)};
       }},
      {"checkmark",
       [] {
         QPainterPath check;
         check.moveTo(4.5, 12.5);
         check.lineTo(9.5, 17.5);
         check.lineTo(19.5, 6);
         return SymbolShape{{}, check};
       }},
      {"ellipsis.circle",
       [] {
         QPainterPath dots;
         for (const qreal x : {7.5, 12.0, 16.5})
           dots.addPath(shapeCircle(x, 12, 1.4));
         return SymbolShape{dots, shapeCircle(12, 12, 9.5)};
       }},
      {"trash",
       [] {
         QPainterPath can;
         can.moveTo(4, 6);
         can.lineTo(20, 6);
         can.addRoundedRect(QRectF(9, 3, 6, 3), 1, 1);
         can.moveTo(6, 6);
         can.lineTo(7.2, 21);
         can.lineTo(16.8, 21);
         can.lineTo(18, 6);
         can.moveTo(10, 10);
         can.lineTo(10, 17);
         can.moveTo(14, 10);
         can.lineTo(14, 17);
         return SymbolShape{{}, can};
       }},
      {"shippingbox.fill",
       [] {
         QPainterPath box;
         box.moveTo(3, 7);
         box.lineTo(12, 3);
         box.lineTo(21, 7);
         box.lineTo(21, 17);
         box.lineTo(12, 21);
         box.lineTo(3, 17);
         box.closeSubpath();
         QPainterPath seams;
         seams.moveTo(3, 7);
         seams.lineTo(12, 11);
         seams.lineTo(21, 7);
         seams.moveTo(12, 11);
         seams.lineTo(12, 21);
         return SymbolShape{box.subtracted(shapeStroke(seams, 1.4)), {}};
       }},
      {"sparkles",
       [] {
         QPainterPath sparkles = shapeSparkle(10, 13.5, 8);
         sparkles.addPath(shapeSparkle(18.5, 5.5, 3.5));
         sparkles.addPath(shapeSparkle(19, 18, 2.5));
         return SymbolShape{sparkles, {}};
       }},
      {"leaf.fill",
       [] {
         QPainterPath leaf;
         leaf.moveTo(4, 20);
         leaf.cubicTo(4, 9, 10, 4, 20, 4);
         leaf.cubicTo(20, 14, 14, 20, 4, 20);
         leaf.closeSubpath();
         QPainterPath vein;
         vein.moveTo(6.5, 17.5);
         vein.lineTo(15, 9);
         return SymbolShape{leaf.subtracted(shapeStroke(vein, 1.4)), {}};
       }},
      {"party.popper.fill",
       [] {
         QPainterPath cone;
         cone.moveTo(3, 21);
         cone.lineTo(8, 9);
         cone.lineTo(15, 16);
         cone.closeSubpath();
         cone.addPath(shapeCircle(10.5, 4, 1.1));
         cone.addPath(shapeCircle(20.5, 14.5, 1.1));
         QPainterPath confetti;
         confetti.moveTo(13, 4);
         confetti.lineTo(14, 7.5);
         confetti.moveTo(17.5, 6.5);
         confetti.lineTo(20.5, 5);
         confetti.moveTo(16.5, 10.5);
         confetti.lineTo(20.5, 11);
         return SymbolShape{cone, confetti};
       }},
  };
  return table;
}

} // namespace

namespace SymbolShapes {

std::optional<Shape> find(const QString &symbol) {
  const auto found = shapeTable().constFind(symbol);
  if (found == shapeTable().cend())
    return std::nullopt;
  return (*found)();
}

} // namespace SymbolShapes
