#include "transcript/TranscriptRequestFilter.h"

#include "platform/MediaScheme.h"

#include <QFileInfo>

namespace {

constexpr auto transcriptFilterDataScheme = "data";
constexpr auto transcriptFilterFileScheme = "file";

} // namespace

TranscriptRequestFilter::TranscriptRequestFilter(QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent) {}

bool TranscriptRequestFilter::permits(const QUrl &url, const std::optional<QString> &styleFolder) {
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String(transcriptFilterDataScheme) ||
      scheme == QLatin1String(MediaScheme::name))
    return true;
  if (scheme != QLatin1String(transcriptFilterFileScheme) || !styleFolder || !url.host().isEmpty())
    return false;
  // Compared as the files really are: neither ".." nor a link inside the folder leads out.
  const QString folder = QFileInfo(*styleFolder).canonicalFilePath();
  const QString file = QFileInfo(url.toLocalFile()).canonicalFilePath();
  if (folder.isEmpty() || folder == QLatin1String("/") || file.isEmpty())
    return false;
  return file.startsWith(folder + u'/');
}

void TranscriptRequestFilter::interceptRequest(QWebEngineUrlRequestInfo &info) {
  if (!permits(info.requestUrl(), styleFolder_))
    info.block(true);
}
