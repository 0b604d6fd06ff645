// The file manager offers Quorvex 5 for message styles and emoticon packs: the .desktop file and
// the MIME definitions, checked with the freedesktop tools in a folder of the test's own. Software
// centres find it through its AppStream metainfo; the window and About show its own icon.
#include "app/ApplicationIcon.h"
#include "app/QuorvexAboutView.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

const QString desktopSource = QStringLiteral(QUORVEX_SOURCE_DIR "/resources/quorvex5.desktop");
const QString mimeSource = QStringLiteral(QUORVEX_SOURCE_DIR "/resources/quorvex5-mime.xml");
const QString metainfoSource =
    QStringLiteral(QUORVEX_SOURCE_DIR "/resources/quorvex5.metainfo.xml");

struct ToolRun {
  int exitCode = -1;
  QString output;
};

ToolRun runTool(const QString &program, const QStringList &arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  if (!process.waitForFinished(30000))
    return {};
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAll())};
}

QString readText(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(DesktopIntegration, TheDesktopFileIsValidAndTakesFiles) {
  const ToolRun validation = runTool("desktop-file-validate", {desktopSource});
  EXPECT_EQ(validation.exitCode, 0) << validation.output.toStdString();
  EXPECT_TRUE(validation.output.trimmed().isEmpty()) << validation.output.toStdString();
  EXPECT_TRUE(readText(desktopSource).contains("\nExec=quorvex5 %F\n"));
  EXPECT_TRUE(readText(desktopSource).contains("\nIcon=quorvex5\n"));
}

TEST(DesktopIntegration, TheMetainfoIsValidAndNamesTheDesktopFileAndTheBinary) {
  const ToolRun validation = runTool("appstreamcli", {"validate", "--no-net", metainfoSource});
  EXPECT_EQ(validation.exitCode, 0) << validation.output.toStdString();
  const QString metainfo = readText(metainfoSource);
  EXPECT_TRUE(metainfo.contains("<launchable type=\"desktop-id\">quorvex5.desktop</launchable>"));
  EXPECT_TRUE(metainfo.contains("<binary>quorvex5</binary>"));
}

// Outside an installed icon theme the window still has the app's icon, in every hicolor size,
// and About shows it.
TEST(DesktopIntegration, TheWindowAndAboutShowTheAppsOwnIcon) {
  const QIcon icon = ApplicationIcon::make();
  ASSERT_FALSE(icon.isNull());
  for (const int size : ApplicationIcon::sizes)
    EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
  // Qt searches ":/icons" as an icon theme, stat by stat on every symbol's theme lookup, which
  // made those lookups (about 40 while the window is built) take 4 to 6 ms each: the built-in
  // artwork lies elsewhere.
  EXPECT_FALSE(QDir(QStringLiteral(":/icons")).exists());

  const QIcon saved = QApplication::windowIcon();
  QApplication::setWindowIcon(icon);
  QuorvexAboutView about;
  const QPixmap shown = about.findChild<QLabel *>("aboutIcon")->pixmap();
  QApplication::setWindowIcon(saved);
  ASSERT_FALSE(shown.isNull());
  EXPECT_EQ(shown.toImage().convertToFormat(QImage::Format_ARGB32),
            icon.pixmap(shown.size()).toImage().convertToFormat(QImage::Format_ARGB32));
}

TEST(DesktopIntegration, BothDocumentKindsAreKnownInAnyCaseAndOpenWithTheApp) {
  QTemporaryDir share;
  ASSERT_TRUE(QDir().mkpath(share.filePath("mime/packages")));
  ASSERT_TRUE(QDir().mkpath(share.filePath("applications")));
  ASSERT_TRUE(QFile::copy(mimeSource, share.filePath("mime/packages/quorvex5-mime.xml")));
  ASSERT_TRUE(QFile::copy(desktopSource, share.filePath("applications/quorvex5.desktop")));

  const ToolRun mime = runTool("update-mime-database", {share.filePath("mime")});
  ASSERT_EQ(mime.exitCode, 0) << mime.output.toStdString();
  // Case-insensitive globs are kept lower-cased and without the "cs" flag.
  const QStringList globs = readText(share.filePath("mime/globs2")).split('\n');
  EXPECT_TRUE(globs.contains("50:application/x-quorvex-message-style:*.quorvexview"))
      << globs.join('\n').toStdString();
  EXPECT_TRUE(globs.contains("50:application/x-quorvex-emoticon-pack:*.quorvexemojis"))
      << globs.join('\n').toStdString();

  const ToolRun applications = runTool("update-desktop-database", {share.filePath("applications")});
  ASSERT_EQ(applications.exitCode, 0) << applications.output.toStdString();
  const QString cache = readText(share.filePath("applications/mimeinfo.cache"));
  EXPECT_TRUE(cache.contains("application/x-quorvex-message-style=quorvex5.desktop;"))
      << cache.toStdString();
  EXPECT_TRUE(cache.contains("application/x-quorvex-emoticon-pack=quorvex5.desktop;"))
      << cache.toStdString();
}
