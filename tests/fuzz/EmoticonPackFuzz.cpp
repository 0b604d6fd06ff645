// An emoticon pack's "Emoticons.plist" (XML or binary) as the pack reader reads it from a pack
// someone downloaded, in a folder that holds a few real images and a link that leads out.
#include "FuzzSupport.h"
#include "transcript/EmoticonPackReader.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

namespace {

QString packFolder() {
  return fuzzsupport::scratchFolder() + QStringLiteral("/Fuzz.QuorvexEmojis");
}

QByteArray image(const char *format) {
  QImage picture(4, 4, QImage::Format_ARGB32);
  picture.fill(Qt::yellow);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, format);
  return bytes;
}

} // namespace

void fuzzsupport::prepareTarget() {
  const QString folder = packFolder();
  fuzzsupport::writeFile(folder + QStringLiteral("/smile.png"), image("png"));
  fuzzsupport::writeFile(folder + QStringLiteral("/wink.gif"), image("gif"));
  fuzzsupport::writeFile(folder + QStringLiteral("/sub/heart.png"), image("png"));
  fuzzsupport::writeFile(folder + QStringLiteral("/broken.png"), "not a picture");
  QFile::link(QStringLiteral("/etc/passwd"), folder + QStringLiteral("/outside.png"));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString folder = packFolder();
  fuzzsupport::writeFile(folder + u'/' + QLatin1String(EmoticonPackReader::propertyListName),
                         fuzzsupport::bytes(data, size));
  const EmoticonPackReadResult result = EmoticonPackReader::read(folder);
  if (result.pack.has_value() == result.error.has_value())
    fuzzsupport::fail("a pack read gave both or neither of a pack and an error");
  if (result.pack) {
    for (const EmoticonPack::Item &item : result.pack->items())
      if (item.aliases.isEmpty())
        fuzzsupport::fail("a pack image without an alias", item.image.toString());
  }
  return 0;
}
