#include "platform/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(AppPaths, FoldersLiveInTheDataHome) {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  EXPECT_EQ(AppPaths::applicationSupport(), data);
  EXPECT_EQ(AppPaths::quorvexSupport(), data + "/Quorvex 5");
  EXPECT_EQ(AppPaths::tdlibDatabase(), data + "/Quorvex5/TDLib");
}

// The build tree mirrors the install: the library the build copied is where the app looks.
TEST(AppPaths, PrivateLibrariesHoldTheBundledTDLib) {
  const QString fromBinary = QDir::cleanPath(QStringLiteral(QUORVEX_APP_DIR "/") +
                                             QStringLiteral(QUORVEX_PRIVATE_LIB_RELATIVE));
  EXPECT_TRUE(QFileInfo::exists(fromBinary + "/libtdjson.so")) << fromBinary.toStdString();
  EXPECT_TRUE(AppPaths::privateLibraries().endsWith("/quorvex5"));
}

TEST(AppPaths, EnsureFolderCreatesParentsAndSetsTheMode) {
  QTemporaryDir root;
  const QString path = root.filePath("Quorvex5/TDLib");
  EXPECT_EQ(AppPaths::ensureFolder(path), std::nullopt);
  EXPECT_TRUE(QFileInfo(path).isDir());
  EXPECT_EQ(QFileInfo(path).permissions() & 0x0777, QFile::Permissions(0x0700));
  EXPECT_EQ(QFileInfo(root.filePath("Quorvex5")).permissions() & 0x0777,
            QFile::Permissions(0x0755));

  // An existing folder is brought to the asked mode too; shared is the asked-for exception.
  EXPECT_EQ(AppPaths::ensureFolder(path, AppPaths::sharedFolderPermissions), std::nullopt);
  EXPECT_EQ(QFileInfo(path).permissions() & 0x0777, QFile::Permissions(0x0755));
}

TEST(AppPaths, EnsureFolderRefusesAFileInTheWay) {
  QTemporaryDir root;
  const QString path = root.filePath("taken");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const auto error = AppPaths::ensureFolder(path);
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->contains("is not a folder"));
  EXPECT_TRUE(QFileInfo(path).isFile());
}
