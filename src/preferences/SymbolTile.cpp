/*
 * Paints a rounded background tile with a symbol or a caller's drawing on it. setSymbol(),
 * setDrawing() and setColours() store what paintEvent() reads and schedule a repaint; a drawing
 * takes precedence over the symbol, and setting an empty one brings the symbol back.
 */
#include "preferences/SymbolTile.h"

#include "core/SymbolIcon.h"
#include "core/SystemColors.h"

#include <QPainter>
#include <QPainterPath>

SymbolTile::SymbolTile(int side, qreal radius, qreal symbolSize, QWidget *parent)
    : QWidget(parent), radius_(radius), symbolSize_(symbolSize) {
  setFixedSize(side, side);
}

SymbolTile *SymbolTile::checkmark(int side) {
  auto *check = new SymbolTile(side, 0, side);
  check->setObjectName(QStringLiteral("checkmark"));
  check->setSymbol(QStringLiteral("checkmark.circle.fill"));
  check->setColours(SystemColors::blue, Qt::transparent);
  // sizePolicy() returns a copy, so the changed policy has to be set back on the widget.
  QSizePolicy keepsRoom = check->sizePolicy();
  keepsRoom.setRetainSizeWhenHidden(true);
  check->setSizePolicy(keepsRoom);
  return check;
}

void SymbolTile::setSymbol(const QString &symbol) {
  symbol_ = symbol;
  update();
}

void SymbolTile::setDrawing(Drawing drawing) {
  drawing_ = std::move(drawing);
  update();
}

void SymbolTile::setColours(const QColor &symbol, const QColor &tile) {
  // Unchanged colours cost no repaint, so an owner can call this at each refresh of its own.
  if (symbolColour_ == symbol && tileColour_ == tile)
    return;
  symbolColour_ = symbol;
  tileColour_ = tile;
  update();
}

void SymbolTile::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (tileColour_.alpha() > 0) {
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), radius_, radius_);
    painter.fillPath(tile, tileColour_);
  }
  if (drawing_)
    drawing_(painter, QRectF(rect()), symbolColour_);
  else
    SymbolIcon::paint(painter, QRectF(rect()), symbol_, symbolSize_, weight_, symbolColour_);
}
