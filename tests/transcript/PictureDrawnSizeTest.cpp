/*
 * Checks which format is recognised from a picture's bytes and how many pixels its canvas has,
 * without decoding it. Most rows use handmade bytes from PictureFixture, which can claim huge
 * sizes cheaply; two use files Qt itself wrote, as a check against real encoders. A format can be
 * recognised while the pixel count has no value, as in the rows that are cut short.
 */
#include "transcript/PictureDrawnSize.h"

#include "PictureFixture.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <gtest/gtest.h>
#include <limits>

namespace {

using Format = PictureDrawnSize::Format;
namespace pf = picturefixture;

// Returns a null array when saving fails, for instance because no plugin writes the format; the
// assertion in the loop below catches that.
QByteArray pictureTestSaved(const QImage &image, const char *format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  return image.save(&buffer, format) ? bytes : QByteArray();
}

// Each format as the engine takes it by its first bytes, and the canvas it draws it on: for a
// GIF the union of its screen and every frame's place, for an icon its largest entry as held.
TEST(PictureDrawnSize, ReadsTheCanvasTheEngineDrawsOn) {
  // The largest side a lossless WebP can state, as it stores the side less one in 14 bits. The
  // type is 64 bits wide so that products are computed at that width.
  constexpr qint64 side = 16384;
  QImage small(7, 5, QImage::Format_ARGB32);
  small.fill(Qt::red);
  // GIF sizes come from the furthest edges: frames at 5 with width 20 and at 30 with height 1
  // stretch a 10 by 10 screen to 25 by 31. The cut GIF keeps 13 bytes of header and screen, 6 of
  // colours, 8 of control extension and 10 of descriptor, enough to know its 100 by 100 frame. The
  // largest AVIF has about 1.8e19 pixels, beyond the 9.2e18 a qint64 holds, so the count stops at
  // the maximum.
  const struct {
    const char *name;
    QByteArray bytes;
    Format format;
    std::optional<qint64> pixels;
  } cases[] = {
      {"a GIF whose screen is far larger than its one frame", pf::gif(side, side, {{0, 0, 1, 1}}),
       Format::gif, side * side},
      {"a GIF of a small screen with a frame placed far off", pf::gif(1, 1, {{16000, 16000, 1, 1}}),
       Format::gif, 16001LL * 16001},
      {"a GIF of several frames", pf::gif(10, 10, {{0, 0, 10, 10}, {5, 2, 20, 3}, {0, 30, 1, 1}}),
       Format::gif, 25LL * 31},
      {"a GIF cut short after its first frame's descriptor",
       pf::gif(10, 10, {{0, 0, 100, 100}}).left(13 + 6 + 8 + 10), Format::gif, 100LL * 100},
      {"a GIF cut short in its screen", pf::gif(10, 10, {}).left(8), Format::gif, std::nullopt},
      {"a PNG", pf::png(side, side), Format::png, side * side},
      {"a PNG Qt wrote", pictureTestSaved(small, "PNG"), Format::png, 35},
      {"a PNG without its header", pf::png(1, 1).left(14), Format::png, std::nullopt},
      {"a progressive JPEG after an application segment", pf::jpeg(4000, 3000), Format::jpeg,
       12'000'000},
      {"a JPEG Qt wrote", pictureTestSaved(small, "JPEG"), Format::jpeg, 35},
      {"a JPEG whose scan comes before any frame",
       QByteArray("\xff\xd8\xff\xda\x00\x02\xff\xd9", 8), Format::jpeg, std::nullopt},
      {"a lossy WebP", pf::webpLossy(16383, 16383), Format::webp, 16383LL * 16383},
      {"a lossless WebP", pf::webpLossless(16384, 16384), Format::webp, side * side},
      {"an extended WebP", pf::webpExtended(1 << 24, 1 << 24), Format::webp,
       (qint64(1) << 24) * (qint64(1) << 24)},
      {"a WebP of an unknown chunk", pf::webpExtended(1, 1).replace("VP8X", "VP9X"), Format::webp,
       std::nullopt},
      {"a bitmap whose rows run downwards", pf::bmp(side, side), Format::bmp, side * side},
      {"an icon that says 16 pixels and holds a huge PNG", pf::iconWithPng(side, side),
       Format::icon, side * side},
      {"an AVIF", pf::avif(side, side), Format::isoMedia, side * side},
      {"an AVIF of more pixels than 64 bits hold", pf::avif(0xffffffff, 0xffffffff),
       Format::isoMedia, std::numeric_limits<qint64>::max()},
      {"an AVIF without an extent", pf::avif(0, 0), Format::isoMedia, std::nullopt},
      {"an MP4 video", pf::mp4(), Format::none, std::nullopt},
      {"text", "body { color: red }", Format::none, std::nullopt},
      {"nothing", {}, Format::none, std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Only a failed save should give null bytes for a row with a format; the row for no bytes at
    // all expects none and passes.
    ASSERT_FALSE(c.bytes.isNull() && c.format != Format::none);
    const PictureDrawnSize::Reading reading = PictureDrawnSize::read(c.bytes);
    EXPECT_EQ(reading.format, c.format);
    EXPECT_EQ(reading.pixels, c.pixels);
    // The format alone must agree with the format of the full reading, also where no size could be
    // read.
    EXPECT_EQ(PictureDrawnSize::format(c.bytes), c.format);
  }
}

} // namespace
