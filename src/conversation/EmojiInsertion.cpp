/*
 * Makes new composer strings and leaves its arguments as they are; the caller stores the result.
 * Skin tones are applied to whole code points, because the modifier belongs between the first one
 * and the rest.
 */
#include "conversation/EmojiInsertion.h"

#include <unicode/uchar.h>

namespace {

constexpr char32_t firstSkinToneModifier = 0x1F3FB;
constexpr char32_t emojiPresentationSelector = 0xFE0F;

} // namespace

namespace EmojiInsertion {

QString withPackAlias(const QString &text, const QString &alias) {
  const bool needsSpace = !text.isEmpty() && !text.back().isSpace();
  return text + (needsSpace ? QStringLiteral(" ") : QString()) + alias + QLatin1Char(' ');
}

QString withEmoji(const QString &text, const QString &emoji) {
  return text + emoji;
}

QString withSkinTone(const QString &emoji, int tone) {
  // Past this check the emoji has at least one code point, so first() below is valid.
  if (tone <= 0 || tone >= skinToneCount || emoji.isEmpty())
    return emoji;
  const QList<uint> scalars = emoji.toUcs4();
  if (!u_hasBinaryProperty(UChar32(scalars.first()), UCHAR_EMOJI_MODIFIER_BASE))
    return emoji;
  // Tone 1 gives U+1F3FB and tone 5 gives U+1F3FF.
  QList<uint> toned{scalars.first(), uint(firstSkinToneModifier + char32_t(tone - 1))};
  // A modifier replaces the presentation selector that may follow the base.
  qsizetype rest = 1;
  if (scalars.size() > 1 && scalars[1] == emojiPresentationSelector)
    rest = 2;
  toned.append(scalars.mid(rest));
  return QString::fromUcs4(reinterpret_cast<const char32_t *>(toned.constData()), toned.size());
}

} // namespace EmojiInsertion
