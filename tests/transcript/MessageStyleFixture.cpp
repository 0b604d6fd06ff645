#include "MessageStyleFixture.h"
#include "EmoticonPackFixture.h"
#include "transcript/BuiltInTranscriptPage.h"
#include "transcript/InstalledStylePage.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace messagestylefixture {

QByteArray infoPlist(const QByteArray &dictBody) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>" + dictBody +
         "</dict>\n</plist>\n";
}

QByteArray binaryPlist(const QByteArray &xml) {
  QTemporaryDir dir;
  const QString in = dir.filePath(QStringLiteral("in.plist"));
  const QString out = dir.filePath(QStringLiteral("out.plist"));
  emoticonfixture::writeFile(in, xml);
  QProcess tool;
  tool.start(QStringLiteral("plistutil"), {QStringLiteral("-i"), in, QStringLiteral("-o"), out,
                                           QStringLiteral("-f"), QStringLiteral("bin")});
  EXPECT_TRUE(tool.waitForFinished()) << "plistutil (libplist-utils) is needed";
  EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
  QFile converted(out);
  EXPECT_TRUE(converted.open(QIODevice::ReadOnly));
  const QByteArray bytes = converted.readAll();
  EXPECT_TRUE(bytes.startsWith("bplist00"));
  return bytes;
}

QString writeBundle(const QString &path, const Bundle &bundle) {
  const QString resources = emoticonfixture::makeFolder(path + "/Contents/Resources");
  const QByteArray xml = infoPlist(bundle.dictBody);
  emoticonfixture::writeFile(path + "/Contents/Info.plist",
                             bundle.format == PlistFormat::binary ? binaryPlist(xml) : xml);
  for (const QString &name : bundle.templates) {
    emoticonfixture::makeFolder(QFileInfo(resources + "/" + name).path());
    emoticonfixture::writeFile(resources + "/" + name, "<div>%message%</div>");
  }
  for (const QString &name : bundle.variantFiles) {
    emoticonfixture::makeFolder(resources + "/Variants");
    emoticonfixture::writeFile(resources + "/Variants/" + name, "body {}");
  }
  return path;
}

QByteArray identified(const QString &id, const QString &name) {
  return "<key>MessageViewVersion</key><integer>4</integer><key>CFBundleIdentifier</key><string>" +
         id.toHtmlEscaped().toUtf8() + "</string><key>CFBundleName</key><string>" +
         name.toHtmlEscaped().toUtf8() + "</string>";
}

QString selection(const AdiumMessageStyle &style) {
  return QStringLiteral("adium:") + style.id;
}

TranscriptPageWriter installedStyleWriter(const AdiumMessageStyle &style) {
  return InstalledStylePage::writer(
      [style](const QString &wanted) -> std::optional<AdiumMessageStyle> {
        if (wanted == selection(style))
          return style;
        return std::nullopt;
      },
      BuiltInTranscriptPageWriter::writer());
}

} // namespace messagestylefixture
