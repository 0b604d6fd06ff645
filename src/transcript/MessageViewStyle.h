#pragma once

#include <QList>
#include <QString>
#include <optional>

// The looks a transcript can have. The stored selection names a case by its raw value (the case
// name). The first fifteen are looks of earlier versions: a stored selection may still name one,
// but they are never offered and have no sheet of their own.
enum class MessageViewStyle {
  alternatingPastel,
  mirroredGlass,
  aquaHeaders,
  midnightNeon,
  auroraGlass,
  warmParchment,
  terminal,
  editorial,
  candyPop,
  blueprint,
  noirGold,
  laserCut,
  lilacWhisper,
  cobaltFlow,
  violetCoffee,
  nightShiftMoonstone,
  nightShiftEmber,
  nightShiftDeepSea,
  nightShiftSage,
  nightShiftSolar,
  nightShiftInkberry,
  // An installed message style; which one is in the stored selection ("adium:" and its id).
  adiumMessageStyle,
};

namespace MessageViewStyles {

// The selection's prefix for an installed message style, followed by the style's id.
inline constexpr auto installedPrefix = "adium:";
inline constexpr auto defaultSelection = "nightShiftMoonstone";

QString rawValue(MessageViewStyle style);
// Exactly the 22 case names, letter case included.
std::optional<MessageViewStyle> fromRawValue(const QString &raw);
// The six built-in styles offered to the user, in the order they are shown.
const QList<MessageViewStyle> &allCases();
// "Moonstone", "Deep Sea", …; empty for a style that is not offered.
QString displayName(MessageViewStyle style);
// What a stored selection becomes when the window is shown: an offered style's name or an
// installed style's selection stays (even when no such style is installed); anything else, the
// earlier styles included, becomes the default.
QString keptSelection(const QString &stored);

} // namespace MessageViewStyles
