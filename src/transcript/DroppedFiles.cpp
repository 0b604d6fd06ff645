#include "transcript/DroppedFiles.h"

#include <QDropEvent>
#include <QMimeData>

namespace DroppedFiles {

QList<QUrl> localFileUrls(const QMimeData *data) {
  QList<QUrl> files;
  if (!data || !data->hasUrls())
    return files;
  for (const QUrl &url : data->urls()) {
    if (url.isLocalFile())
      files << url;
  }
  return files;
}

QList<QUrl> desktopFiles(const QDropEvent *event) {
  // A drag begun in this process has its source here; one from another program has none.
  if (!event || event->source())
    return {};
  return localFileUrls(event->mimeData());
}

} // namespace DroppedFiles
