#include "core/SymbolIcon.h"

#include "core/SymbolShapes.h"

#include <QIcon>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>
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
      {"lock.fill", "changes-prevent-symbolic"},
      {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
      {"antenna.radiowaves.left.and.right", "network-wireless-symbolic"},
      {"arrow.clockwise", "view-refresh-symbolic"},
      {"square.stack.3d.up", "view-paged-symbolic"},
      {"phone", "call-start-symbolic"},
      {"video", "camera-video-symbolic"},
      {"ellipsis", "view-more-horizontal-symbolic"},
      {"photo", "image-x-generic-symbolic"},
      {"doc", "text-x-generic-symbolic"},
      {"chevron.up", "go-up-symbolic"},
      {"chevron.down", "go-down-symbolic"},
      {"tray.and.arrow.down.fill", "folder-download-symbolic"},
      {"bubble.left.and.bubble.right", "chat-message-new-symbolic"},
      // The options window.
      {"person.crop.circle", "avatar-default-symbolic"},
      {"text.bubble", "chat-message-new-symbolic"},
      {"face.smiling", "face-smile-symbolic"},
      {"moon.stars.fill", "weather-clear-night-symbolic"},
      {"moon.fill", "weather-clear-night-symbolic"},
      {"sun.max.fill", "weather-clear-symbolic"},
      {"speaker.wave.2", "audio-volume-high-symbolic"},
      {"circle.grid.2x2", "view-app-grid-symbolic"},
      {"trash", "user-trash-symbolic"},
      {"checkmark.circle.fill", "emblem-ok-symbolic"},
      {"checkmark", "object-select-symbolic"},
      {"ellipsis.circle", "view-more-symbolic"},
      {"shippingbox.fill", "package-x-generic-symbolic"},
      {"sparkles", "starred-symbolic"},
      {"leaf.fill", "emoji-nature-symbolic"},
      {"party.popper.fill", "emoji-activities-symbolic"},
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
  return symbol == QLatin1String("number") || SymbolShapes::contains(symbol);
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
  const std::optional<SymbolShapes::Shape> drawing = SymbolShapes::find(symbol);
  if (!drawing)
    return false;
  const qreal scale = pointSize / 24.0;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(rect.center().x() - 12 * scale, rect.center().y() - 12 * scale);
  painter.scale(scale, scale);
  if (!drawing->fill.isEmpty())
    painter.fillPath(drawing->fill, color);
  // Heavier weights draw a thicker outline, as a heavier font would.
  const qreal stroke = weight >= QFont::DemiBold ? 2.2 : weight >= QFont::Medium ? 1.9 : 1.6;
  painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(drawing->outline);
  painter.restore();
  return true;
}

QIcon SymbolIcon::icon(const QString &symbol, qreal side, const QColor &color) {
  QIcon result;
  // A crisp copy for normal and for doubled screens; QIcon picks by the device's ratio.
  for (const qreal ratio : {1.0, 2.0}) {
    const int pixels = qMax(1, qCeil(side * ratio));
    QPixmap pixmap(pixels, pixels);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    if (!paint(painter, QRectF(0, 0, side, side), symbol, side, QFont::Normal, color))
      return QIcon();
    painter.end();
    result.addPixmap(pixmap);
  }
  return result;
}
