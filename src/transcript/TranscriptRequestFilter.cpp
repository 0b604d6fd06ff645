/*
 * Checks each request of a page against its address, its kind and the two paths set on the filter.
 * interceptRequest first asks permits, then permitsSheet for style sheets, and last refuses the
 * page's own file to anything but the main frame. A request that is not blocked here goes on as
 * the engine made it.
 */
#include "transcript/TranscriptRequestFilter.h"

#include "platform/MediaScheme.h"
#include "transcript/LocalMediaSchemeHandler.h"
#include "transcript/LocalMediaUrls.h"

#include <QFileInfo>

namespace {

constexpr auto transcriptFilterDataScheme = "data";
constexpr auto transcriptFilterFileScheme = "file";
constexpr auto transcriptFilterSheetType = "text/css";

} // namespace

TranscriptRequestFilter::TranscriptRequestFilter(QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent) {}

bool TranscriptRequestFilter::permits(const QUrl &url, const std::optional<QString> &styleFolder) {
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String(transcriptFilterDataScheme) ||
      scheme == QLatin1String(MediaScheme::name))
    return true;
  // A file URL that names a host is refused before any path is looked up, and without a style
  // folder no file URL passes.
  if (scheme != QLatin1String(transcriptFilterFileScheme) || !styleFolder || !url.host().isEmpty())
    return false;
  // Compared as the files really are: neither ".." nor a link inside the folder leads out.
  const QString folder = QFileInfo(*styleFolder).canonicalFilePath();
  const QString file = QFileInfo(url.toLocalFile()).canonicalFilePath();
  // canonicalFilePath is empty for a path that doesn't exist. An empty folder must stop here,
  // since the prefix below would then be "/", which every absolute path starts with.
  if (folder.isEmpty() || folder == QLatin1String("/") || file.isEmpty())
    return false;
  // The added slash keeps out neighbours that share the prefix: "/styles/Foo" admits
  // "/styles/Foo/a.css" but not "/styles/Foobar/a.css".
  return file.startsWith(folder + u'/');
}

bool TranscriptRequestFilter::permitsSheet(const QUrl &url) {
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String(transcriptFilterDataScheme))
    return true;
  if (scheme != QLatin1String(MediaScheme::name))
    return false;
  const std::optional<QString> path = LocalMediaUrls::servedFilePath(url);
  return path && LocalMediaSchemeHandler::contentType(*path) == transcriptFilterSheetType;
}

void TranscriptRequestFilter::interceptRequest(QWebEngineUrlRequestInfo &info) {
  if (!permits(info.requestUrl(), styleFolder_) ||
      (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeStylesheet &&
       !permitsSheet(info.requestUrl()))) {
    info.block(true);
    return;
  }
  // The main frame is exempt because it loads this very file as its document.
  if (pageFile_ && info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame) {
    const QUrl &url = info.requestUrl();
    const std::optional<QString> served = url.scheme() == QLatin1String(MediaScheme::name)
                                              ? LocalMediaUrls::servedFilePath(url)
                                              : std::optional(url.toLocalFile());
    // Named alike first: the files are read only for the one request in many that may be it.
    if (served && QFileInfo(*served).fileName() == QFileInfo(*pageFile_).fileName() &&
        QFileInfo(*served).canonicalFilePath() == QFileInfo(*pageFile_).canonicalFilePath())
      info.block(true);
  }
}
