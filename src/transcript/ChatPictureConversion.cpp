#include "transcript/ChatPictureConversion.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <array>

namespace {

constexpr std::array chatPictureTiffHeads{QByteArrayView("II*\0", 4), QByteArrayView("MM\0*", 4)};
// The brands of an ISO media file that hold HEIF pictures, after its "ftyp" box's name. A video
// (an MP4's brands) is left alone.
constexpr std::array chatPictureHeifBrands{
    QByteArrayView("heic"), QByteArrayView("heix"), QByteArrayView("hevc"), QByteArrayView("hevx"),
    QByteArrayView("heim"), QByteArrayView("heis"), QByteArrayView("mif1"), QByteArrayView("msf1")};
constexpr qsizetype chatPictureBoxNameAt = 4;
constexpr qsizetype chatPictureBrandAt = 8;
constexpr auto chatPictureBoxName = "ftyp";

} // namespace

namespace ChatPictureConversion {

bool needed(QByteArrayView head) {
  for (const QByteArrayView tiff : chatPictureTiffHeads)
    if (head.startsWith(tiff))
      return true;
  if (head.size() < headBytes || !head.sliced(chatPictureBoxNameAt).startsWith(chatPictureBoxName))
    return false;
  const QByteArrayView brand = head.sliced(chatPictureBrandAt, 4);
  for (const QByteArrayView heif : chatPictureHeifBrands)
    if (brand == heif)
      return true;
  return false;
}

std::optional<QByteArray> png(const QString &path) {
  QImageReader reader(path);
  const QImage image = reader.read();
  if (image.isNull())
    return std::nullopt;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG"))
    return std::nullopt;
  return bytes;
}

} // namespace ChatPictureConversion
