#include "platform/AppPaths.h"
#include "support/EnvironmentChanges.h"
#include "support/MappedLibraries.h"
#include "support/transcript/MinimalTranscriptPage.h"
#include "transcript/TranscriptRendering.h"
#include "transcript/TranscriptViewFactory.h"
#include "transcript/TranscriptViewModule.h"

#include <QFile>
#include <QOpenGLContext>
#include <QTemporaryDir>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

// The drawing is decided as the app's main does it, before the application exists.
void quorvexTestBeforeApplication() {
  TranscriptRendering::decideAtStart(0, nullptr);
}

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

} // namespace

// One process, as the app is: nothing of the web engine or OpenGL until the first transcript,
// then the module's view shows its page, and the engine found its scheme and shared context in
// time (it says so otherwise). A context that only views drawing in software share is never
// made: no OpenGL driver draws for them.
TEST(TranscriptModuleTest, WebEngineAndOpenGLComeWithTheFirstTranscript) {
  ASSERT_THAT(testsupport::mappedWebEngineAndOpenGL(), ::testing::IsEmpty());

  const WarningRecorder recorder;
  testsupport::EnvironmentChanges environmentChanges;
  TranscriptViewModule &module = TranscriptViewModule::shared();
  TranscriptViewFactory *factory = module.factory();
  ASSERT_NE(factory, nullptr) << module.error().toStdString();
  std::unique_ptr<TranscriptView> view(factory->createView(
      [](const TranscriptPageRequest &request) { return minimalTranscriptPage(request); },
      twoMessages(), {}, nullptr));
  view->resize(480, 360);
  view->show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->isSettled(); }, 60000));
  EXPECT_EQ(TranscriptViewModule::shared().factory(), factory);
  // Other threads run by then (the engine's too): what the engine and Qt read from the
  // environment was put there before any of them, and nothing of ours changes it now. The
  // engine sets one variable of its own as it starts.
  EXPECT_THAT(environmentChanges.stop(), ::testing::Each(QStringLiteral("force_s3tc_enable")));

  const QStringList mapped = testsupport::mappedWebEngineAndOpenGL();
  EXPECT_THAT(mapped, ::testing::Contains(QLatin1String(testsupport::webEngineLibrary)));
  ASSERT_NE(QOpenGLContext::globalShareContext(), nullptr);
  EXPECT_EQ(QOpenGLContext::globalShareContext()->isValid(),
            TranscriptRendering::mode() == TranscriptRendering::Mode::openGL);
  // Drawing in software, the process never loads an OpenGL driver, not even for the engine's
  // question whether its threads may use OpenGL.
  if (TranscriptRendering::mode() == TranscriptRendering::Mode::software) {
    EXPECT_THAT(testsupport::openGLDrivers(mapped), ::testing::IsEmpty());
  }
  for (const QString &warning : WarningRecorder::warnings()) {
    EXPECT_FALSE(warning.contains(QLatin1String("Too late to register scheme")) ||
                 warning.contains(QLatin1String("initialized from a plugin")) ||
                 warning.contains(QLatin1String("WebEngineContext used before")))
        << warning.toStdString();
  }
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
    [](const ::testing::TestParamInfo<BrokenModuleCase> &instance) {
      return std::string(instance.param.name);
    });
