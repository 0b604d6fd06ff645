/*
 * Paints symbols in palette colours that are looked up while painting, so a changed look needs no
 * new icon or widget. Icons go through an engine that reads the application palette and keeps the
 * pixmaps it has drawn, while the widgets further down read their own palette and paint directly.
 * Both hand the actual drawing to SymbolIcon.
 */
#include "core/PaletteSymbol.h"

#include "core/SymbolIcon.h"
#include "core/SystemColors.h"

#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QtMath>

namespace {

class PaletteSymbolEngine : public QIconEngine {
public:
  PaletteSymbolEngine(QString symbol, qreal side, QPalette::ColorRole role, qreal alpha)
      : symbol_(std::move(symbol)), side_(side), role_(role), alpha_(alpha) {}

  QIconEngine *clone() const override { return new PaletteSymbolEngine(*this); }
  QString key() const override { return QStringLiteral("PaletteSymbolEngine"); }
  QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }

  void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
    // A symbol larger than the rectangle shrinks to its shorter edge: side 20 in 16 by 24 is drawn
    // at 16.
    const qreal side = qMin<qreal>(side_, qMin(rect.width(), rect.height()));
    SymbolIcon::paint(*painter, QRectF(rect), symbol_, side, QFont::Normal, colourFor(mode));
  }

  QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }

  QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override {
    const QColor colour = colourFor(mode);
    // One pixmap per colour, size and scale: a look's symbols are drawn once, not per paint.
    const QString cacheKey = QStringLiteral("%1/%2x%3@%4")
                                 .arg(colour.rgba())
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(scale);
    // The colour is part of the key, so after a palette change the old pixmaps no longer match and
    // the symbol is drawn anew.
    if (const auto found = drawn_.constFind(cacheKey); found != drawn_.cend())
      return *found;
    // Rounded up so that no fraction of a pixel is cut off: 15 at scale 1.5 is 22.5 and takes 23.
    // At least 1, because a null pixmap cannot be painted on.
    QPixmap pixmap(qMax(1, qCeil(size.width() * scale)), qMax(1, qCeil(size.height() * scale)));
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    {
      // The painter must end with this block, before the pixmap is copied into the cache and
      // returned.
      QPainter painter(&pixmap);
      const qreal side = qMin<qreal>(side_, qMin(size.width(), size.height()));
      SymbolIcon::paint(painter, QRectF(QPointF(), QSizeF(size)), symbol_, side, QFont::Normal,
                        colour);
    }
    // Emptying the whole cache also drops colours of former looks; pixmaps already handed out
    // share their data and stay valid.
    if (drawn_.size() >= maximumDrawn)
      drawn_.clear();
    drawn_.insert(cacheKey, pixmap);
    return pixmap;
  }

private:
  // Two looks, each enabled and disabled, at a size or two.
  static constexpr qsizetype maximumDrawn = 16;

  QColor colourFor(QIcon::Mode mode) const {
    // Only the disabled mode differs: normal, active and selected get one colour and so share one
    // cached pixmap.
    return SystemColors::ofRole(QGuiApplication::palette(), role_, mode != QIcon::Disabled, alpha_);
  }

  QString symbol_;
  qreal side_;
  QPalette::ColorRole role_;
  qreal alpha_;
  QHash<QString, QPixmap> drawn_;
};

} // namespace

namespace PaletteSymbol {

QIcon icon(const QString &symbol, qreal side, QPalette::ColorRole role, qreal alpha) {
  // Whether it can be drawn at all is the same in every colour.
  if (SymbolIcon::icon(symbol, side, Qt::black).isNull())
    return QIcon();
  // The icon takes ownership of the engine.
  return QIcon(new PaletteSymbolEngine(symbol, side, role, alpha));
}

} // namespace PaletteSymbol

SeparatorLine::SeparatorLine(Qt::Orientation orientation, QWidget *parent)
    : QWidget(parent), orientation_(orientation) {
  // Only the thickness is fixed; the length is left to the layout.
  if (orientation == Qt::Vertical)
    setFixedWidth(1);
  else
    setFixedHeight(1);
}

void SeparatorLine::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), SystemColors::separator(palette()));
}

SymbolView::SymbolView(QString symbol, int side, QPalette::ColorRole role, QWidget *parent,
                       qreal alpha)
    : QWidget(parent), symbol_(std::move(symbol)), side_(side), role_(role), alpha_(alpha) {
  setFixedSize(side, side);
}

void SymbolView::setSymbol(const QString &symbol) {
  symbol_ = symbol;
  // The widget's size does not depend on the symbol, so a repaint is enough.
  update();
}

void SymbolView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  // Qt repaints a widget when its palette or enabled state changes, so reading both here is enough
  // to follow them.
  SymbolIcon::paint(painter, QRectF(rect()), symbol_, side_, QFont::Normal,
                    SystemColors::ofRole(palette(), role_, isEnabled(), alpha_));
}
