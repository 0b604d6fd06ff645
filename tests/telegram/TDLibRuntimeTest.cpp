#include "telegram/TDLibRuntime.h"
#include "platform/AppPaths.h"
#include "support/ChildProcess.h"
#include "support/telegram/ScriptedTdjson.h"
#include "telegram/TelegramStartupPolicy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

QString libraryIn(const QString &folder) {
  return QDir(folder).filePath(QLatin1String(TDLibRuntime::libraryFileName));
}

bool isLoaded(const QString &path) {
  void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) {
    dlclose(handle);
  }
  return handle != nullptr;
}

void writeFile(const QString &path, const QByteArray &contents) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(contents);
}

// A copy, so that the loader sees a file nothing else has opened.
void copyStandIn(const QString &folder, const QTemporaryDir &scratch) {
  QDir(scratch.path()).mkdir(QStringLiteral("lib"));
  ASSERT_TRUE(QFile::copy(libraryIn(folder), libraryIn(scratch.filePath(QStringLiteral("lib")))));
}

} // namespace

TEST(TDLibRuntimeTest, OpensTheBundledTdlibAndTurnsItsLoggingDown) {
  TDLibRuntime::RuntimeError error;
  auto runtime = TDLibRuntime::open(error);
  ASSERT_TRUE(runtime) << error.description().toStdString();
  const QJsonObject level =
      QJsonDocument::fromJson(runtime->execute(R"({"@type":"getLogVerbosityLevel"})")).object();
  EXPECT_EQ(level.value(QLatin1String("verbosity_level")).toInt(-1), 1);
  // Once opened, TDLib stays loaded (it cannot be unloaded safely).
  runtime.reset();
  EXPECT_TRUE(isLoaded(libraryIn(AppPaths::privateLibraries())));
}

TEST(TDLibRuntimeTest, StandInReceivesTheVerbosityRequestRightAfterLoading) {
  ScriptedTdjson tdlib;
  TDLibRuntime::RuntimeError error;
  auto runtime = TDLibRuntime::open(ScriptedTdjson::folder(), error);
  ASSERT_TRUE(runtime);
  EXPECT_EQ(tdlib.executedTexts(), QStringList{QLatin1String(TDLibRuntime::logVerbosityRequest)});
  runtime->send(7, QStringLiteral(R"({"@type":"getMe","name":"Zoë"})"));
  EXPECT_EQ(tdlib.sentTexts(), QStringList{QStringLiteral(R"({"@type":"getMe","name":"Zoë"})")});
  EXPECT_EQ(tdlib.sentClientIDs(), QList<int>{7});
}

struct LoadFailureCase {
  const char *name;
  // Prepares the folder to load from; returns the expected sentence.
  std::function<QString(const QTemporaryDir &)> prepare;
};

void PrintTo(const LoadFailureCase &value, std::ostream *os) {
  *os << value.name;
}

class TDLibRuntimeFailureTest : public testing::TestWithParam<LoadFailureCase> {};

TEST_P(TDLibRuntimeFailureTest, FailsWithItsSentenceAndLeavesNothingOpen) {
  QTemporaryDir scratch;
  const QString expected = GetParam().prepare(scratch);
  const QString folder = scratch.path();
  TDLibRuntime::RuntimeError error;
  EXPECT_FALSE(TDLibRuntime::open(QDir(folder).filePath(QStringLiteral("lib")), error));
  EXPECT_EQ(error.description(), expected);
  EXPECT_FALSE(isLoaded(libraryIn(QDir(folder).filePath(QStringLiteral("lib")))));
}

