#pragma once

#include "transcript/AdiumMessageStyle.h"
#include "transcript/AdiumMessageStyleRenderer.h"
#include "transcript/TranscriptPageSource.h"

#include <QString>
#include <functional>
#include <optional>

// The transcript page of an installed message style, and the page writer that chooses between
// it and the built-in page.
namespace InstalledStylePage {

// The installed style a message-view selection ("adium:" + id) names, or none.
using StyleLookup = std::function<std::optional<AdiumMessageStyle>(const QString &selection)>;

// The style's document for the request, to be written into the style's resources folder. The
// page may load the style's own files and the chat's pictures and media, nothing else. before,
// when given, holds the container written last and takes this one's: a message that did not
// change is not written again.
TranscriptPage page(const AdiumMessageStyle &style, const TranscriptPageRequest &request,
                    AdiumMessageStyleRenderer::Written *before = nullptr);

// Writes the installed style's page when the window's style is the installed-style entry and
// the stored selection names an installed style; every other request goes to builtIn (which
// draws a selection of a style that is not installed with its base sheet only).
TranscriptPageWriter writer(StyleLookup lookup, TranscriptPageWriter builtIn);
// The same over the process-wide style manager and the built-in page.
TranscriptPageWriter writer();

} // namespace InstalledStylePage
