#include "transcript/DroppedFiles.h"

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

} // namespace DroppedFiles
