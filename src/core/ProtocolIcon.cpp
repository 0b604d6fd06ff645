#include "core/ProtocolIcon.h"

#include "core/StatusIconStyle.h"
#include "core/SymbolIcon.h"

#include <QFontInfo>
#include <QImageReader>
#include <QPainter>

ProtocolIcon::Locations ProtocolIcon::defaultLocations() {
  // The logos are compiled into the resources; a shipped binary carries no path of the
  // machine it was built on, so there is no source tree to fall back to.
  return {defaultResourcesRoot, {}};
}

ProtocolIcon::ProtocolIcon(bool jabber, bool irc, QWidget *parent, Locations locations)
    : QWidget(parent), jabber_(jabber), irc_(irc), locations_(std::move(locations)) {
  setFixedSize(slotSide, slotSide);
  rebuild();
}

void ProtocolIcon::setJabber(bool jabber) {
  jabber_ = jabber;
  rebuild();
}

void ProtocolIcon::setIrc(bool irc) {
  irc_ = irc;
  rebuild();
}

QString ProtocolIcon::protocolName(bool jabber, bool irc) {
  if (irc)
    return QStringLiteral("IRC");
  if (jabber)
    return QStringLiteral("Jabber");
  return QStringLiteral("Telegram");
}

QString ProtocolIcon::fallbackSymbol(bool jabber, bool irc) {
  if (irc)
    return QStringLiteral("number");
  if (jabber)
    return QStringLiteral("lightbulb");
  return QStringLiteral("paperplane");
}

std::optional<QImage> ProtocolIcon::loadLogo(const QString &protocolName,
                                             const Locations &locations) {
  const QString fileName = protocolName + QStringLiteral(".png");
  QStringList candidates;
  if (!locations.resourcesRoot.isEmpty())
    candidates << locations.resourcesRoot + QStringLiteral("/ProtocolIcons/") + fileName;
  if (!locations.sourceRoot.isEmpty())
    candidates << locations.sourceRoot + QStringLiteral("/resources/ProtocolIcons/") + fileName;
  for (const QString &candidate : candidates) {
    QImageReader reader(candidate);
    const QImage image = reader.read();
    if (!image.isNull())
      return image;
  }
  return std::nullopt;
}

void ProtocolIcon::rebuild() {
  const QString name = protocolName();
  logo_ = loadLogo(name, locations_);
  setToolTip(name);
  setAccessibleName(name);
  update();
}

void ProtocolIcon::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF slot = rect();
  if (logo_) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal side = logoSide();
    const QSizeF fitted = QSizeF(logo_->size()).scaled(QSizeF(side, side), Qt::KeepAspectRatio);
    // Centred on the slot; a logo larger than the slot reaches past its edges.
    const QRectF target(slot.center().x() - fitted.width() / 2,
                        slot.center().y() - fitted.height() / 2, fitted.width(), fitted.height());
    painter.drawImage(target, *logo_);
    return;
  }
  // The symbol keeps its natural size: that of the widget's text.
  SymbolIcon::paint(painter, slot, fallbackSymbol(jabber_, irc_), QFontInfo(font()).pixelSize(),
                    QFont::Normal, palette().color(QPalette::WindowText));
}
