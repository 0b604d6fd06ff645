#pragma once

#include "transcript/MessageViewStyle.h"

#include <QString>

// The style sheets of the built-in transcript page: one base sheet on every page, and one sheet
// per built-in style and look that adds to it and overrides it.
namespace BuiltInTranscriptStyleSheets {

QString base();
// The sheet of an offered style in its light or dark look; empty for the earlier styles and the
// installed-style entry, which show the base sheet alone.
QString theme(MessageViewStyle style, bool dark);

} // namespace BuiltInTranscriptStyleSheets
