#pragma once

#include <QPainterPath>
#include <QString>
#include <optional>

// Our own shapes of the symbols the app shows (controls, marks, section icons, tiles), for
// desktops whose icon theme lacks them. Each is drawn on a 24-unit grid as a filled part (the
// ".fill" symbols) and an outlined part; SymbolIcon scales and paints it.
namespace SymbolShapes {

struct Shape {
  QPainterPath fill;
  QPainterPath outline;
};

// Whether there is a drawing of the symbol here.
bool contains(const QString &symbol);
// The shape of a symbol; none when there is no drawing of it here.
std::optional<Shape> find(const QString &symbol);

} // namespace SymbolShapes
