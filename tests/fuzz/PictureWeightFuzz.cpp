// A file of a style's folder as the transcript weighs it before the page may load it: the
// picture the engine would take it for, by its first bytes, and the SVG it would build of it as
// an SVG document or as HTML.
#include "FuzzSupport.h"
#include "transcript/PictureDrawnSize.h"
#include "transcript/SvgDocumentWeight.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  QByteArray bytes = fuzzsupport::bytes(data, size).toByteArray();
  const PictureDrawnSize::Reading picture = PictureDrawnSize::read(bytes);
  if (picture.format == PictureDrawnSize::Format::none && picture.pixels)
    fuzzsupport::fail("a size read of no picture");
  if (picture.pixels && *picture.pixels < 0)
    fuzzsupport::fail("a picture of fewer than no pixels");
  if (picture.format != PictureDrawnSize::format(bytes))
    fuzzsupport::fail("two formats for the same bytes");

  constexpr qint64 limit = SvgDocumentWeight::documentElementCap;
  const SvgDocumentWeight::Context context{QUrl(QStringLiteral("quorvex-media://local/Zm9v/a.svg")),
                                           [](const QUrl &) { return std::optional<qint64>(100); }};
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  const std::optional<qint64> document =
      SvgDocumentWeight::expandedElements(buffer, limit, context);
  const std::optional<qint64> markup =
      SvgDocumentWeight::weighMarkup(QString::fromUtf8(bytes), limit, context);
  for (const std::optional<qint64> &count : {document, markup})
    if (count && (*count < 0 || *count > limit))
      fuzzsupport::fail("an SVG weighed outside its limit");
  return 0;
}
