#include "transcript/SvgOtherDocuments.h"

#include "transcript/LocalMediaUrls.h"
#include "transcript/MessageStyleFiles.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>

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

// What one weighing has read of other documents, by document and depth.
struct SvgOtherMemo {
  QHash<std::pair<QUrl, int>, std::optional<SvgDocumentWeight::Expanded>> documents;
  SvgOtherDocuments::Cancelled cancelled;
};

std::optional<SvgDocumentWeight::Expanded>
svgOtherExpanded(const QUrl &document, const LocalMediaAllowList &allowList, int depth,
                 const std::shared_ptr<SvgOtherMemo> &memo);

SvgDocumentWeight::Context svgOtherContext(const QUrl &url, const LocalMediaAllowList &allowList,
                                           int depth, const std::shared_ptr<SvgOtherMemo> &memo) {
  return {url, [allowList, depth, memo](const QUrl &other) -> std::optional<qint64> {
            if (depth <= 0 || (memo->cancelled && memo->cancelled->load()))
              return std::nullopt;
            const std::optional<SvgDocumentWeight::Expanded> read =
                svgOtherExpanded(other.adjusted(QUrl::RemoveFragment), allowList, depth, memo);
            if (!read)
              return std::nullopt;
            return other.hasFragment() ? read->ids.value(other.fragment(QUrl::FullyDecoded), 0)
                                       : read->document;
          }};
}

std::optional<SvgDocumentWeight::Expanded> svgOtherRead(QByteArray bytes,
                                                        const SvgDocumentWeight::Context &context) {
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  return SvgDocumentWeight::expanded(buffer, SvgDocumentWeight::documentElementCap, context);
}

std::optional<SvgDocumentWeight::Expanded>
svgOtherExpanded(const QUrl &document, const LocalMediaAllowList &allowList, int depth,
                 const std::shared_ptr<SvgOtherMemo> &memo) {
  const std::pair<QUrl, int> key{document, depth};
  if (const auto known = memo->documents.constFind(key); known != memo->documents.cend())
    return *known;
  // A document that uses itself, through others or not, is refused while it is being read.
  memo->documents.insert(key, std::nullopt);
  const SvgDocumentWeight::Context inner = svgOtherContext(document, allowList, depth - 1, memo);
  std::optional<SvgDocumentWeight::Expanded> read;
  if (document.scheme() == QLatin1String(svgOtherDataScheme)) {
    if (const std::optional<QByteArray> bytes = svgOtherDataUrlBytes(document))
      read = svgOtherRead(*bytes, inner);
  } else {
    const std::optional<QString> path = document.scheme() == QLatin1String(svgOtherFileScheme)
                                            ? std::optional<QString>(document.toLocalFile())
                                            : LocalMediaUrls::servedFilePath(document);
    if (!path || allowList.reach(*path) == LocalMediaAllowList::Reach::none ||
        !QFileInfo(*path).isFile()) {
      // The engine loads nothing there: the <use> repeats nothing.
      read = SvgDocumentWeight::Expanded{};
    } else {
      QFile file(*path);
      if (file.open(QIODevice::ReadOnly) && file.size() <= svgOtherDocumentCap)
        read = svgOtherRead(file.read(svgOtherDocumentCap), inner);
    }
  }
  memo->documents.insert(key, read);
  return read;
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

SvgDocumentWeight::Context context(const QUrl &url, const LocalMediaAllowList &allowList, int depth,
                                   Cancelled cancelled) {
  auto memo = std::make_shared<SvgOtherMemo>();
  memo->cancelled = std::move(cancelled);
  return svgOtherContext(url, allowList, depth, memo);
}

std::optional<qint64> elements(const QUrl &url, const LocalMediaAllowList &allowList, int depth) {
  // The context of a document that uses url.
  return context(QUrl(), allowList, depth).otherDocuments(url);
}

} // namespace SvgOtherDocuments
