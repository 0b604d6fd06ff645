#include "platform/AppPaths.h"
#include "support/MappedLibraries.h"
#include "support/transcript/MinimalTranscriptPage.h"
#include "transcript/TranscriptRendering.h"
#include "transcript/TranscriptViewFactory.h"
#include "transcript/TranscriptViewModule.h"

#include <QFile>
#include <QOpenGLContext>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// The warnings Qt gives while a block runs.
struct WarningRecorder {
  WarningRecorder() {
    warnings().clear();
    previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
          if (type != QtDebugMsg && type != QtInfoMsg)
            warnings() << text;
        });
  }
  ~WarningRecorder() { qInstallMessageHandler(previous); }
  static QStringList &warnings() {
    static QStringList list;
    return list;
  }
  QtMessageHandler previous;
};

TranscriptViewInput twoMessages() {
  TranscriptViewInput input;
  input.page.chat.id = QStringLiteral("irc:1:#a");
  input.page.chat.title = QStringLiteral("#a");
  input.page.chat.messages = minimalTranscriptMessages(2);
  input.page.style = QStringLiteral("nightShiftMoonstone");
  return input;
}

bool webEngineMapped() {
  return testsupport::mappedWebEngineAndOpenGL().contains(
      QLatin1String(testsupport::webEngineLibrary));
}

// Shows a view of the module's factory until its page is loaded, and what Qt warned of meanwhile
// about how the engine was started.
void expectViewSettles(TranscriptViewFactory &factory, const QStringList &warnings) {
  std::unique_ptr<TranscriptView> view(factory.createView(
      [](const TranscriptPageRequest &request) { return minimalTranscriptPage(request); },
      twoMessages(), {}, nullptr));
  view->resize(480, 360);
  view->show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->isSettled(); }, 60000));
  for (const QString &warning : warnings) {
    EXPECT_FALSE(warning.contains(QLatin1String("Too late to register scheme")) ||
                 warning.contains(QLatin1String("initialized from a plugin")) ||
                 warning.contains(QLatin1String("WebEngineContext used before")))
        << warning.toStdString();
  }
}

} // namespace

// One process, as the app is: nothing of the web engine or OpenGL until the first transcript,
// then the module's view shows its page, and the engine found its scheme and shared context in
// time (it says so otherwise). A context that only views drawing in software share is never
// made: no OpenGL driver draws for them.
TEST(TranscriptModuleTest, WebEngineAndOpenGLComeWithTheFirstTranscript) {
  ASSERT_THAT(testsupport::mappedWebEngineAndOpenGL(), ::testing::IsEmpty());

  const WarningRecorder recorder;
  TranscriptViewModule &module = TranscriptViewModule::shared();
  TranscriptViewFactory *factory = module.factory();
  ASSERT_NE(factory, nullptr) << module.error().toStdString();
  expectViewSettles(*factory, WarningRecorder::warnings());
  EXPECT_EQ(TranscriptViewModule::shared().factory(), factory);

  EXPECT_TRUE(webEngineMapped());
  ASSERT_NE(QOpenGLContext::globalShareContext(), nullptr);
  EXPECT_EQ(QOpenGLContext::globalShareContext()->isValid(),
            TranscriptRendering::mode() == TranscriptRendering::Mode::openGL);
}

// Preloading maps the module and the engine beside the event loop and asks nothing of them; the
// first view then takes them as they are, started as well as without the preload.
TEST(TranscriptModuleTest, PreloadLoadsTheEngineWithoutMakingAnything) {
  if (webEngineMapped())
    GTEST_SKIP() << "an earlier test of this process loaded the engine: run this one alone";

  const WarningRecorder recorder;
  TranscriptViewModule module({AppPaths::privateLibraries()});
  module.preload();
  EXPECT_FALSE(module.looked());
  ASSERT_TRUE(QTest::qWaitFor(webEngineMapped, 30000));
  EXPECT_FALSE(module.looked());
  TranscriptViewFactory *factory = module.factory();
  ASSERT_NE(factory, nullptr) << module.error().toStdString();
  expectViewSettles(*factory, WarningRecorder::warnings());
}

// A module that is missing or not ours is told, and nothing is loaded for it.
struct BrokenModuleCase {
  const char *name;
  // The module file's content; none: no file.
  const char *content;
  const char *error;
};

class TranscriptModuleErrorTest : public ::testing::TestWithParam<BrokenModuleCase> {};

TEST_P(TranscriptModuleErrorTest, IsToldAndLoadsNothing) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  if (GetParam().content) {
    QFile file(folder.filePath(QLatin1String(TranscriptViewModule::fileName)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GetParam().content);
  }
  const QStringList before = testsupport::mappedWebEngineAndOpenGL();

  TranscriptViewModule module({folder.path()});
  module.preload();
  QThreadPool::globalInstance()->waitForDone();
  EXPECT_EQ(testsupport::mappedWebEngineAndOpenGL(), before);
  EXPECT_EQ(module.factory(), nullptr);
  EXPECT_THAT(module.error().toStdString(), ::testing::HasSubstr(GetParam().error));
  EXPECT_THAT(module.error().toStdString(), ::testing::HasSubstr(TranscriptViewModule::fileName));
  EXPECT_EQ(module.factory(), nullptr);
  EXPECT_EQ(testsupport::mappedWebEngineAndOpenGL(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Modules, TranscriptModuleErrorTest,
    ::testing::Values(BrokenModuleCase{"missing", nullptr, "is not installed in"},
                      BrokenModuleCase{"notALibrary", "#!/bin/sh\nexit 0\n",
                                       "it is not a message view module"},
                      BrokenModuleCase{"empty", "", "it is not a message view module"}),
    [](const ::testing::TestParamInfo<BrokenModuleCase> &info) {
      return std::string(info.param.name);
    });
