#pragma once

#include <QString>

// The colour emoji font in transcript pages. A page's font list takes a glyph from the first
// font that has one, and the generic families (DejaVu Sans here) hold black-and-white glyphs
// for many emoji; the colour emoji font cannot simply go first either, as it also holds plain
// glyphs for the space and the digits. So pages name it by a family of their own, defined for
// the emoji code points alone (core/EmojiFont.h), and list that family first.
//
// A style's own sheets name fonts of their own, without that family, and a character that is
// text unless a selector follows it ("©" U+FE0F) cannot be told apart by a code point range at
// all: message text marks its emoji (core/EmojiFont.h's runs) with a class of their own, drawn in
// the colour emoji font whatever the style's sheets say.
namespace EmojiFontFace {

// The family as a CSS string, for a font list.
QString quotedFamily();
// The @font-face rule that defines the family, and the rule of the marked emoji.
QString rule();
// Text as HTML (escaped as HtmlEscaping::html does), its emoji marked.
QString html(const QString &text);

} // namespace EmojiFontFace
