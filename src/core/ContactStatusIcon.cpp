/*
 * Draws an online flag as a small picture or a coloured dot. The constructor and both setters end
 * in rebuild(), which loads the picture for the current state and style. paintEvent() then works
 * from that loaded picture alone, so a changed field shows only after a rebuild.
 */
#include "core/ContactStatusIcon.h"

#include "core/SystemColors.h"

#include <QPainter>

ContactStatusIcon::ContactStatusIcon(bool online, StatusIconStyle style, QWidget *parent,
                                     QString resourcesRoot)
    : QWidget(parent), online_(online), style_(style), resourcesRoot_(std::move(resourcesRoot)) {
  rebuild();
}

void ContactStatusIcon::setOnline(bool online) {
  online_ = online;
  rebuild();
}

void ContactStatusIcon::setStyle(StatusIconStyle style) {
  style_ = style;
  rebuild();
}

QString ContactStatusIcon::pictureName() const {
  return online_ ? QStringLiteral("available") : QStringLiteral("offline");
}

void ContactStatusIcon::rebuild() {
  picture_ = statusIconImage(style_, pictureName(), resourcesRoot_);
  setAccessibleName(online_ ? QStringLiteral("Online") : QStringLiteral("Offline"));
  // Has to follow the load above, since sizeHint() depends on picture_: 16 a side with a picture,
  // 10 without.
  setFixedSize(sizeHint());
  update();
}

QSize ContactStatusIcon::sizeHint() const {
  const int side = picture_ ? pictureSide : dotSide;
  return {side, side};
}

void ContactStatusIcon::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  if (picture_) {
    // The sets are pixel art: scaled without smoothing they stay crisp.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // A 32 by 16 picture is fitted to 16 by 8, then centred in the 16-point widget from y = 4.
    QSizeF fitted =
        QSizeF(picture_->size()).scaled(QSizeF(pictureSide, pictureSide), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2,
                        fitted.width(), fitted.height());
    painter.drawImage(target, *picture_);
    return;
  }
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(online_ ? SystemColors::green : SystemColors::gray);
  const QRectF dot((width() - dotSide) / 2.0, (height() - dotSide) / 2.0, dotSide, dotSide);
  painter.drawEllipse(dot);
}
