#pragma once

#include "transcript/EmoticonPack.h"

#include <QString>

// Reads one pack folder: "Emoticons.plist" (XML or binary) names, for each image file, the
// aliases it stands for. Images must lie inside the folder (also after following links) and
// decode as images; the limits bound what one pack can make the application read and encode.
// The property list passes PropertyListGuard before it is parsed.
namespace EmoticonPackReader {

inline constexpr auto propertyListName = "Emoticons.plist";
inline constexpr qint64 maxPropertyListBytes = 1'999'999;
inline constexpr qint64 maxImageBytes = 4'999'999;
inline constexpr qsizetype maxAliasCharacters = 80;

EmoticonPackReadResult read(const QString &folder);

} // namespace EmoticonPackReader
