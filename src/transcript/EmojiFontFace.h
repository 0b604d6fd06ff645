#pragma once

#include <QString>

// The colour emoji font in transcript pages. A page's font list takes a glyph from the first
// font that has one, and the generic families (DejaVu Sans here) hold black-and-white glyphs
// for many emoji; the colour emoji font cannot simply go first either, as it also holds plain
// glyphs for the space and the digits. So pages name it by a family of their own, defined for
// the emoji code points alone (core/EmojiFont.h), and list that family before the generic one.
namespace EmojiFontFace {

// The family as a CSS string, for a font list.
QString quotedFamily();
// The @font-face rule that defines the family.
QString rule();

} // namespace EmojiFontFace
