/*
 * Translates transcript styles between enum values, the raw names stored selections use, and
 * display names. One table backs all three: a lookup by style indexes it directly, while parsing a
 * raw name searches it row by row. A separate list holds the styles on offer, and checking a
 * stored selection uses both, so a name can parse and still give way to the default.
 */
#include "transcript/MessageViewStyle.h"

#include <array>

namespace {

struct MessageViewStyleEntry {
  MessageViewStyle style;
  const char *raw;
  const char *displayName; // empty for the earlier styles and the installed-style entry
};

// Rows must stand in the enum's declaration order, because messageViewStyleEntry uses the enum
// value as the index; a misplaced row would give another style's names. With the size fixed at 22,
// a missing row would still compile and leave null names at the end.
constexpr std::array<MessageViewStyleEntry, 22> messageViewStyleTable{{
    {MessageViewStyle::alternatingPastel, "alternatingPastel", ""},
    {MessageViewStyle::mirroredGlass, "mirroredGlass", ""},
    {MessageViewStyle::aquaHeaders, "aquaHeaders", ""},
    {MessageViewStyle::midnightNeon, "midnightNeon", ""},
    {MessageViewStyle::auroraGlass, "auroraGlass", ""},
    {MessageViewStyle::warmParchment, "warmParchment", ""},
    {MessageViewStyle::terminal, "terminal", ""},
    {MessageViewStyle::editorial, "editorial", ""},
    {MessageViewStyle::candyPop, "candyPop", ""},
    {MessageViewStyle::blueprint, "blueprint", ""},
    {MessageViewStyle::noirGold, "noirGold", ""},
    {MessageViewStyle::laserCut, "laserCut", ""},
    {MessageViewStyle::lilacWhisper, "lilacWhisper", ""},
    {MessageViewStyle::cobaltFlow, "cobaltFlow", ""},
    {MessageViewStyle::violetCoffee, "violetCoffee", ""},
    {MessageViewStyle::nightShiftMoonstone, "nightShiftMoonstone", "Moonstone"},
    {MessageViewStyle::nightShiftEmber, "nightShiftEmber", "Ember"},
    {MessageViewStyle::nightShiftDeepSea, "nightShiftDeepSea", "Deep Sea"},
    {MessageViewStyle::nightShiftSage, "nightShiftSage", "Sage Garden"},
    {MessageViewStyle::nightShiftSolar, "nightShiftSolar", "Solar Bloom"},
    {MessageViewStyle::nightShiftInkberry, "nightShiftInkberry", "Inkberry"},
    {MessageViewStyle::adiumMessageStyle, "adiumMessageStyle", ""},
}};

const MessageViewStyleEntry &messageViewStyleEntry(MessageViewStyle style) {
  return messageViewStyleTable[static_cast<std::size_t>(style)];
}

} // namespace

namespace MessageViewStyles {

QString rawValue(MessageViewStyle style) {
  return QLatin1String(messageViewStyleEntry(style).raw);
}

std::optional<MessageViewStyle> fromRawValue(const QString &raw) {
  for (const MessageViewStyleEntry &entry : messageViewStyleTable)
    if (raw == QLatin1String(entry.raw))
      return entry.style;
  return std::nullopt;
}

const QList<MessageViewStyle> &allCases() {
  static const QList<MessageViewStyle> offered = {
      MessageViewStyle::nightShiftMoonstone, MessageViewStyle::nightShiftEmber,
      MessageViewStyle::nightShiftDeepSea,   MessageViewStyle::nightShiftSage,
      MessageViewStyle::nightShiftSolar,     MessageViewStyle::nightShiftInkberry};
  return offered;
}

QString displayName(MessageViewStyle style) {
  return QString::fromUtf8(messageViewStyleEntry(style).displayName);
}

QString keptSelection(const QString &stored) {
  // Tested first because no table row holds a prefixed selection; the id after the prefix is not
  // checked.
  if (stored.startsWith(QLatin1String(installedPrefix)))
    return stored;
  const std::optional<MessageViewStyle> style = fromRawValue(stored);
  // Parsing is not enough: "terminal" matches a row but is not in allCases(), so it becomes
  // "nightShiftMoonstone", as does "adiumMessageStyle" without a prefix.
  if (style && allCases().contains(*style))
    return stored;
  return QLatin1String(defaultSelection);
}

} // namespace MessageViewStyles
