#include "transcript/EmojiFontFace.h"

#include "core/EmojiFont.h"

namespace {

constexpr auto emojiFaceFamily = "Quorvex Colour Emoji";

} // namespace

namespace EmojiFontFace {

QString quotedFamily() {
  return u'"' + QLatin1String(emojiFaceFamily) + u'"';
}

QString rule() {
  static const QString written =
      QStringLiteral("@font-face{font-family:") + quotedFamily() + QStringLiteral(";src:local(\"") +
      QLatin1String(colourEmojiFamily) + QStringLiteral("\");unicode-range:") +
      emojiUnicodeRange() + QStringLiteral("}\n");
  return written;
}

} // namespace EmojiFontFace
