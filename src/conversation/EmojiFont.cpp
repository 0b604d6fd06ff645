/*
 * Puts the colour emoji family ahead of the base family, at a pixel size the caller chooses.
 */
#include "conversation/EmojiFont.h"

#include <QStringList>

namespace {

constexpr auto colourEmojiFamily = "Noto Color Emoji";

} // namespace

QFont emojiFont(const QFont &base, int pixelSize) {
  QFont font = base;
  font.setFamilies({QString::fromLatin1(colourEmojiFamily), base.family()});
  font.setPixelSize(pixelSize);
  return font;
}
