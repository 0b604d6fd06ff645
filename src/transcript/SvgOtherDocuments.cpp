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
using SvgOtherDocuments::documentCap;

// The bytes of a data URL, or none when it is not one or holds more than the cap.
std::optional<QByteArray> svgOtherDataUrlBytes(const QUrl &url) {
  const QString path = url.path(QUrl::FullyEncoded);
  const qsizetype comma = path.indexOf(u',');
  if (comma < 0 || path.size() > 2 * documentCap)
    return std::nullopt;
  QByteArray bytes = QByteArray::fromPercentEncoding(path.sliced(comma + 1).toLatin1());
  if (path.first(comma).endsWith(QLatin1String(svgOtherBase64Parameter), Qt::CaseInsensitive)) {
    const auto decoded = QByteArray::fromBase64Encoding(bytes);
    if (!decoded)
      return std::nullopt;
    bytes = *decoded;
  }
  if (bytes.size() > documentCap)
    return std::nullopt;
  return bytes;
}

// The document a URL names, as the weighing tells documents apart: a data URL is its whole text;
// any other is served from its path alone, whatever query it carries.
QString svgOtherDocumentKey(const QUrl &document) {
  if (document.scheme() == QLatin1String(svgOtherDataScheme))
    return document.toString(QUrl::FullyEncoded);
  return document.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
}

// What one weighing has read of other documents, by document and depth, and what it may still
// read.
struct SvgOtherMemo {
  QHash<std::pair<QString, int>, std::optional<SvgDocumentWeight::Expanded>> documents;
  SvgOtherDocuments::Cancelled cancelled;
  std::shared_ptr<SvgOtherDocuments::Reads> reads;
  qint64 workLeft = SvgOtherDocuments::workBudget;

  // Takes work from what is left; false, the budget spent, when not that much is left.
  bool spend(qint64 work) {
    if (work > workLeft) {
      workLeft = 0;
      reads->overBudget = true;
      return false;
    }
    workLeft -= work;
    return true;
  }
  // The same for reading a document of size bytes.
  bool spendOnDocument(qint64 size) {
    return spend(std::max(SvgOtherDocuments::documentWork, size));
  }
};

std::optional<SvgDocumentWeight::Expanded>
svgOtherExpanded(const QUrl &document, const LocalMediaAllowList &allowList, int depth,
                 const std::shared_ptr<SvgOtherMemo> &memo);

SvgDocumentWeight::Context svgOtherContext(const QUrl &url, const LocalMediaAllowList &allowList,
                                           int depth, const std::shared_ptr<SvgOtherMemo> &memo) {
  return {url, [allowList, depth, memo](const QUrl &other) -> std::optional<qint64> {
            if (depth <= 0 || (memo->cancelled && memo->cancelled->load()) ||
                !memo->spend(SvgOtherDocuments::referenceWork))
              return std::nullopt;
            const std::optional<SvgDocumentWeight::Expanded> read =
                svgOtherExpanded(other.adjusted(QUrl::RemoveFragment), allowList, depth, memo);
            if (!read)
              return std::nullopt;
            return other.hasFragment() ? read->ids.value(other.fragment(QUrl::FullyDecoded), 0)
                                       : read->document;
          }};
}

// The document's bytes weighed; none, the budget spent, when its elements take more than is left.
std::optional<SvgDocumentWeight::Expanded>
svgOtherRead(QByteArray bytes, const SvgDocumentWeight::Context &context, SvgOtherMemo &memo) {
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  std::optional<SvgDocumentWeight::Expanded> read =
      SvgDocumentWeight::expanded(buffer, SvgDocumentWeight::documentElementCap, context);
  if (read && !memo.spend(read->written * SvgOtherDocuments::elementWork))
    return std::nullopt;
  return read;
}

std::optional<SvgDocumentWeight::Expanded>
svgOtherExpanded(const QUrl &document, const LocalMediaAllowList &allowList, int depth,
                 const std::shared_ptr<SvgOtherMemo> &memo) {
  const std::pair<QString, int> key{svgOtherDocumentKey(document), depth};
  if (const auto known = memo->documents.constFind(key); known != memo->documents.cend())
    return *known;
  // A document that uses itself, through others or not, is refused while it is being read.
  memo->documents.insert(key, std::nullopt);
  const SvgDocumentWeight::Context inner = svgOtherContext(document, allowList, depth - 1, memo);
  std::optional<SvgDocumentWeight::Expanded> read;
  if (document.scheme() == QLatin1String(svgOtherDataScheme)) {
    const std::optional<QByteArray> bytes = svgOtherDataUrlBytes(document);
    if (bytes && memo->spendOnDocument(bytes->size()))
      read = svgOtherRead(*bytes, inner, *memo);
  } else {
    const bool local = document.scheme() == QLatin1String(svgOtherFileScheme);
    const std::optional<QString> path = local ? std::optional<QString>(document.toLocalFile())
                                              : LocalMediaUrls::servedFilePath(document);
    if (path) {
      memo->reads->files.append(*path);
      // A name in another case than the file's: should a file of that very name come, it is
      // the one served.
      if (const std::optional<QString> named = LocalMediaUrls::filePath(document);
          !local && named && named != path)
        memo->reads->files.append(*named);
    }
    const QFileInfo info(path.value_or(QString()));
    if (!path || allowList.reach(*path) == LocalMediaAllowList::Reach::none || !info.isFile()) {
      // The engine loads nothing there: the <use> repeats nothing.
      if (memo->spendOnDocument(0))
        read = SvgDocumentWeight::Expanded{};
    } else if (memo->spendOnDocument(info.size() <= documentCap ? info.size() : 0)) {
      QFile file(*path);
      if (file.open(QIODevice::ReadOnly) && file.size() <= documentCap)
        read = svgOtherRead(file.read(documentCap), inner, *memo);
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
                                   Cancelled cancelled, std::shared_ptr<Reads> reads) {
  auto memo = std::make_shared<SvgOtherMemo>();
  memo->cancelled = std::move(cancelled);
  memo->reads = reads ? std::move(reads) : std::make_shared<Reads>();
  return svgOtherContext(url, allowList, depth, memo);
}

std::optional<qint64> elements(const QUrl &url, const LocalMediaAllowList &allowList, int depth) {
  // The context of a document that uses url.
  return context(QUrl(), allowList, depth).otherDocuments(url);
}

} // namespace SvgOtherDocuments
