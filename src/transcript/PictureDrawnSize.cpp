#include "transcript/PictureDrawnSize.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

namespace {

// Reads within the bytes given: every read outside them gives none.
class PictureBytes {
public:
  explicit PictureBytes(QByteArrayView bytes) : bytes_(bytes) {}

  qsizetype size() const { return bytes_.size(); }
  bool has(qsizetype offset, qsizetype count) const {
    return offset >= 0 && count >= 0 && offset <= bytes_.size() - count;
  }
  bool startsAt(qsizetype offset, QByteArrayView text) const {
    return has(offset, text.size()) && bytes_.sliced(offset, text.size()) == text;
  }
  std::optional<quint32> byte(qsizetype offset) const {
    return has(offset, 1) ? std::optional<quint32>(quint8(bytes_[offset])) : std::nullopt;
  }
  std::optional<quint32> little(qsizetype offset, int count) const {
    if (!has(offset, count))
      return std::nullopt;
    quint32 value = 0;
    for (int i = count - 1; i >= 0; --i)
      value = value << 8 | quint8(bytes_[offset + i]);
    return value;
  }
  std::optional<quint64> big(qsizetype offset, int count) const {
    if (!has(offset, count))
      return std::nullopt;
    quint64 value = 0;
    for (int i = 0; i < count; ++i)
      value = value << 8 | quint8(bytes_[offset + i]);
    return value;
  }

private:
  QByteArrayView bytes_;
};

// Two 32-bit sides may make more pixels than 64 bits hold: such a picture is as large as any.
std::optional<qint64> pictureArea(std::optional<quint64> width, std::optional<quint64> height) {
  if (!width || !height)
    return std::nullopt;
  constexpr quint64 most = quint64(std::numeric_limits<qint64>::max());
  if (*width != 0 && *height > most / *width)
    return qint64(most);
  return qint64(*width * *height);
}

// PNG and animated PNG: the header chunk, which the frames must stay inside.
constexpr QByteArrayView picturePngSignature("\x89PNG\r\n\x1a\n", 8);
constexpr QByteArrayView picturePngHeaderChunk("IHDR");

std::optional<qint64> picturePngPixels(const PictureBytes &bytes, qsizetype start = 0) {
  if (!bytes.startsAt(start + 12, picturePngHeaderChunk))
    return std::nullopt;
  return pictureArea(bytes.big(start + 16, 4), bytes.big(start + 20, 4));
}

// GIF: the canvas is the logical screen grown to hold every frame where it is placed.
constexpr qsizetype pictureGifScreenEnd = 13;
constexpr quint32 pictureGifColorTableFlag = 0x80;
constexpr quint32 pictureGifColorTableSize = 0x07;
constexpr quint32 pictureGifExtension = 0x21;
constexpr quint32 pictureGifImage = 0x2c;
constexpr qsizetype pictureGifImageDescriptor = 10;

// Past a run of data sub-blocks: each a length byte and that many bytes, the last one empty.
std::optional<qsizetype> pictureGifSkipSubBlocks(const PictureBytes &bytes, qsizetype at) {
  for (;;) {
    const std::optional<quint32> length = bytes.byte(at);
    if (!length)
      return std::nullopt;
    at += 1 + *length;
    if (*length == 0)
      return at;
  }
}

std::optional<qint64> pictureGifPixels(const PictureBytes &bytes) {
  const std::optional<quint32> screenWidth = bytes.little(6, 2);
  const std::optional<quint32> screenHeight = bytes.little(8, 2);
  const std::optional<quint32> screenFlags = bytes.byte(10);
  if (!screenWidth || !screenHeight || !screenFlags)
    return std::nullopt;
  qint64 right = *screenWidth, bottom = *screenHeight;
  qsizetype at = pictureGifScreenEnd;
  if (*screenFlags & pictureGifColorTableFlag)
    at += 3 << ((*screenFlags & pictureGifColorTableSize) + 1);
  // The engine stops at the trailer, at anything that is no block and at the end of the bytes,
  // drawing what it has met by then; a frame counts from its descriptor on.
  for (;;) {
    const std::optional<quint32> block = bytes.byte(at);
    if (block == pictureGifExtension) {
      const std::optional<qsizetype> next = pictureGifSkipSubBlocks(bytes, at + 2);
      if (!next)
        break;
      at = *next;
    } else if (block == pictureGifImage) {
      const auto left = bytes.little(at + 1, 2), top = bytes.little(at + 3, 2);
      const auto width = bytes.little(at + 5, 2), height = bytes.little(at + 7, 2);
      const auto flags = bytes.byte(at + 9);
      if (!left || !top || !width || !height || !flags)
        break;
      right = std::max<qint64>(right, qint64(*left) + *width);
      bottom = std::max<qint64>(bottom, qint64(*top) + *height);
      at += pictureGifImageDescriptor;
      if (*flags & pictureGifColorTableFlag)
        at += 3 << ((*flags & pictureGifColorTableSize) + 1);
      // The LZW code size, then the frame's data.
      const std::optional<qsizetype> next = pictureGifSkipSubBlocks(bytes, at + 1);
      if (!next)
        break;
      at = *next;
    } else {
      break;
    }
  }
  return right * bottom;
}

// JPEG: the first start-of-frame segment, found by walking the segments before it.
constexpr quint32 pictureJpegMarker = 0xff;
constexpr quint32 pictureJpegStartOfScan = 0xda;
constexpr quint32 pictureJpegEndOfImage = 0xd9;
constexpr quint32 pictureJpegFirstFrame = 0xc0;
constexpr quint32 pictureJpegLastFrame = 0xcf;
// In the start-of-frame range but no frames: Huffman tables, JPEG extensions, arithmetic coding.
constexpr std::array<quint32, 3> pictureJpegNotFrames = {0xc4, 0xc8, 0xcc};

bool pictureJpegStandalone(quint32 marker) {
  return marker == 0x01 || marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7);
}

