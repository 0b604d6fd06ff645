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
  EXPECT_TRUE(AppPaths::privateLibraries().endsWith("/lib/quorvex5"));
}

TEST(AppPaths, EnsureFolderCreatesParentsAndSetsTheMode) {
  QTemporaryDir root;
  const QString path = root.filePath("Quorvex5/TDLib");
  EXPECT_EQ(AppPaths::ensureFolder(path, AppPaths::privateFolderPermissions), std::nullopt);
  EXPECT_TRUE(QFileInfo(path).isDir());
  EXPECT_EQ(QFileInfo(path).permissions() & 0x0777, QFile::Permissions(0x0700));

  // An existing folder is brought to the asked mode too.
  EXPECT_EQ(AppPaths::ensureFolder(path), std::nullopt);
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
