#pragma once

#include "transcript/AdiumMessageStyle.h"

#include <QSet>
#include <QString>
#include <optional>

// The one style block of an installed style's page: "main.css" and the chosen variant's sheet
// with their local imports inlined and their relative url(...) references made absolute URLs of
// the style folder's files under the "quorvex-media" scheme the page is served by, plus the layout
// fixes some outside styles need. Everything is read again on every call.
namespace AdiumMessageStyleSheets {

inline constexpr auto blockID = "quorvex-flattened-messageview-css";
inline constexpr auto mainSheet = "main.css";
inline constexpr auto variantsFolder = "Variants/";
inline constexpr auto sheetExtension = ".css";

// The document with the flattened style block put before its first "</head>" (any case), or in
// front of everything when it has none. An empty variant name counts as none.
QString injectingFlattenedCSS(const QString &document, const AdiumMessageStyle &style,
                              const std::optional<QString> &variant);

// The block's text without the element around it.
QString flattenedStyleText(const AdiumMessageStyle &style, const std::optional<QString> &variant);

// The sheet at sheetPath (its name in any case when the exact one is missing) with its imports
// inlined and its relative references made absolute; empty when it is missing, refused (outside
// resourcesPath, also through a symbolic link, or no regular file, or larger than the cap for
// style sheets), or already in visited: the chain of sheets being flattened, which this call
// extends and restores.
QString flattenedCSS(const QString &sheetPath, const QString &resourcesPath,
                     QSet<QString> &visited);

} // namespace AdiumMessageStyleSheets
