#pragma once

#include <QFont>

// The font emoji are drawn in: the colour emoji font first, so that Qt does not take a
// monochrome glyph from a text font that happens to have one, then the given font.
QFont emojiFont(const QFont &base, int pixelSize);
