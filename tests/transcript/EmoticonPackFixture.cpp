#include "EmoticonPackFixture.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

namespace emoticonfixture {

QString makeFolder(const QString &folder) {
  EXPECT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
  return folder;
}

void writeImage(const QString &path, const char *format) {
  // Qt reads GIF but cannot write it: a 1×1 GIF by hand.
  if (QByteArray(format).toLower() == "gif" ||
      (!format && path.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive))) {
    writeFile(path, QByteArray::fromHex("474946383961010001008000000000ffffffff21f90401000000002c"
                                        "00000000010001000002024401003b"));
    return;
  }
  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(QColor(200, 40, 90));
  ASSERT_TRUE(image.save(path, format)) << path.toStdString();
}

void writeFile(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

QByteArray propertyList(const QList<Entry> &entries, const QByteArray &extra) {
  QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n"
                   "<dict><key>Emoticons</key><dict>\n";
  for (const auto &[key, aliases] : entries) {
    xml += "<key>" + key.toHtmlEscaped().toUtf8() + "</key><dict><key>Equivalents</key><array>";
    for (const QString &alias : aliases)
      xml += "<string>" + alias.toHtmlEscaped().toUtf8() + "</string>";
    xml += "</array></dict>\n";
  }
  return xml + extra + "</dict></dict>\n</plist>\n";
}

QString writePack(const QString &folder, const QList<Entry> &entries) {
  makeFolder(folder);
  for (const Entry &entry : entries)
    writeImage(folder + QLatin1Char('/') + entry.first);
  writeFile(folder + QStringLiteral("/Emoticons.plist"), propertyList(entries));
  return folder;
}

} // namespace emoticonfixture
