#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The icon of the Classic Mac sound pack: a small compact computer (case, screen, disk slot and
// foot), drawn in one colour so that it takes the colour its tile gives a symbol.
namespace ClassicMacGlyph {

inline constexpr qreal width = 28;
inline constexpr qreal height = 32;

// Draws the glyph centred in rect, at its own size.
void paint(QPainter &painter, const QRectF &rect, const QColor &colour);

} // namespace ClassicMacGlyph
