#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QRectF>
#include <QString>
#include <optional>

class QPainter;

// Named symbol images. A symbol name is looked up in one table of icon-theme names and drawn
// from the desktop's icon theme; the symbols the views cannot do without are also drawn here,
// so they show on a desktop whose theme lacks them.
namespace SymbolIcon {

// The icon-theme name for a symbol, nothing when the table has none.
std::optional<QString> themeIconName(const QString &symbol);
// Whether a symbol can be drawn without the icon theme.
bool hasOwnDrawing(const QString &symbol);

// Draws the symbol centred in rect, tinted in color, as tall as text of pointSize would be
// (points are logical pixels). Returns false when neither the theme nor our own drawings
// have the symbol; nothing is drawn then.
bool paint(QPainter &painter, const QRectF &rect, const QString &symbol, qreal pointSize,
           QFont::Weight weight, const QColor &color);

// The symbol as an icon for buttons and labels, side logical pixels square, in one colour. A
// null icon when the symbol cannot be drawn.
QIcon icon(const QString &symbol, qreal side, const QColor &color);

} // namespace SymbolIcon