std::optional<qint64> pictureJpegPixels(const PictureBytes &bytes) {
  qsizetype at = 2;
  for (;;) {
    if (bytes.byte(at) != pictureJpegMarker)
      return std::nullopt;
    while (bytes.byte(at) == pictureJpegMarker)
      ++at;
    const std::optional<quint32> marker = bytes.byte(at++);
    if (!marker || *marker == pictureJpegStartOfScan || *marker == pictureJpegEndOfImage)
      return std::nullopt;
    if (pictureJpegStandalone(*marker))
      continue;
    const std::optional<quint64> length = bytes.big(at, 2);
    if (!length || *length < 2)
      return std::nullopt;
    if (*marker >= pictureJpegFirstFrame && *marker <= pictureJpegLastFrame &&
        std::find(pictureJpegNotFrames.begin(), pictureJpegNotFrames.end(), *marker) ==
            pictureJpegNotFrames.end())
      return pictureArea(bytes.big(at + 5, 2), bytes.big(at + 3, 2));
    at += qsizetype(*length);
  }
}

// WebP: the first chunk says how the canvas is given: lossy, lossless or extended.
constexpr qsizetype pictureWebpChunk = 12;
constexpr qsizetype pictureWebpData = 20;
constexpr quint32 pictureWebp14Bits = 0x3fff;

std::optional<qint64> pictureWebpPixels(const PictureBytes &bytes) {
  constexpr qsizetype data = pictureWebpData;
  if (bytes.startsAt(pictureWebpChunk, "VP8 ")) {
    const auto width = bytes.little(data + 6, 2), height = bytes.little(data + 8, 2);
    if (!width || !height)
      return std::nullopt;
    return qint64(*width & pictureWebp14Bits) * (*height & pictureWebp14Bits);
  }
  if (bytes.startsAt(pictureWebpChunk, "VP8L")) {
    const std::optional<quint32> packed = bytes.little(data + 1, 4);
    if (!packed)
      return std::nullopt;
    return qint64((*packed & pictureWebp14Bits) + 1) * (((*packed >> 14) & pictureWebp14Bits) + 1);
  }
  if (bytes.startsAt(pictureWebpChunk, "VP8X")) {
    const auto width = bytes.little(data + 4, 3), height = bytes.little(data + 7, 3);
    if (!width || !height)
      return std::nullopt;
    return (qint64(*width) + 1) * (qint64(*height) + 1);
  }
  return std::nullopt;
}

// BMP: the bitmap's own header, of the old OS/2 form or of a newer one; rows may run upwards.
constexpr qsizetype pictureBmpInfoHeader = 14;
constexpr quint32 pictureBmpCoreHeaderSize = 12;

