/*
 * Turns a file path into a small picture or, separately, into an icon for its type. make() turns
 * away what is not a readable file, converts the wanted size to pixels and picks the PDF or the
 * image reader; a failure in either comes back as a null image. fileIcon() shares nothing with it
 * and keeps a table of icons between calls.
 */
#include "conversation/AttachmentThumbnails.h"

#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPdfDocument>
#include <QStyle>

namespace {

constexpr auto pdfMimeType = "application/pdf";

QImage pdfFirstPage(const QString &path, QSize pixels) {
  QPdfDocument document;
  if (document.load(path) != QPdfDocument::Error::None || document.pageCount() < 1)
    return {};
  const QSizeF page = document.pagePointSize(0);
  if (page.isEmpty())
    return {};
  // A page of 612 × 792 points fitted into 256 × 208 pixels gives 161 × 208; a smaller page is
  // scaled up.
  const QSize target = page.scaled(QSizeF(pixels), Qt::KeepAspectRatio).toSize();
  return document.render(0, target.expandedTo(QSize(1, 1)));
}

QImage scaledPicture(const QString &path, QSize pixels) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  if (!reader.canRead())
    return {};
  const QSize original = reader.size();
  // Only ever scaled down; a small picture is read as it is.
  if (original.isValid() &&
      (original.width() > pixels.width() || original.height() > pixels.height()))
    reader.setScaledSize(original.scaled(pixels, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  return reader.read();
}

} // namespace

namespace AttachmentThumbnails {

QImage make(const QString &path, QSize size, qreal scale) {
  const QFileInfo info(path);
  if (!info.isFile() || !info.isReadable())
    return {};
  const QSize pixels = (QSizeF(size) * scale).toSize();
  const QMimeDatabase mimes;
  if (mimes.mimeTypeForFile(info).inherits(QLatin1String(pdfMimeType)))
    return pdfFirstPage(path, pixels);
  return scaledPicture(path, pixels);
}

QIcon fileIcon(const QString &path) {
  QStyle *style = QApplication::style();
  if (path.endsWith(QLatin1Char('/')))
    return style->standardIcon(QStyle::SP_DirIcon);
  // An unknown extension gets the default type, so such files share one entry.
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
  // A drop of hundreds of files has few types: each type's icon is looked up in the theme once.
  static QHash<QString, QIcon> byType;
  if (const auto found = byType.constFind(type.name()); found != byType.cend())
    return *found;
  // The exact type's icon comes first, then its family's, then the style's plain file.
  QIcon icon = QIcon::fromTheme(type.iconName());
  if (icon.isNull())
    icon = QIcon::fromTheme(type.genericIconName());
  if (icon.isNull())
    icon = style->standardIcon(QStyle::SP_FileIcon);
  byType.insert(type.name(), icon);
  return icon;
}

} // namespace AttachmentThumbnails
