#include "core/SymbolIcon.h"

#include <QIcon>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <utility>

namespace {

// Symbol names and the freedesktop icon-theme names that show the same thing.
const QList<std::pair<const char *, const char *>> &themeTable() {
  static const QList<std::pair<const char *, const char *>> table = {
      {"paperplane", "mail-send-symbolic"},
      {"paperplane.fill", "mail-send-symbolic"},
      {"person", "avatar-default-symbolic"},
      {"person.fill", "avatar-default-symbolic"},
      {"person.2", "system-users-symbolic"},
      {"person.2.fill", "system-users-symbolic"},
      {"info.circle", "dialog-information-symbolic"},
      {"antenna.radiowaves.left.and.right", "network-wireless-symbolic"},
  };
  return table;
}

QFont symbolFont(const QPaintDevice *device, qreal pointSize, QFont::Weight weight) {
  QFont font;
  // Sizes are given in logical pixels; QFont counts typographic points.
  const int dpi = device ? device->logicalDpiY() : 96;
  font.setPointSizeF(pointSize * 72.0 / (dpi > 0 ? dpi : 96));
  font.setWeight(weight);
  return font;
}

// Our own outline drawings on a 24-unit grid.
QPainterPath ownDrawing(const QString &symbol) {
  QPainterPath path;
  if (symbol == QLatin1String("lightbulb")) {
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
  } else if (symbol == QLatin1String("antenna.radiowaves.left.and.right")) {
    // The avatar of an IRC server conversation: a mast sending waves to both sides.
    path.addEllipse(QPointF(12, 9.5), 1.8, 1.8);
    path.moveTo(12, 11.3);
    path.lineTo(12, 22);
    for (const qreal radius : {5.0, 9.0}) {
      const QRectF around(12 - radius, 9.5 - radius, 2 * radius, 2 * radius);
      path.arcMoveTo(around, 135);
      path.arcTo(around, 135, 90);
      path.arcMoveTo(around, -45);
      path.arcTo(around, -45, 90);
    }
  } else if (symbol == QLatin1String("paperplane")) {
    path.moveTo(2, 11);
    path.lineTo(22, 2.5);
    path.lineTo(15, 21.5);
    path.lineTo(11, 13);
    path.closeSubpath();
    path.moveTo(11, 13);
    path.lineTo(22, 2.5);
  }
  return path;
}

bool paintThemeIcon(QPainter &painter, const QRectF &rect, const QString &iconName, qreal side,
                    const QColor &color) {
  const QIcon icon = QIcon::fromTheme(iconName);
  if (icon.isNull())
    return false;
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const int pixels = qMax(1, qRound(side * ratio));
  QImage image = icon.pixmap(QSize(pixels, pixels))
                     .toImage()
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (image.isNull())
    return false;
  // Symbolic theme icons are one-colour shapes: keep their alpha, take our colour.
  {
    QPainter tint(&image);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(image.rect(), color);
  }
  const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, image);
  painter.restore();
  return true;
}

} // namespace

std::optional<QString> SymbolIcon::themeIconName(const QString &symbol) {
  for (const auto &[name, iconName] : themeTable()) {
    if (symbol == QLatin1String(name))
      return QString::fromLatin1(iconName);
  }
  return std::nullopt;
}

bool SymbolIcon::hasOwnDrawing(const QString &symbol) {
  return symbol == QLatin1String("number") || !ownDrawing(symbol).isEmpty();
}

bool SymbolIcon::paint(QPainter &painter, const QRectF &rect, const QString &symbol,
                       qreal pointSize, QFont::Weight weight, const QColor &color) {
  if (const std::optional<QString> iconName = themeIconName(symbol)) {
    if (paintThemeIcon(painter, rect, *iconName, pointSize, color))
      return true;
  }
  if (symbol == QLatin1String("number")) {
    // The number sign of the text font is the symbol itself and matches the text around it.
    painter.save();
    painter.setFont(symbolFont(painter.device(), pointSize, weight));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, QStringLiteral("#"));
    painter.restore();
    return true;
  }
  const QPainterPath path = ownDrawing(symbol);
  if (path.isEmpty())
    return false;
  const qreal scale = pointSize / 24.0;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(rect.center().x() - 12 * scale, rect.center().y() - 12 * scale);
  painter.scale(scale, scale);
  // Heavier weights draw a thicker outline, as a heavier font would.
  const qreal stroke = weight >= QFont::DemiBold ? 2.2 : weight >= QFont::Medium ? 1.9 : 1.6;
  painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
  painter.restore();
  return true;
}
