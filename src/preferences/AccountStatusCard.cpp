#include "preferences/AccountStatusCard.h"

#include "core/PlainLabel.h"
#include "core/SymbolIcon.h"
#include "core/SystemColors.h"
#include "preferences/AccountPaneText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>
#include <QtMath>

namespace {

// Sizes in logical pixels.
constexpr qreal statusCardRadius = 15;
constexpr qreal statusCardOpacity = 0.04;
constexpr int statusCardPadding = 16;
constexpr int statusCardSpacing = 14;
constexpr int statusCardLineSpacing = 3;
constexpr int statusTileSide = 48;
constexpr qreal statusTileRadius = 12;
constexpr qreal statusTileOpacity = 0.1;
constexpr qreal statusSymbolSize = 24;

} // namespace

AccountStatusCard::AccountStatusCard(QWidget *parent)
    : RoundedPlate(statusCardRadius, RoundedPlate::tint(statusCardOpacity), parent) {
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(statusCardPadding, statusCardPadding, statusCardPadding,
                          statusCardPadding);
  row->setSpacing(statusCardSpacing);
  tile_ = new QLabel(this);
  tile_->setObjectName(QStringLiteral("statusSymbol"));
  tile_->setTextFormat(Qt::PlainText);
  tile_->setFixedSize(statusTileSide, statusTileSide);
  row->addWidget(tile_, 0, Qt::AlignVCenter);

  auto *texts = new QVBoxLayout;
  texts->setSpacing(statusCardLineSpacing);
  title_ = AccountPaneText::label(QStringLiteral("statusTitle"), {}, AccountPaneText::headlineDelta,
                                  this);
  QFont headline = title_->font();
  headline.setBold(true);
  title_->setFont(headline);
  detail_ = AccountPaneText::label(QStringLiteral("statusDetail"), {},
                                   AccountPaneText::captionDelta, this);
  PlainLabel::setSecondary(detail_);
  texts->addWidget(title_);
  texts->addWidget(detail_);
  row->addLayout(texts, 1);
}

void AccountStatusCard::setStatus(const AccountStatus &status) {
  // Sessions publish often (an IRC manager once per turn of a busy loop); the card changes only
  // with the status.
  if (status == status_ && !tile_->pixmap().isNull())
    return;
  status_ = status;
  title_->setText(status.title);
  detail_->setText(status.detail);
  setAccessibleName(status.title);
  setAccessibleDescription(status.detail);
  paintSymbol();
}

QColor AccountStatusCard::toneColor(AccountStatusTone tone, const QWidget *widget) {
  switch (tone) {
  case AccountStatusTone::secondary:
    return SystemColors::secondary(widget);
  case AccountStatusTone::orange:
    return SystemColors::orange;
  case AccountStatusTone::green:
    return SystemColors::accountGreen;
  case AccountStatusTone::red:
    return SystemColors::red;
  }
  return SystemColors::secondary(widget);
}

void AccountStatusCard::changeEvent(QEvent *event) {
  // The secondary tone follows the light or dark palette.
  if (event->type() == QEvent::PaletteChange)
    paintSymbol();
  RoundedPlate::changeEvent(event);
}

void AccountStatusCard::paintSymbol() {
  const QColor colour = toneColor(status_.tone, this);
  const qreal ratio = devicePixelRatioF();
  QPixmap pixmap(qCeil(statusTileSide * ratio), qCeil(statusTileSide * ratio));
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF tile(0, 0, statusTileSide, statusTileSide);
  QColor tint = colour;
  tint.setAlphaF(statusTileOpacity);
  QPainterPath rounded;
  rounded.addRoundedRect(tile, statusTileRadius, statusTileRadius);
  painter.fillPath(rounded, tint);
  SymbolIcon::paint(painter, tile, status_.symbol, statusSymbolSize, QFont::DemiBold, colour);
  painter.end();
  tile_->setPixmap(pixmap);
}
