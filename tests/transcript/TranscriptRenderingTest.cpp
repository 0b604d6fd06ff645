#include "transcript/TranscriptRendering.h"

#include <gtest/gtest.h>

namespace {

using Mode = TranscriptRendering::Mode;
using Rasteriser = OpenGLRasteriser::Kind;

struct RenderingCase {
  const char *name;
  // Variables as NAME=value.
  QStringList variables;
  QStringList arguments;
  Mode mode;
  Rasteriser rasteriser = Rasteriser::unknown;
};

QProcessEnvironment environmentOf(const QStringList &variables) {
  QProcessEnvironment environment;
  for (const QString &variable : variables)
    environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
  return environment;
}

// Software exactly when the engine is told to leave the GPU alone, Mesa to draw in software or
// Qt Quick to use its software renderer, or when the display's OpenGL is a software rasteriser
// and the app is not told to use it all the same; the engine's variable replaces its command
// line, and the app's own arguments before --webEngineArgs are not the engine's.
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
      {"a software rasteriser", {}, app, Mode::software, Rasteriser::software},
      {"the graphics hardware", {}, app, Mode::openGL, Rasteriser::hardware},
      {"OpenGL asked for on a software rasteriser",
       {"QUORVEX5_OPENGL_ON_SOFTWARE=1"},
       app,
       Mode::openGL,
       Rasteriser::software},
      {"OpenGL asked for with 0",
       {"QUORVEX5_OPENGL_ON_SOFTWARE=0"},
       app,
       Mode::software,
       Rasteriser::software},
      {"OpenGL asked for, the engine told to leave the GPU alone",
       {"QUORVEX5_OPENGL_ON_SOFTWARE=1", "QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu"},
       app,
       Mode::software,
       Rasteriser::software},
      {"Mesa in software on the graphics hardware",
       {"LIBGL_ALWAYS_SOFTWARE=1"},
       app,
       Mode::software,
       Rasteriser::hardware},
  };
  for (const RenderingCase &each : cases) {
    EXPECT_EQ(TranscriptRendering::modeFor(environmentOf(each.variables), each.arguments,
                                           each.rasteriser),
              each.mode)
        << each.name;
  }
}

// What is put in the environment at the start: in software no OpenGL integration unless the user
// chose one, and the engine's flags.
TEST(TranscriptRendering, TheStartSetsWhatTheModeNeeds) {
  using Variables = TranscriptRendering::Variables;
  const QStringList app{QStringLiteral("quorvex5")};
  // What every start adds to keep pages off the network and their script heaps compact.
  const QByteArray offline = R"("--host-resolver-rules=MAP * ~NOTFOUND" )"
                             "--force-webrtc-ip-handling-policy=disable_non_proxied_udp"
                             " --js-flags=--optimize-for-size";
  const struct {
    const char *name;
    Mode mode;
    QStringList variables;
    Variables set;
  } cases[] = {
      {"software",
       Mode::software,
       {},
       {{"QT_XCB_GL_INTEGRATION", "none"}, {"QTWEBENGINE_CHROMIUM_FLAGS", offline}}},
      {"software, integration chosen",
       Mode::software,
       {"QT_XCB_GL_INTEGRATION=xcb_egl"},
       {{"QTWEBENGINE_CHROMIUM_FLAGS", offline}}},
      {"OpenGL", Mode::openGL, {}, {{"QTWEBENGINE_CHROMIUM_FLAGS", offline}}},
      {"OpenGL, sandbox off",
       Mode::openGL,
       {"QTWEBENGINE_DISABLE_SANDBOX=1"},
       {{"QTWEBENGINE_CHROMIUM_FLAGS", offline + QByteArray(" --no-unsandboxed-zygote")}}},
      {"software, sandbox off, flags given",
       Mode::software,
       {"QTWEBENGINE_DISABLE_SANDBOX=1", "QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu"},
       {{"QT_XCB_GL_INTEGRATION", "none"},
        {"QTWEBENGINE_CHROMIUM_FLAGS",
         "--disable-gpu " + offline + QByteArray(" --no-unsandboxed-zygote")}}},
  };
  for (const auto &each : cases) {
    EXPECT_EQ(TranscriptRendering::variablesFor(each.mode, environmentOf(each.variables), app),
              each.set)
        << each.name;
  }
}

} // namespace
