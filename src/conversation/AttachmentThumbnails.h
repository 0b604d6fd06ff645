#pragma once

#include <QIcon>
#include <QImage>
#include <QSize>
#include <QString>

// Previews of queued files: a thumbnail made from the file (pictures, a PDF's first page) on a
// worker thread, and the file-type icon shown until it arrives or when there is none.
namespace AttachmentThumbnails {

// The size thumbnails are asked for: twice the tile's preview box each way.
inline constexpr QSize requestSize{128, 104};
inline constexpr qreal requestScale = 2.0;

// A picture of the file at most size × scale pixels, aspect kept; a null image for a folder,
// a missing or unreadable file, or a type without a thumbnail. Safe on any thread.
QImage make(const QString &path, QSize size = requestSize, qreal scale = requestScale);

// The desktop's icon for the file's type, judged by its name (no read of the file, a folder by
// its closing slash); a generic file icon when the icon theme has none. Main thread only.
QIcon fileIcon(const QString &path);

} // namespace AttachmentThumbnails
