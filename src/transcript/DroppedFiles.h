#pragma once

#include <QList>
#include <QUrl>

class QMimeData;

namespace DroppedFiles {

// The local file URLs a drag carries, in its order; empty when there are none.
QList<QUrl> localFileUrls(const QMimeData *data);

} // namespace DroppedFiles
