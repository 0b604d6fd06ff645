#pragma once

#include <QIcon>
#include <QPalette>
#include <QString>
#include <QWidget>

// Symbols drawn in a colour of the palette in force at the moment they are painted, so that they
// follow the application's look when it changes (night shift) without being made again: a
// pixmap made once keeps the colour of the look it was made in.
namespace PaletteSymbol {

// The symbol as an icon for buttons and actions, drawn side logical pixels square (centred in a
// larger icon size) in the application palette's role at paint time; the disabled mode in its
// disabled colour. A null icon when the symbol cannot be drawn.
QIcon icon(const QString &symbol, qreal side, QPalette::ColorRole role, qreal alpha = 1);

} // namespace PaletteSymbol

// A hairline between two parts of a view, drawn in the separator colour of the look in force at
// every paint.
class SeparatorLine : public QWidget {
  Q_OBJECT
public:
  explicit SeparatorLine(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  Qt::Orientation orientation_;
};

// One symbol in place of a label's picture, painted in the widget's own palette role at every
// paint: enabled or disabled, in whichever look is in force.
class SymbolView : public QWidget {
  Q_OBJECT
public:
  SymbolView(QString symbol, int side, QPalette::ColorRole role, QWidget *parent = nullptr,
             qreal alpha = 1);

  void setSymbol(const QString &symbol);
  QString symbol() const { return symbol_; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QString symbol_;
  int side_;
  QPalette::ColorRole role_;
  qreal alpha_;
};