std::optional<qint64> pictureDibPixels(const PictureBytes &bytes, qsizetype header, bool withMask) {
  const std::optional<quint32> size = bytes.little(header, 4);
  if (!size)
    return std::nullopt;
  if (*size == pictureBmpCoreHeaderSize)
    return pictureArea(bytes.little(header + 4, 2), bytes.little(header + 6, 2));
  const auto width = bytes.little(header + 4, 4), height = bytes.little(header + 8, 4);
  if (!width || !height)
    return std::nullopt;
  const qint64 rows = std::abs(qint64(qint32(*height)));
  return std::abs(qint64(qint32(*width))) * (withMask ? (rows + 1) / 2 : rows);
}

std::optional<qint64> pictureBmpPixels(const PictureBytes &bytes) {
  return pictureDibPixels(bytes, pictureBmpInfoHeader, false);
}

// Icons and cursors: the engine may draw any entry, each as its directory says and as the PNG or
// bitmap it holds says.
constexpr qsizetype pictureIconDirectory = 6;
constexpr qsizetype pictureIconEntry = 16;
constexpr qint64 pictureIconZeroSide = 256;

std::optional<qint64> pictureIconPixels(const PictureBytes &bytes) {
  const std::optional<quint32> count = bytes.little(4, 2);
  if (!count)
    return std::nullopt;
  qint64 largest = 0;
  for (quint32 i = 0; i < *count; ++i) {
    const qsizetype entry = pictureIconDirectory + qsizetype(i) * pictureIconEntry;
    const auto width = bytes.byte(entry), height = bytes.byte(entry + 1);
    const auto offset = bytes.little(entry + 12, 4);
    if (!width || !height || !offset)
      return std::nullopt;
    largest = std::max(largest, (*width ? *width : pictureIconZeroSide) *
                                    (*height ? *height : pictureIconZeroSide));
    const std::optional<qint64> held = bytes.startsAt(*offset, picturePngSignature)
                                           ? picturePngPixels(bytes, *offset)
                                           : pictureDibPixels(bytes, qsizetype(*offset), true);
    // An entry whose picture lies outside the file is one the engine cannot draw.
    if (held)
      largest = std::max(largest, *held);
  }
  return largest;
}

// AVIF and the other HEIF pictures: every image's spatial extent, and the tracks of an animated
// one, as their headers and sample entries give them.
constexpr std::array<QByteArrayView, 6> pictureIsoBrands = {"avif", "avis", "mif1",
                                                            "msf1", "heic", "heix"};
constexpr std::array<QByteArrayView, 8> pictureIsoContainers = {"meta", "iprp", "ipco", "moov",
                                                                "trak", "mdia", "minf", "stbl"};
constexpr std::array<QByteArrayView, 5> pictureIsoVisualEntries = {"av01", "hvc1", "hev1", "avc1",
                                                                   "avc3"};
constexpr int pictureIsoMaxDepth = 8;
constexpr int pictureIsoMaxBoxes = 10'000;

template <std::size_t N>
bool pictureIsoOneOf(const PictureBytes &bytes, qsizetype at,
                     const std::array<QByteArrayView, N> &types) {
  return std::any_of(types.begin(), types.end(),
                     [&](QByteArrayView type) { return bytes.startsAt(at, type); });
}

bool pictureIsoIsPicture(const PictureBytes &bytes) {
  const std::optional<quint64> size = bytes.big(0, 4);
  if (!size || !bytes.startsAt(4, "ftyp") || *size < 16)
    return false;
  const qsizetype end = std::min<qsizetype>(qsizetype(*size), bytes.size());
  if (pictureIsoOneOf(bytes, 8, pictureIsoBrands))
    return true;
  for (qsizetype brand = 16; brand + 4 <= end; brand += 4)
    if (pictureIsoOneOf(bytes, brand, pictureIsoBrands))
      return true;
  return false;
}

struct PictureIsoWalk {
  const PictureBytes &bytes;
  qint64 largest = 0;
  bool found = false;
  int boxes = 0;

