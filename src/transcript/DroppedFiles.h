#pragma once

#include <QList>
#include <QUrl>

class QDropEvent;
class QMimeData;

namespace DroppedFiles {

// The local file URLs a drag carries, in its order; empty when there are none.
QList<QUrl> localFileUrls(const QMimeData *data);

// The local files of a drag that came from outside the application, the desktop's; none for a
// drag begun in the application itself (a page's drag of its own content, whatever it carries).
QList<QUrl> desktopFiles(const QDropEvent *event);

} // namespace DroppedFiles
