#include "transcript/SvgOtherDocuments.h"

#include "transcript/LocalMediaUrls.h"
#include "transcript/MessageStyleFiles.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr auto svgOtherDataScheme = "data";
constexpr auto svgOtherFileScheme = "file";
constexpr auto svgOtherBase64Parameter = ";base64";
// As a sheet or an SVG file of the style's folder.
constexpr qint64 svgOtherDocumentCap = MessageStyleFiles::pageFileCap;

// The bytes of a data URL, or none when it is not one or holds more than the cap.
std::optional<QByteArray> svgOtherDataUrlBytes(const QUrl &url) {
  const QString path = url.path(QUrl::FullyEncoded);
  const qsizetype comma = path.indexOf(u',');
  if (comma < 0 || path.size() > 2 * svgOtherDocumentCap)
    return std::nullopt;
  QByteArray bytes = QByteArray::fromPercentEncoding(path.sliced(comma + 1).toLatin1());
  if (path.first(comma).endsWith(QLatin1String(svgOtherBase64Parameter), Qt::CaseInsensitive)) {
    const auto decoded = QByteArray::fromBase64Encoding(bytes);
    if (!decoded)
      return std::nullopt;
    bytes = *decoded;
  }
  if (bytes.size() > svgOtherDocumentCap)
    return std::nullopt;
  return bytes;
}

} // namespace

namespace SvgOtherDocuments {

std::optional<qint64> xmlElements(QByteArray bytes, const std::optional<QString> &id,
                                  const SvgDocumentWeight::Context &context) {
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  constexpr qint64 limit = SvgDocumentWeight::documentElementCap;
  return id ? SvgDocumentWeight::expandedElement(buffer, *id, limit, context)
            : SvgDocumentWeight::expandedElements(buffer, limit, context);
}

SvgDocumentWeight::Context context(const QUrl &url, const LocalMediaAllowList &allowList,
                                   int depth) {
  return {url, [allowList, depth](const QUrl &other) { return elements(other, allowList, depth); }};
}

std::optional<qint64> elements(const QUrl &url, const LocalMediaAllowList &allowList, int depth) {
  if (depth <= 0)
    return std::nullopt;
  const std::optional<QString> id =
      url.hasFragment() ? std::optional<QString>(url.fragment(QUrl::FullyDecoded)) : std::nullopt;
  const QUrl document = url.adjusted(QUrl::RemoveFragment);
  const SvgDocumentWeight::Context inner = context(document, allowList, depth - 1);
  if (document.scheme() == QLatin1String(svgOtherDataScheme)) {
    const std::optional<QByteArray> bytes = svgOtherDataUrlBytes(document);
    return bytes ? xmlElements(*bytes, id, inner) : std::nullopt;
  }
  const std::optional<QString> path = document.scheme() == QLatin1String(svgOtherFileScheme)
                                          ? std::optional<QString>(document.toLocalFile())
                                          : LocalMediaUrls::servedFilePath(document);
  if (!path || allowList.reach(*path) == LocalMediaAllowList::Reach::none ||
      !QFileInfo(*path).isFile())
    return 0;
  QFile file(*path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > svgOtherDocumentCap)
    return std::nullopt;
  return xmlElements(file.read(svgOtherDocumentCap), id, inner);
}

} // namespace SvgOtherDocuments
