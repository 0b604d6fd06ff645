#pragma once

#include "transcript/EmoticonPack.h"

#include <QString>
#include <optional>

// Unpacks a zipped emoticon pack with the system's Info-ZIP tools, never with code of our own:
// the listing is checked first (entry names, links, sizes), then the archive is extracted, and
// what was extracted is checked again, because a listing can lie about sizes and names.
namespace EmoticonPackArchive {

inline constexpr auto unzipProgram = "/usr/bin/unzip";
inline constexpr auto zipinfoProgram = "/usr/bin/zipinfo";

inline constexpr qint64 maxArchiveBytes = 24'999'999;
inline constexpr qsizetype maxEntries = 2'999;
// The unpacked pack must stay below this.
inline constexpr qint64 unpackedBytesLimit = 50'000'000;

// Checks the archive and extracts it into folder, which exists and is empty. Fails with one of
// the installer's sentences or the system's reason; folder may then hold a partial extraction.
std::optional<EmoticonPackError> extract(const QString &archive, const QString &folder);

// An archive may give its folders no permissions at all, and the extraction keeps them: gives
// the owner access to every folder below path (links are not followed), so that what was
// extracted can be checked, read and removed.
void openFolders(const QString &path);

} // namespace EmoticonPackArchive
