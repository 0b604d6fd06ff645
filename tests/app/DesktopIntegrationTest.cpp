// The file manager offers Quorvex 5 for message styles and emoticon packs: the .desktop file and
// the MIME definitions, checked with the freedesktop tools in a folder of the test's own.
#include <QProcess>
#include <gtest/gtest.h>

namespace {

const QString desktopSource = QStringLiteral(QUORVEX_SOURCE_DIR "/resources/quorvex5.desktop");
const QString mimeSource = QStringLiteral(QUORVEX_SOURCE_DIR "/resources/quorvex5-mime.xml");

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
