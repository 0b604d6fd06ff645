#pragma once

#include <QString>

// How the emoji pickers add to the composer text: always at the end.
namespace EmojiInsertion {

// An emoticon pack alias: a space first unless the text is empty or ends in white space (new
// lines included), then the alias and one space.
QString withPackAlias(const QString &text, const QString &alias);
// A built-in emoji: appended as it is, nothing around it.
QString withEmoji(const QString &text, const QString &emoji);

// Skin tones for the full picker: none, then the five Fitzpatrick modifiers U+1F3FB to U+1F3FF.
inline constexpr int skinToneCount = 6;
// The emoji with the tone's modifier after its first character when that character takes one
// (Unicode's Emoji_Modifier_Base); otherwise the emoji unchanged. Tone 0 changes nothing.
QString withSkinTone(const QString &emoji, int tone);

} // namespace EmojiInsertion