  // The boxes from begin to end; false when one is malformed or there are too many.
  bool walk(qsizetype begin, qsizetype end, int depth) {
    if (depth > pictureIsoMaxDepth)
      return false;
    for (qsizetype at = begin; at + 8 <= end;) {
      if (++boxes > pictureIsoMaxBoxes)
        return false;
      std::optional<quint64> size = bytes.big(at, 4);
      qsizetype header = 8;
      if (size == 1) {
        size = bytes.big(at + 8, 8);
        header = 16;
      } else if (size == 0) {
        size = quint64(end - at);
      }
      if (!size || *size < quint64(header) || *size > quint64(end - at))
        return false;
      const qsizetype payload = at + header, boxEnd = at + qsizetype(*size);
      const qsizetype type = at + 4;
      if (bytes.startsAt(type, "ispe")) {
        take(bytes.big(payload + 4, 4), bytes.big(payload + 8, 4));
      } else if (bytes.startsAt(type, "tkhd")) {
        // Width and height close the box, in 16.16 fixed point.
        take(bytes.big(boxEnd - 8, 2), bytes.big(boxEnd - 4, 2));
      } else if (pictureIsoOneOf(bytes, type, pictureIsoVisualEntries)) {
        take(bytes.big(payload + 24, 2), bytes.big(payload + 26, 2));
      } else if (bytes.startsAt(type, "stsd")) {
        if (!walk(payload + 8, boxEnd, depth + 1))
          return false;
      } else if (pictureIsoOneOf(bytes, type, pictureIsoContainers)) {
        // The meta box is a full box: its version and flags come first.
        if (!walk(payload + (bytes.startsAt(type, "meta") ? 4 : 0), boxEnd, depth + 1))
          return false;
      }
      at = boxEnd;
    }
    return true;
  }

  void take(std::optional<quint64> width, std::optional<quint64> height) {
    if (const std::optional<qint64> area = pictureArea(width, height)) {
      largest = std::max(largest, *area);
      found = true;
    }
  }
};

std::optional<qint64> pictureIsoPixels(const PictureBytes &bytes) {
  PictureIsoWalk walk{bytes};
  if (!walk.walk(0, bytes.size(), 0) || !walk.found)
    return std::nullopt;
  return walk.largest;
}

// The formats the engine decodes, by the first bytes it looks at, and how each gives its canvas.
struct PictureFormatEntry {
  PictureDrawnSize::Format format;
  bool (*matches)(const PictureBytes &);
  std::optional<qint64> (*pixels)(const PictureBytes &);
};

const std::array<PictureFormatEntry, 8> pictureFormats = {{
    {PictureDrawnSize::Format::png, [](const PictureBytes &b) { return b.startsAt(0, "\x89PNG"); },
     [](const PictureBytes &b) { return picturePngPixels(b); }},
    {PictureDrawnSize::Format::gif, [](const PictureBytes &b) { return b.startsAt(0, "GIF8"); },
     pictureGifPixels},
    {PictureDrawnSize::Format::jpeg,
     [](const PictureBytes &b) { return b.startsAt(0, "\xff\xd8\xff"); }, pictureJpegPixels},
    {PictureDrawnSize::Format::webp,
     [](const PictureBytes &b) { return b.startsAt(0, "RIFF") && b.startsAt(8, "WEBP"); },
     pictureWebpPixels},
    {PictureDrawnSize::Format::icon,
     [](const PictureBytes &b) { return b.startsAt(0, QByteArrayView("\0\0\1\0", 4)); },
     pictureIconPixels},
    {PictureDrawnSize::Format::icon,
     [](const PictureBytes &b) { return b.startsAt(0, QByteArrayView("\0\0\2\0", 4)); },
     pictureIconPixels},
    {PictureDrawnSize::Format::bmp, [](const PictureBytes &b) { return b.startsAt(0, "BM"); },
     pictureBmpPixels},
    {PictureDrawnSize::Format::isoMedia, pictureIsoIsPicture, pictureIsoPixels},
}};

const PictureFormatEntry *pictureFormatOf(const PictureBytes &bytes) {
  for (const PictureFormatEntry &entry : pictureFormats)
    if (entry.matches(bytes))
      return &entry;
  return nullptr;
}

} // namespace

PictureDrawnSize::Reading PictureDrawnSize::read(QByteArrayView bytes) {
  const PictureBytes picture(bytes);
  const PictureFormatEntry *entry = pictureFormatOf(picture);
  if (!entry)
    return {};
  return {entry->format, entry->pixels(picture)};
}

PictureDrawnSize::Format PictureDrawnSize::format(QByteArrayView bytes) {
  const PictureFormatEntry *entry = pictureFormatOf(PictureBytes(bytes));
  return entry ? entry->format : PictureDrawnSize::Format::none;
}
