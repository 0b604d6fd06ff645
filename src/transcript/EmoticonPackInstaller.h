#pragma once

#include "transcript/EmoticonPack.h"

#include <QString>
#include <optional>

// Writes a cleaned copy of an emoticon pack the user opened (a ".QuorvexEmojis" folder, or a
// zip archive of such a folder or of its contents) into the store folder: only the images the
// pack reader accepted, under numbered names, with a newly written "Emoticons.plist". The copy
// is made in a hidden staging folder beside the installed packs and moved or swapped into
// place; on any failure the working folders are removed and the store is as it was.
namespace EmoticonPackInstaller {

inline constexpr auto packExtension = "quorvexemojis";
inline constexpr auto stagingPrefix = ".install-";
// The copied images must stay below this.
inline constexpr qint64 copiedBytesLimit = 50'000'000;

struct Result {
  std::optional<QString> installedID; // the folder's name in the store
  std::optional<EmoticonPackError> error;
};

Result install(const QString &source, const QString &store);

} // namespace EmoticonPackInstaller