// Each case fills <scratch>/lib, the folder the runtime is pointed at.
const LoadFailureCase loadFailureCases[] = {
    {"MissingFolder",
     [](const QTemporaryDir &) { return QStringLiteral("TDLib is not bundled in this build."); }},
    {"FolderWithoutLibrary",
     [](const QTemporaryDir &scratch) {
       QDir(scratch.path()).mkdir(QStringLiteral("lib"));
       return QStringLiteral("TDLib is not bundled in this build.");
     }},
    {"NotALibrary",
     [](const QTemporaryDir &scratch) {
       QDir(scratch.path()).mkdir(QStringLiteral("lib"));
       const QString path = libraryIn(scratch.filePath(QStringLiteral("lib")));
       writeFile(path, "this is not a library\n");
       // The loader's own words for this file.
       EXPECT_EQ(dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL), nullptr);
       return QStringLiteral("TDLib could not be loaded: ") + QString::fromLocal8Bit(dlerror());
     }},
    {"WithoutExecute",
     [](const QTemporaryDir &scratch) {
       copyStandIn(ScriptedTdjson::folderWithoutExecute(), scratch);
       return QStringLiteral("TDLib is missing the required function td_execute.");
     }},
    {"WithoutSend",
     [](const QTemporaryDir &scratch) {
       copyStandIn(ScriptedTdjson::folderWithoutSend(), scratch);
       return QStringLiteral("TDLib is missing the required function td_send.");
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, TDLibRuntimeFailureTest, testing::ValuesIn(loadFailureCases),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

TEST(TDLibRuntimeTest, EmptyFolderNameMeansNotBundled) {
  TDLibRuntime::RuntimeError error;
  EXPECT_FALSE(TDLibRuntime::open(QString(), error));
  EXPECT_EQ(error, TDLibRuntime::RuntimeError::libraryNotBundled());
}

// TDLib registers exit handlers inside the library: a process that unloaded it crashed on exit.
// The child opens and releases TDLib, then exits normally.
TEST(TDLibRuntimeTest, ProcessExitsCleanlyAfterReleasingTdlib) {
  if (qEnvironmentVariableIsSet("QUORVEX_TEST_CHILD")) {
    TDLibRuntime::RuntimeError error;
    auto runtime = TDLibRuntime::open(error);
    ASSERT_TRUE(runtime);
    runtime.reset();
    return;
  }
  EXPECT_TRUE(testsupport::exitsCleanlyInChild(
      QStringLiteral("TDLibRuntimeTest.ProcessExitsCleanlyAfterReleasingTdlib")));
}

struct DatabaseCase {
  const char *name;
  bool createFolder;
  QStringList files;
  QStringList folders;
  bool expected;
};

void PrintTo(const DatabaseCase &value, std::ostream *os) {
  *os << value.name;
}

class TelegramStartupPolicyTest : public testing::TestWithParam<DatabaseCase> {};

TEST_P(TelegramStartupPolicyTest, FindsTheDatabaseByItsEntries) {
  QTemporaryDir scratch;
  const QString folder = scratch.filePath(QStringLiteral("TDLib"));
  if (GetParam().createFolder) {
    QDir().mkpath(folder);
  }
  for (const QString &name : GetParam().files) {
    writeFile(QDir(folder).filePath(name), {});
  }
  for (const QString &name : GetParam().folders) {
    QDir(folder).mkdir(name);
  }
  EXPECT_EQ(TelegramStartupPolicy::hasDatabase(folder), GetParam().expected);
  // Probing creates nothing.
  EXPECT_EQ(QFileInfo::exists(folder), GetParam().createFolder);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TelegramStartupPolicyTest,
    testing::Values(DatabaseCase{"MissingFolder", false, {}, {}, false},
                    DatabaseCase{"EmptyFolder", true, {}, {}, false},
                    DatabaseCase{"OnlyOtherEntries", true, {"td.log"}, {"files"}, false},
                    DatabaseCase{"Binlog", true, {"td.binlog"}, {}, true},
                    DatabaseCase{"OnlySqlite", true, {"db.sqlite"}, {}, true},
                    DatabaseCase{"BinlogFolder", true, {}, {"td.binlog"}, true}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST(TelegramStartupPolicyTest, EmptyFolderNameHasNoDatabase) {
  EXPECT_FALSE(TelegramStartupPolicy::hasDatabase(QString()));
}
