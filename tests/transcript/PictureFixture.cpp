/*
 * Assembles small picture files byte by byte, so a test can state any dimensions without holding
 * that many pixels. GIF, WebP, bitmap and icon fields are written with the lowest byte first, PNG,
 * JPEG and box fields with the highest first. Several of the results carry headers and no image
 * data, so they suit code that reads sizes and not a decoder.
 */
#include "PictureFixture.h"

namespace {

// 0x0102 in two bytes gives 02 01. Bits beyond the given bytes are dropped, and bytes must not
// exceed 4, the width of value.
QByteArray pictureLittle(quint32 value, int bytes) {
  QByteArray out;
  for (int i = 0; i < bytes; ++i)
    out += char((value >> (8 * i)) & 0xff);
  return out;
}

QByteArray pictureBig(quint32 value, int bytes) {
  QByteArray out;
  for (int i = bytes - 1; i >= 0; --i)
    out += char((value >> (8 * i)) & 0xff);
  return out;
}

// A box's size includes its own eight bytes of size and type, so an empty one states 8. The type
// must be four characters.
QByteArray pictureBox(const char *type, const QByteArray &payload) {
  return pictureBig(quint32(8 + payload.size()), 4) + type + payload;
}

// The outer size counts from WEBP onwards: with 10 bytes of data it is 4 + 4 + 4 + 10 = 22.
QByteArray pictureRiff(const char *chunk, const QByteArray &data) {
  const QByteArray body = "WEBP" + QByteArray(chunk) + pictureLittle(data.size(), 4) + data;
  return "RIFF" + pictureLittle(body.size(), 4) + body;
}

} // namespace

namespace picturefixture {

// Literals with zero bytes are given an explicit length, as they would otherwise end at the first
// zero.
QByteArray gif(int screenWidth, int screenHeight, const QList<QRect> &frames) {
  // Two colours in the global table; a graphic control extension before each frame.
  QByteArray out = "GIF89a" + pictureLittle(screenWidth, 2) + pictureLittle(screenHeight, 2) +
                   QByteArray("\x80\x00\x00", 3) + QByteArray("\x00\x00\x00\xff\xff\xff", 6);
  for (const QRect &frame : frames) {
    out += QByteArray("\x21\xf9\x04\x00\x00\x00\x00\x00", 8);
    // The frame's place is written as given, even outside the screen. The closing zero means that
    // no colour table of its own follows.
    out += '\x2c' + pictureLittle(frame.x(), 2) + pictureLittle(frame.y(), 2) +
           pictureLittle(frame.width(), 2) + pictureLittle(frame.height(), 2) + '\x00';
    out += QByteArray("\x02\x02\x44\x01\x00", 5);
  }
  return out + '\x3b';
}

QByteArray png(quint32 width, quint32 height) {
  // The header chunk's 13 bytes are two sides of four and five single-byte fields. Its checksum is
  // written as zero and not computed.
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + pictureBig(13, 4) + "IHDR" + pictureBig(width, 4) +
         pictureBig(height, 4) + QByteArray("\x08\x06\x00\x00\x00", 5) + pictureBig(0, 4);
}

QByteArray jpeg(quint16 width, quint16 height) {
  const QByteArray app = QByteArray("JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 14);
  // Segment lengths include their own two bytes: 16 for the 14 bytes of app, and 17 for the frame
  // header. The height comes before the width.
  return QByteArray("\xff\xd8\xff\xe0", 4) + pictureBig(2 + app.size(), 2) + app +
         QByteArray("\xff\xc2", 2) + pictureBig(17, 2) + '\x08' + pictureBig(height, 2) +
         pictureBig(width, 2) + QByteArray("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10) +
         QByteArray("\xff\xd9", 2);
}

QByteArray webpLossy(int width, int height) {
  // Each side has 14 bits, so 16383 is the largest; the two bits above them hold a scale.
  return pictureRiff("VP8 ", QByteArray("\x00\x00\x00\x9d\x01\x2a", 6) + pictureLittle(width, 2) +
                                 pictureLittle(height, 2));
}

// Both sides are stored less one, 14 bits each, in one number: 16384 by 16384 gives 0x0FFFFFFF. A
// larger width would spill into the height's bits.
QByteArray webpLossless(int width, int height) {
  return pictureRiff("VP8L",
                     '\x2f' + pictureLittle(quint32(width - 1) | (quint32(height - 1) << 14), 4));
}

// Three bytes hold a side less one, so 1 << 24 is stored as ff ff ff.
QByteArray webpExtended(int width, int height) {
  return pictureRiff("VP8X", pictureLittle(0, 4) + pictureLittle(width - 1, 3) +
                                 pictureLittle(height - 1, 3));
}

QByteArray bmp(qint32 width, qint32 height) {
  // The pixel data offset 54 is the 14-byte file header plus the 40-byte info header. The negated
  // height marks rows that run from the top down.
  return "BM" + pictureLittle(0, 4) + pictureLittle(0, 4) + pictureLittle(54, 4) +
         pictureLittle(40, 4) + pictureLittle(quint32(width), 4) +
         pictureLittle(quint32(-height), 4) + pictureLittle(1, 2) + pictureLittle(32, 2) +
         QByteArray(24, '\0');
}

QByteArray iconWithPng(quint32 width, quint32 height) {
  const QByteArray held = png(width, height);
  // The entry claims 16 by 16 whatever the PNG inside says. The PNG starts at 22, after 6 bytes of
  // header and one 16-byte entry.
  return QByteArray("\x00\x00\x01\x00\x01\x00", 6) + QByteArray("\x10\x10\x00\x00", 4) +
         pictureLittle(1, 2) + pictureLittle(32, 2) + pictureLittle(held.size(), 4) +
         pictureLittle(22, 4) + held;
}

// A width of zero leaves out the ispe box, so the file has no stated extent at all.
QByteArray avif(quint32 width, quint32 height) {
  const QByteArray ftyp = pictureBox("ftyp", "avif" + pictureBig(0, 4) + "mif1avif");
  const QByteArray properties =
      width ? pictureBox("ispe", pictureBig(0, 4) + pictureBig(width, 4) + pictureBig(height, 4))
            : QByteArray();
  const QByteArray meta =
      pictureBox("meta", pictureBig(0, 4) +
                             pictureBox("hdlr", pictureBig(0, 8) + "pict" + QByteArray(13, '\0')) +
                             pictureBox("iprp", pictureBox("ipco", properties)));
  return ftyp + meta;
}

QByteArray mp4() {
  return pictureBox("ftyp", "isom" + pictureBig(0x200, 4) + "isomiso2avc1mp41") +
         pictureBox("free", {});
}

} // namespace picturefixture
