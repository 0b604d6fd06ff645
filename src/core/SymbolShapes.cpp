#include "core/SymbolShapes.h"

#include <QHash>
#include <QPainterPathStroker>
#include <QtMath>
#include <cmath>
#include <functional>

namespace {

using SymbolShape = SymbolShapes::Shape;

QPainterPath circle(qreal x, qreal y, qreal radius) {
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
  return circle(x, y, radius).subtracted(circle(bite.x(), bite.y(), biteRadius));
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

// A rounded speech bubble with its tail at the bottom left.
QPainterPath speechBubble() {
  QPainterPath bubble;
  bubble.addRoundedRect(QRectF(2.5, 3.5, 19, 14), 6, 6);
  QPainterPath tail;
  tail.moveTo(6, 15);
  tail.lineTo(4, 21.5);
  tail.lineTo(11.5, 17);
  tail.closeSubpath();
  return bubble.united(tail);
}

// Head and shoulders of one person standing at x, scaled from a 24-unit figure.
QPainterPath person(qreal x, qreal top, qreal scale) {
  QPainterPath path = circle(x, top + 4.5 * scale, 4 * scale);
  const qreal shoulders = top + 10 * scale;
  path.moveTo(x - 8 * scale, top + 18 * scale);
  path.cubicTo(x - 8 * scale, shoulders + 2.5 * scale, x - 4.5 * scale, shoulders, x, shoulders);
  path.cubicTo(x + 4.5 * scale, shoulders, x + 8 * scale, shoulders + 2.5 * scale, x + 8 * scale,
               top + 18 * scale);
  path.closeSubpath();
  return path;
}

QPainterPath star() {
  QPainterPath path;
  constexpr int points = 5;
  for (int i = 0; i < 2 * points; ++i) {
    const qreal radius = i % 2 == 0 ? 10.0 : 4.2;
    const qreal angle = -M_PI / 2 + i * M_PI / points;
    const QPointF corner(12 + radius * std::cos(angle), 12.8 + radius * std::sin(angle));
    if (i == 0)
      path.moveTo(corner);
    else
      path.lineTo(corner);
  }
  path.closeSubpath();
  return path;
}

QPainterPath shield() {
  QPainterPath path;
  path.moveTo(12, 2);
  path.lineTo(20, 5);
  path.lineTo(20, 11);
  path.cubicTo(20, 16, 16.5, 20, 12, 22);
  path.cubicTo(7.5, 20, 4, 16, 4, 11);
  path.lineTo(4, 5);
  path.closeSubpath();
  return path;
}

const QHash<QString, std::function<SymbolShape()>> &shapeTable() {
  static const QHash<QString, std::function<SymbolShape()>> table = {
      {"lightbulb",
       [] {
         QPainterPath path;
         path.moveTo(9, 16.5);
         path.cubicTo(9, 14, 5.5, 12.5, 5.5, 8.5);
         path.cubicTo(5.5, 4.9, 8.4, 2, 12, 2);
         path.cubicTo(15.6, 2, 18.5, 4.9, 18.5, 8.5);
         path.cubicTo(18.5, 12.5, 15, 14, 15, 16.5);
         path.closeSubpath();
         path.moveTo(9.2, 19.2);
         path.lineTo(14.8, 19.2);
         path.moveTo(10.2, 21.8);
         path.lineTo(13.8, 21.8);
         return SymbolShape{{}, path};
       }},
      // The avatar of an IRC server conversation: a mast sending waves to both sides.
      {"antenna.radiowaves.left.and.right",
       [] {
         QPainterPath path = circle(12, 9.5, 1.8);
         path.moveTo(12, 11.3);
         path.lineTo(12, 22);
         for (const qreal radius : {5.0, 9.0}) {
           const QRectF around(12 - radius, 9.5 - radius, 2 * radius, 2 * radius);
           path.arcMoveTo(around, 135);
           path.arcTo(around, 135, 90);
           path.arcMoveTo(around, -45);
           path.arcTo(around, -45, 90);
         }
         return SymbolShape{{}, path};
       }},
      {"paperplane",
       [] {
         QPainterPath path;
         path.moveTo(2, 11);
         path.lineTo(22, 2.5);
         path.lineTo(15, 21.5);
         path.lineTo(11, 13);
         path.closeSubpath();
         path.moveTo(11, 13);
         path.lineTo(22, 2.5);
         return SymbolShape{{}, path};
       }},
      // The Telegram sign-in card: one symbol for each kind of step.
      {"paperplane.fill",
       [] {
         QPainterPath path;
         path.moveTo(2, 11);
         path.lineTo(22, 2.5);
         path.lineTo(15, 21.5);
         path.lineTo(11, 13);
         path.closeSubpath();
         return SymbolShape{path, {}};
       }},
      {"number.square.fill",
       [] {
         QPainterPath square;
         square.addRoundedRect(QRectF(2.5, 2.5, 19, 19), 4.5, 4.5);
         QPainterPath sign;
         sign.moveTo(10.2, 6.5);
         sign.lineTo(8.8, 17.5);
         sign.moveTo(15.2, 6.5);
         sign.lineTo(13.8, 17.5);
         sign.moveTo(6.5, 9.8);
         sign.lineTo(17.5, 9.8);
         sign.moveTo(6.5, 14.2);
         sign.lineTo(17.5, 14.2);
         QPainterPathStroker stroker;
         stroker.setWidth(1.8);
         stroker.setCapStyle(Qt::RoundCap);
         // The sign is cut out of the square, as the filled symbol shows it.
         return SymbolShape{square.subtracted(stroker.createStroke(sign)), {}};
       }},
      {"lock.fill",
       [] {
         QPainterPath body;
         body.addRoundedRect(QRectF(4.5, 10.5, 15, 11.5), 2.5, 2.5);
         QPainterPath shackle;
         shackle.moveTo(8, 10.5);
         shackle.lineTo(8, 7);
         shackle.arcTo(QRectF(8, 3, 8, 8), 180, -180);
         shackle.lineTo(16, 10.5);
         return SymbolShape{body, shackle};
       }},
      {"exclamationmark.triangle.fill",
       [] {
         QPainterPath triangle;
         triangle.moveTo(12, 2.5);
         triangle.lineTo(22.5, 20.5);
         triangle.lineTo(1.5, 20.5);
         triangle.closeSubpath();
         QPainterPath mark;
         mark.addRoundedRect(QRectF(10.9, 8, 2.2, 7.8), 1.1, 1.1);
         mark.addPath(circle(12, 17.7, 1.3));
         return SymbolShape{triangle.subtracted(mark), {}};
       }},
      // The account status cards of the options: one symbol for each kind of state.
      {"exclamationmark.triangle",
       [] {
         QPainterPath triangle;
         triangle.moveTo(12, 3);
         triangle.lineTo(21.8, 20);
         triangle.lineTo(2.2, 20);
         triangle.closeSubpath();
         triangle.moveTo(12, 9);
         triangle.lineTo(12, 14);
         QPainterPath dot = circle(12, 17, 1.1);
         return SymbolShape{dot, triangle};
       }},
      {"pause.circle",
       [] {
         QPainterPath path = circle(12, 12, 9.5);
         path.moveTo(9.8, 8.5);
         path.lineTo(9.8, 15.5);
         path.moveTo(14.2, 8.5);
         path.lineTo(14.2, 15.5);
         return SymbolShape{{}, path};
       }},
      {"checkmark.circle.fill",
       [] {
         QPainterPath tick;
         tick.moveTo(7.2, 12.4);
         tick.lineTo(10.6, 15.6);
         tick.lineTo(16.8, 8.6);
         QPainterPathStroker stroker;
         stroker.setWidth(2.4);
         stroker.setCapStyle(Qt::RoundCap);
         stroker.setJoinStyle(Qt::RoundJoin);
         return SymbolShape{circle(12, 12, 10).subtracted(stroker.createStroke(tick)), {}};
       }},
      {"checkmark.seal.fill",
       [] {
         QPainterPath seal;
         constexpr int bumps = 12;
         for (int i = 0; i <= 2 * bumps; ++i) {
           const qreal radius = i % 2 == 0 ? 10.5 : 8.8;
           const qreal angle = i * M_PI / bumps;
           const QPointF corner(12 + radius * std::cos(angle), 12 + radius * std::sin(angle));
           if (i == 0)
             seal.moveTo(corner);
           else
             seal.lineTo(corner);
         }
         QPainterPath tick;
         tick.moveTo(7.8, 12.2);
         tick.lineTo(10.8, 15);
         tick.lineTo(16.2, 9);
         QPainterPathStroker stroker;
         stroker.setWidth(2.2);
         stroker.setCapStyle(Qt::RoundCap);
         stroker.setJoinStyle(Qt::RoundJoin);
         return SymbolShape{seal.subtracted(stroker.createStroke(tick)), {}};
       }},
      // Two arrows chasing each other round a circle.
      {"arrow.triangle.2.circlepath",
       [] {
         const QRectF around(4, 4, 16, 16);
         QPainterPath arcs;
         arcs.arcMoveTo(around, 20);
         arcs.arcTo(around, 20, 140);
         arcs.arcMoveTo(around, 200);
         arcs.arcTo(around, 200, 140);
         QPainterPath heads;
         heads.moveTo(1.5, 9.5);
         heads.lineTo(4.6, 13.2);
         heads.lineTo(7.8, 9.8);
         heads.closeSubpath();
         heads.moveTo(22.5, 14.5);
         heads.lineTo(19.4, 10.8);
         heads.lineTo(16.2, 14.2);
         heads.closeSubpath();
         return SymbolShape{heads, arcs};
       }},
      {"person.crop.circle.badge.questionmark",
       [] {
         QPainterPath face = circle(11, 12, 9.5);
         face.addPath(person(11, 6.5, 0.62));
         QPainterPath badge;
         badge.moveTo(18.2, 5.2);
         badge.cubicTo(18.2, 3.3, 21.8, 3.3, 21.8, 5.2);
         badge.cubicTo(21.8, 6.6, 20, 6.8, 20, 8.4);
         QPainterPath dot = circle(20, 10.6, 0.9);
         face.addPath(badge);
         return SymbolShape{dot, face};
       }},
      {"wifi.slash",
       [] {
         QPainterPath path;
         for (const qreal radius : {4.0, 8.0, 12.0}) {
           const QRectF around(12 - radius, 19 - radius, 2 * radius, 2 * radius);
           path.arcMoveTo(around, 45);
           path.arcTo(around, 45, 90);
         }
         path.moveTo(4, 4);
         path.lineTo(20, 21);
         return SymbolShape{circle(12, 19, 1.4), path};
       }},
      {"internaldrive.fill",
       [] {
         QPainterPath drive;
         drive.addRoundedRect(QRectF(2.5, 7, 19, 10), 2.5, 2.5);
         QPainterPath light = circle(17.5, 12, 1.2);
         QPainterPath slot;
         slot.addRoundedRect(QRectF(5.5, 11.2, 7, 1.6), 0.8, 0.8);
         return SymbolShape{drive.subtracted(light.united(slot)), {}};
       }},
      // Marks of the channel roles, owner down to plain member.
      {"crown.fill",
       [] {
         QPainterPath path;
         path.moveTo(3, 7.5);
         path.lineTo(7.5, 12);
         path.lineTo(12, 4.5);
         path.lineTo(16.5, 12);
         path.lineTo(21, 7.5);
         path.lineTo(19, 17.5);
         path.lineTo(5, 17.5);
         path.closeSubpath();
         path.addRoundedRect(QRectF(5, 19, 14, 2.5), 1, 1);
         return SymbolShape{path, {}};
       }},
      {"shield.fill",
       [] {
         return SymbolShape{shield(), {}};
       }},
      // The credential setup sheet: a shield with a padlock cut out of it, and a key.
      {"lock.shield.fill",
       [] {
         QPainterPath lock;
         lock.addRoundedRect(QRectF(8.5, 10.5, 7, 5.5), 1, 1);
         QPainterPath shackle;
         shackle.addRoundedRect(QRectF(9.5, 6.5, 5, 7), 2.5, 2.5);
         QPainterPath opening;
         opening.addRoundedRect(QRectF(10.8, 7.8, 2.4, 5), 1.2, 1.2);
         shackle = shackle.subtracted(opening);
         return SymbolShape{shield().subtracted(lock.united(shackle)), {}};
       }},
      {"key.fill",
       [] {
         QPainterPath key = circle(7, 12, 5).subtracted(circle(5.5, 12, 1.6));
         QPainterPath shaft;
         shaft.addRect(QRectF(11, 10.8, 11, 2.4));
         shaft.addRect(QRectF(16, 13, 2, 3));
         shaft.addRect(QRectF(19.5, 13, 2, 4));
         return SymbolShape{key.united(shaft), {}};
       }},
      {"star.fill",
       [] {
         return SymbolShape{star(), {}};
       }},
      {"speaker.wave.2.fill",
       [] {
         QPainterPath body;
         body.moveTo(2.5, 9);
         body.lineTo(6.5, 9);
         body.lineTo(11.5, 4.5);
         body.lineTo(11.5, 19.5);
         body.lineTo(6.5, 15);
         body.lineTo(2.5, 15);
         body.closeSubpath();
         QPainterPath waves;
         for (const qreal radius : {4.0, 8.0}) {
           const QRectF around(11.5 - radius, 12 - radius, 2 * radius, 2 * radius);
           waves.arcMoveTo(around, -50);
           waves.arcTo(around, -50, 100);
         }
         return SymbolShape{body, waves};
       }},
      // The Sounds section of the options window: the same speaker, outlined.
      {"speaker.wave.2",
       [] {
         const SymbolShape filled = shapeTable().value(QStringLiteral("speaker.wave.2.fill"))();
         QPainterPath outline = filled.fill;
         outline.addPath(filled.outline);
         return SymbolShape{{}, outline};
       }},
      {"person.fill",
       [] {
         return SymbolShape{person(12, 2.5, 1.05), {}};
       }},
      {"person.2",
       [] {
         QPainterPath path = person(15.5, 4.5, 0.75);
         path.addPath(person(8, 6.5, 0.8));
         return SymbolShape{{}, path};
       }},
      {"person.3",
       [] {
         QPainterPath path = person(5.5, 7, 0.6);
         path.addPath(person(18.5, 7, 0.6));
         path.addPath(person(12, 3, 0.9));
         return SymbolShape{{}, path};
       }},
      // The contacts directory and the new-conversation sheet.
      {"person.badge.plus",
       [] {
         QPainterPath path = person(9.5, 3, 0.95);
         path.moveTo(19, 6);
         path.lineTo(19, 14);
         path.moveTo(15, 10);
         path.lineTo(23, 10);
         return SymbolShape{{}, path};
       }},
      {"face.smiling",
       [] {
         QPainterPath path = circle(12, 12, 9.5);
         path.addPath(circle(9, 9.5, 0.6));
         path.addPath(circle(15, 9.5, 0.6));
         path.moveTo(7.8, 13.8);
         path.cubicTo(9.5, 17.5, 14.5, 17.5, 16.2, 13.8);
         return SymbolShape{{}, path};
       }},
      // The chat list, its rows and the side drawer.
      {"pin.fill",
       [] {
         QPainterPath head;
         head.addRoundedRect(QRectF(8, 2.5, 8, 9), 2, 2);
         QPainterPath brim;
         brim.addRoundedRect(QRectF(5, 11, 14, 3), 1.5, 1.5);
         QPainterPath needle;
         needle.moveTo(12, 14);
         needle.lineTo(12, 22);
         return SymbolShape{head.united(brim), needle};
       }},
      {"bell.slash.fill",
       [] {
         QPainterPath bell;
         bell.moveTo(5, 17);
         bell.cubicTo(7, 15, 6.5, 12, 6.5, 10);
         bell.cubicTo(6.5, 6.5, 9, 4, 12, 4);
         bell.cubicTo(15, 4, 17.5, 6.5, 17.5, 10);
         bell.cubicTo(17.5, 12, 17, 15, 19, 17);
         bell.closeSubpath();
         bell.addEllipse(QPointF(12, 19.5), 2.2, 2.2);
         QPainterPath slash;
         slash.moveTo(3.5, 3.5);
         slash.lineTo(20.5, 20.5);
         return SymbolShape{bell, slash};
       }},
      {"archivebox.fill",
       [] {
         QPainterPath box;
         box.addRoundedRect(QRectF(2.5, 4, 19, 5), 1.5, 1.5);
         box.addRoundedRect(QRectF(4, 10, 16, 10.5), 1.5, 1.5);
         QPainterPath handle;
         handle.moveTo(9.5, 13.5);
         handle.lineTo(14.5, 13.5);
         return SymbolShape{box, handle};
       }},
      {"square.and.pencil",
       [] {
         QPainterPath path;
         path.moveTo(11, 4);
         path.lineTo(5, 4);
         path.quadTo(3, 4, 3, 6);
         path.lineTo(3, 19);
         path.quadTo(3, 21, 5, 21);
         path.lineTo(18, 21);
         path.quadTo(20, 21, 20, 19);
         path.lineTo(20, 13);
         path.moveTo(9.5, 14.5);
         path.lineTo(10.5, 11);
         path.lineTo(19, 2.5);
         path.lineTo(21.5, 5);
         path.lineTo(13, 13.5);
         path.closeSubpath();
         return SymbolShape{{}, path};
       }},
      {"bubble.left.fill",
       [] {
         return SymbolShape{speechBubble(), {}};
       }},
      {"gearshape",
       [] {
         QPainterPath path;
         constexpr int teeth = 8;
         for (int tooth = 0; tooth < teeth; ++tooth) {
           QPainterPath spoke;
           spoke.addRect(QRectF(10.5, 1.5, 3, 5));
           QTransform turn;
           turn.translate(12, 12);
           turn.rotate(360.0 * tooth / teeth);
           turn.translate(-12, -12);
           path.addPath(turn.map(spoke));
         }
         path = path.united(circle(12, 12, 7.5));
         path.addPath(circle(12, 12, 3));
         return SymbolShape{{}, path};
       }},
      {"sidebar.left",
       [] {
         QPainterPath path;
         path.addRoundedRect(QRectF(2.5, 4.5, 19, 15), 3, 3);
         path.moveTo(9, 4.5);
         path.lineTo(9, 19.5);
         return SymbolShape{{}, path};
       }},
      {"person.badge.clock",
       [] {
         QPainterPath path = person(9, 4, 0.8);
         path.addPath(circle(17.5, 17, 4.5));
         path.moveTo(17.5, 14.5);
         path.lineTo(17.5, 17);
         path.lineTo(19.5, 18);
         return SymbolShape{{}, path};
       }},
      {"person.crop.circle.fill",
       [] {
         QPainterPath disc = circle(12, 12, 10);
         return SymbolShape{disc.subtracted(person(12, 5.5, 0.7)), {}};
       }},
      // Controls of the rooms list and the channel editor.
      {"magnifyingglass",
       [] {
         QPainterPath path = circle(10, 10, 6.5);
         path.moveTo(14.8, 14.8);
         path.lineTo(21, 21);
         return SymbolShape{{}, path};
       }},
      {"bubble.left",
       [] {
         return SymbolShape{{}, speechBubble()};
       }},
      {"minus.circle",
       [] {
         QPainterPath path = circle(12, 12, 9.5);
         path.moveTo(7.5, 12);
         path.lineTo(16.5, 12);
         return SymbolShape{{}, path};
       }},
      {"plus.circle",
       [] {
         QPainterPath path = circle(12, 12, 9.5);
         path.moveTo(7.5, 12);
         path.lineTo(16.5, 12);
         path.moveTo(12, 7.5);
         path.lineTo(12, 16.5);
         return SymbolShape{{}, path};
       }},
      // The composer's controls.
      {"paperclip",
       [] {
         QPainterPath path;
         path.moveTo(16, 8);
         path.lineTo(16, 16.5);
         path.arcTo(QRectF(8, 12.5, 8, 8), 0, -180);
         path.lineTo(8, 6);
         path.arcTo(QRectF(8, 3.5, 5, 5), 180, -180);
         path.lineTo(13, 15);
         path.arcTo(QRectF(10.5, 13.75, 2.5, 2.5), 0, -180);
         path.lineTo(10.5, 8);
         return SymbolShape{{}, path};
       }},
      {"mic.fill",
       [] {
         QPainterPath capsule;
         capsule.addRoundedRect(QRectF(9, 2.5, 6, 11.5), 3, 3);
         QPainterPath stand;
         const QRectF cup(6, 6.5, 12, 11);
         stand.arcMoveTo(cup, 180);
         stand.arcTo(cup, 180, 180);
         stand.moveTo(12, 17.5);
         stand.lineTo(12, 21);
         stand.moveTo(9, 21);
         stand.lineTo(15, 21);
         return SymbolShape{capsule, stand};
       }},
      {"stop.circle.fill",
       [] {
         QPainterPath square;
         square.addRoundedRect(QRectF(8.5, 8.5, 7, 7), 1.2, 1.2);
         return SymbolShape{circle(12, 12, 10).subtracted(square), {}};
       }},
      {"xmark",
       [] {
         QPainterPath cross;
         cross.moveTo(6.5, 6.5);
         cross.lineTo(17.5, 17.5);
         cross.moveTo(17.5, 6.5);
         cross.lineTo(6.5, 17.5);
         return SymbolShape{{}, cross};
       }},
      {"xmark.circle.fill",
       [] {
         QPainterPath cross;
         cross.moveTo(8.5, 8.5);
         cross.lineTo(15.5, 15.5);
         cross.moveTo(15.5, 8.5);
         cross.lineTo(8.5, 15.5);
         QPainterPathStroker stroker;
         stroker.setWidth(2.2);
         stroker.setCapStyle(Qt::RoundCap);
         return SymbolShape{circle(12, 12, 10).subtracted(stroker.createStroke(cross)), {}};
       }},
      {"pencil",
       [] {
         QPainterPath path;
         path.moveTo(4, 20);
         path.lineTo(5, 15.5);
         path.lineTo(15.5, 5);
         path.lineTo(19, 8.5);
         path.lineTo(8.5, 19);
         path.closeSubpath();
         path.moveTo(13.5, 7);
         path.lineTo(17, 10.5);
         return SymbolShape{{}, path};
       }},
      {"arrowshape.turn.up.left",
       [] {
         QPainterPath path;
         path.moveTo(10, 5);
         path.lineTo(3.5, 11);
         path.lineTo(10, 17);
         path.moveTo(3.5, 11);
         path.lineTo(14, 11);
         path.cubicTo(18.5, 11, 20.5, 14, 20.5, 19);
         return SymbolShape{{}, path};
       }},
      // The conversation pane: its header, search bar, empty states and drop overlay.
      {"phone",
       [] {
         QPainterPath path;
         path.moveTo(7, 2.5);
         path.lineTo(9.5, 2.5);
         path.lineTo(11, 7);
         path.lineTo(9, 8.8);
         path.cubicTo(10.2, 11.5, 12.5, 13.8, 15.2, 15);
         path.lineTo(17, 13);
         path.lineTo(21.5, 14.5);
         path.lineTo(21.5, 17);
         path.cubicTo(21.5, 19.5, 19.5, 21.5, 17, 21.5);
         path.cubicTo(9, 21.5, 2.5, 15, 2.5, 7);
         path.cubicTo(2.5, 4.5, 4.5, 2.5, 7, 2.5);
         path.closeSubpath();
         return SymbolShape{{}, path};
       }},
      {"video",
       [] {
         QPainterPath path;
         path.addRoundedRect(QRectF(2.5, 6.5, 13, 11), 2.5, 2.5);
         path.moveTo(15.5, 10);
         path.lineTo(21.5, 6.5);
         path.lineTo(21.5, 17.5);
         path.lineTo(15.5, 14);
         return SymbolShape{{}, path};
       }},
      {"ellipsis",
       [] {
         QPainterPath dots = circle(5.5, 12, 1.9);
         dots.addPath(circle(12, 12, 1.9));
         dots.addPath(circle(18.5, 12, 1.9));
         return SymbolShape{dots, {}};
       }},
      {"photo",
       [] {
         QPainterPath path;
         path.addRoundedRect(QRectF(2.5, 4.5, 19, 15), 2.5, 2.5);
         path.moveTo(2.5, 17);
         path.lineTo(8.5, 11);
         path.lineTo(13, 15.5);
         path.lineTo(16, 12.5);
         path.lineTo(21.5, 18);
         path.addPath(circle(16, 8.8, 1.6));
         return SymbolShape{{}, path};
       }},
      {"doc",
       [] {
         QPainterPath path;
         path.moveTo(5.5, 2.5);
         path.lineTo(14, 2.5);
         path.lineTo(19, 7.5);
         path.lineTo(19, 21.5);
         path.lineTo(5.5, 21.5);
         path.closeSubpath();
         path.moveTo(14, 2.5);
         path.lineTo(14, 7.5);
         path.lineTo(19, 7.5);
         return SymbolShape{{}, path};
       }},
      {"chevron.up",
       [] {
         QPainterPath path;
         path.moveTo(5, 15.5);
         path.lineTo(12, 8.5);
         path.lineTo(19, 15.5);
         return SymbolShape{{}, path};
       }},
      {"chevron.down",
       [] {
         QPainterPath path;
         path.moveTo(5, 8.5);
         path.lineTo(12, 15.5);
         path.lineTo(19, 8.5);
         return SymbolShape{{}, path};
       }},
      {"tray.and.arrow.down.fill",
       [] {
         QPainterPath tray;
         tray.moveTo(2.5, 13);
         tray.lineTo(7.5, 13);
         tray.lineTo(9, 16);
         tray.lineTo(15, 16);
         tray.lineTo(16.5, 13);
         tray.lineTo(21.5, 13);
         tray.lineTo(21.5, 21);
         tray.lineTo(2.5, 21);
         tray.closeSubpath();
         QPainterPath arrow;
         arrow.addRect(QRectF(10.9, 2.5, 2.2, 6.5));
         arrow.moveTo(7.5, 8.5);
         arrow.lineTo(16.5, 8.5);
         arrow.lineTo(12, 13.5);
         arrow.closeSubpath();
         return SymbolShape{tray.united(arrow), {}};
       }},
      {"bubble.left.and.bubble.right",
       [] {
         QPainterPath front;
         front.addRoundedRect(QRectF(9.5, 9.5, 12, 9), 4, 4);
         front.moveTo(18.5, 17.5);
         front.lineTo(20.5, 22);
         front.lineTo(15, 18.5);
         QPainterPath back;
         back.addRoundedRect(QRectF(2.5, 2.5, 12, 9), 4, 4);
         back.moveTo(5.5, 10.5);
         back.lineTo(3.5, 15);
         back.lineTo(9, 11.5);
         // The bubble behind shows only where the front one leaves it room.
         QPainterPathStroker margin;
         margin.setWidth(3);
         QPainterPath covered = front;
         covered.addPath(margin.createStroke(front));
         return SymbolShape{{}, back.subtracted(covered).united(front)};
       }},
      {"person.crop.circle",
       [] {
         QPainterPath figure = circle(12, 9.5, 3.6);
         QPainterPath body;
         body.addEllipse(QPointF(12, 20.5), 7, 5);
         return SymbolShape{figure.united(body).intersected(circle(12, 12, 9.5)),
                            circle(12, 12, 9.5)};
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
         return SymbolShape{circle(12, 12, 4.5), rays};
       }},
      {"circle.grid.2x2",
       [] {
         QPainterPath grid;
         for (const qreal x : {7.0, 17.0})
           for (const qreal y : {7.0, 17.0})
             grid.addPath(circle(x, y, 3.6));
         return SymbolShape{{}, grid};
       }},
      {"circle.lefthalf.filled",
       [] {
         QPainterPath half;
         half.moveTo(12, 3);
         half.arcTo(QRectF(3, 3, 18, 18), 90, 180);
         half.closeSubpath();
         return SymbolShape{half, circle(12, 12, 9)};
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
           dots.addPath(circle(x, 12, 1.4));
         return SymbolShape{dots, circle(12, 12, 9.5)};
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
         cone.addPath(circle(10.5, 4, 1.1));
         cone.addPath(circle(20.5, 14.5, 1.1));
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

bool contains(const QString &symbol) {
  return shapeTable().contains(symbol);
}

std::optional<Shape> find(const QString &symbol) {
  const auto found = shapeTable().constFind(symbol);
  if (found == shapeTable().cend())
    return std::nullopt;
  return (*found)();
}

} // namespace SymbolShapes
