#pragma once

#include "transcript/AdiumMessageStyle.h"

#include <QSet>
#include <QString>
#include <optional>

// The one style block of an installed style's page: "main.css" and the chosen variant's sheet
// with their local imports inlined (an import cycle ends at the repeated sheet; a sheet imported
// twice is inlined twice) and their relative url(...) references made absolute URLs of the style
// folder's files under the "quorvex-media" scheme the page is served by, plus the layout fixes
// some outside styles need. What the sheets flatten to is kept until a file read for it changes.
// The engine never sees an import of the style's: the page names none of its sheets, and an
// import the flattening leaves (one written in a way it does not read) stands after a rule, where
// the engine ignores it.
namespace AdiumMessageStyleSheets {

inline constexpr auto blockID = "quorvex-flattened-messageview-css";
inline constexpr auto mainSheet = "main.css";
inline constexpr auto variantsFolder = "Variants/";
inline constexpr auto sheetExtension = ".css";
// What a style's sheets may add up to in the block, each counted as often as it is inlined: far
// above a real style's, low enough that writing the block stays a short piece of work. A sheet
// is found (in any case when the exact name is missing) and read as every file of a style is;
// over its own cap it is left out with a warning, and past these the block ends, with a warning,
// where the sheet that does not fit would have begun. Every @import counts towards the imports,
// local or remote, found or not, and every url(...) towards the references, made absolute or not.
inline constexpr qsizetype flattenedCharactersCap = 2 * 1024 * 1024;
inline constexpr int flattenedImportsCap = 256;
inline constexpr int flattenedReferencesCap = 2048;
// Every byte read for the block counts, comments and all, as often as it is read.
inline constexpr qint64 flattenedBytesReadCap = 2 * flattenedCharactersCap;
// The rule the block and every sheet served to the page begin with: an import after a rule is
// no import, so the engine resolves none of what the sheets still hold.
inline constexpr auto importsEnd = "#quorvex-flattened-messageview-css{display:none}";

// The document with the flattened style block put before its first "</head>" (any case), or in
// front of everything when it has none. An empty variant name counts as none.
QString injectingFlattenedCSS(const QString &document, const AdiumMessageStyle &style,
                              const std::optional<QString> &variant);

// What the block's text stands between in the page: the element's start and its first rule, and
// the element's end.
QString blockStart();
inline constexpr auto blockEnd = "\n</style>\n";

// The block's text without the element around it and its first rule.
QString flattenedStyleText(const AdiumMessageStyle &style, const std::optional<QString> &variant);

// The sheet at path in the style folder resourcesFolder as the page may load it: flattened alone
// within the same bounds, beginning with the rule that ends imports. None when path is no file of
// the folder. Any thread.
std::optional<QByteArray> servedSheet(const QString &path, const QString &resourcesFolder);

} // namespace AdiumMessageStyleSheets
