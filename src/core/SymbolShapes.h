#pragma once

#include <QPainterPath>
#include <QString>
#include <optional>

// Our own shapes of the symbols that the options window and its panes show (section icons,
// marks, the night-shift and sound-pack tiles), for desktops whose icon theme lacks them. Each is
// drawn on a 24-unit grid as a filled part and an outlined part; SymbolIcon scales and paints it.
namespace SymbolShapes {

struct Shape {
  QPainterPath fill;
  QPainterPath outline;
};

// The shape of a symbol; none when there is no drawing of it here.
std::optional<Shape> find(const QString &symbol);

} // namespace SymbolShapes
