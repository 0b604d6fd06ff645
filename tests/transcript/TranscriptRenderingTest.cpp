#include "transcript/TranscriptRendering.h"

#include <gtest/gtest.h>

namespace {

struct RenderingCase {
  const char *name;
  // Variables as NAME=value.
  QStringList variables;
  QStringList arguments;
  TranscriptRendering::Mode mode;
};

using Mode = TranscriptRendering::Mode;

// Software exactly when the engine is told to leave the GPU alone, Mesa to draw in software or
// Qt Quick to use its software renderer; the engine's variable replaces its command line, and
// the app's own arguments before --webEngineArgs are not the engine's.
TEST(TranscriptRendering, DrawsInSoftwareWhereOpenGLWouldBeSoftware) {
  const QStringList app{QStringLiteral("quorvex5")};
  const QList<RenderingCase> cases = {
      {"nothing said", {}, app, Mode::openGL},
      {"flags without the GPU",
       {"QTWEBENGINE_CHROMIUM_FLAGS=--enable-logging --disable-gpu"},
       app,
       Mode::software},
      {"a longer switch",
       {"QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu-compositing"},
       app,
       Mode::openGL},
      {"empty flags", {"QTWEBENGINE_CHROMIUM_FLAGS="}, app, Mode::openGL},
      {"engine arguments",
       {},
       app + QStringList{"--webEngineArgs", "--disable-gpu"},
       Mode::software},
      {"engine arguments under the variable",
       {"QTWEBENGINE_CHROMIUM_FLAGS=--enable-logging"},
       app + QStringList{"--webEngineArgs", "--disable-gpu"},
       Mode::openGL},
      {"the app's own argument", {}, app + QStringList{"--disable-gpu"}, Mode::openGL},
      {"Mesa in software", {"LIBGL_ALWAYS_SOFTWARE=1"}, app, Mode::software},
      {"Mesa told true", {"LIBGL_ALWAYS_SOFTWARE=true"}, app, Mode::software},
      {"Mesa told no", {"LIBGL_ALWAYS_SOFTWARE=0"}, app, Mode::openGL},
      {"Qt Quick in software", {"QT_QUICK_BACKEND=software"}, app, Mode::software},
      {"Qt Quick through its hardware interface", {"QT_QUICK_BACKEND=rhi"}, app, Mode::openGL},
  };
  for (const RenderingCase &each : cases) {
    QProcessEnvironment environment;
    for (const QString &variable : each.variables)
      environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    EXPECT_EQ(TranscriptRendering::modeFor(environment, each.arguments), each.mode) << each.name;
  }
}

} // namespace
