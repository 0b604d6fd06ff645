#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <functional>

class QPainter;

// A symbol centred on a rounded square: the icon tiles of the sidebar rows, the sound packs and
// the night-shift status. Tile and symbol colours are set by the owner (they follow its
// selection); the symbol is drawn from the SymbolIcon table, or by a drawing of the caller's.
class SymbolTile : public QWidget {
  Q_OBJECT
public:
  // Draws a picture of the caller's into rect, in colour.
  using Drawing = std::function<void(QPainter &, const QRectF &rect, const QColor &colour)>;

  SymbolTile(int side, qreal radius, qreal symbolSize, QWidget *parent = nullptr);

  // The blue check of a chosen card; hidden, it keeps its room so that the card's other parts
  // stay where they are.
  static SymbolTile *checkmark(int side);

  const QString &symbol() const { return symbol_; }
  void setSymbol(const QString &symbol);
  void setDrawing(Drawing drawing);
  void setColours(const QColor &symbol, const QColor &tile);
  const QColor &symbolColour() const { return symbolColour_; }
  const QColor &tileColour() const { return tileColour_; }
  void setSymbolWeight(QFont::Weight weight) { weight_ = weight; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  qreal radius_;
  qreal symbolSize_;
  QString symbol_;
  Drawing drawing_;
  QColor symbolColour_;
  QColor tileColour_;
  QFont::Weight weight_ = QFont::DemiBold;
};
