#include "transcript/InstalledStylePage.h"

#include "transcript/AdiumMessageStyleManager.h"
#include "transcript/AdiumMessageStyleRenderer.h"
#include "transcript/BuiltInTranscriptPage.h"
#include "transcript/HtmlClosingTag.h"
#include "transcript/InstalledStylePolicy.h"
#include "transcript/MessageViewStyle.h"
#include "transcript/PageColourScheme.h"

#include <memory>
#include <utility>

namespace {

constexpr auto pageHeadTag = "head";

} // namespace

namespace InstalledStylePage {

TranscriptPage page(const AdiumMessageStyle &style, const TranscriptPageRequest &request,
                    AdiumMessageStyleRenderer::Written *before) {
  TranscriptPage written;
  written.allowList.allowFolder(style.resourcesURL);
  if (request.scope == TranscriptPageScope::messagesOnly) {
    written.pieces = AdiumMessageStyleRenderer::messagePieces(
        style, request.chat, request.profileAvatarPath, &written.allowList, before);
    written.containerStart = AdiumMessageStyleRenderer::containerStart();
    written.containerEnd = AdiumMessageStyleRenderer::containerEnd();
  } else {
    written.html = AdiumMessageStyleRenderer::html(style, request.chat, request.profileAvatarPath,
                                                   /*includeMessages=*/true, &written.allowList);
  }
  // Beside the style's sheets, as the renderer puts its defaults: the page's scroll bar follows
  // the window's look, the style's colours stay its own.
  // What the engine refuses the page is written before anything of the style's.
  if (request.scope == TranscriptPageScope::wholePage)
    written.html = InstalledStylePolicy::withPolicy(
        HtmlClosingTag::inserting(written.html, PageColourScheme::styleElement(request.dark),
                                  QLatin1String(pageHeadTag), /*atStartWhenMissing=*/true));
  written.resourcesFolder = style.resourcesURL;
  return written;
}

TranscriptPageWriter writer(StyleLookup lookup, TranscriptPageWriter builtIn) {
  // The container written last, for the next container's messages that did not change.
  auto written = std::make_shared<AdiumMessageStyleRenderer::Written>();
  return [lookup = std::move(lookup), builtIn = std::move(builtIn),
          written](const TranscriptPageRequest &request) {
    if (request.style == MessageViewStyles::rawValue(MessageViewStyle::adiumMessageStyle)) {
      if (const std::optional<AdiumMessageStyle> style = lookup(request.storedSelection))
        return page(*style, request, written.get());
    }
    return builtIn(request);
  };
}

TranscriptPageWriter writer() {
  return writer(
      [](const QString &selection) { return AdiumMessageStyleManager::shared().style(selection); },
      BuiltInTranscriptPageWriter::writer());
}

} // namespace InstalledStylePage
