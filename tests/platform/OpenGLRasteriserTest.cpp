#include "platform/OpenGLRasteriser.h"

#include <gtest/gtest.h>

namespace {

// Asks the test display, again when it turned the connection away: Xvfb closes a new client now
// and then when another's connection closed at the same moment (see support/XcbPlatform.h), and a
// display that cannot be reached says nothing.
OpenGLRasteriser::Kind ofTestDisplay(const QByteArray &display) {
  constexpr int attempts = 10;
  OpenGLRasteriser::Kind kind = OpenGLRasteriser::Kind::unknown;
  for (int i = 0; i < attempts && kind == OpenGLRasteriser::Kind::unknown; ++i)
    kind = OpenGLRasteriser::ofXDisplay(display);
  return kind;
}

// The test environment's Xvfb offers no direct rendering: its clients' OpenGL is Mesa's
// software rasteriser. A display that cannot be reached says nothing.
TEST(OpenGLRasteriser, XvfbLeavesOpenGLToSoftwareAndNoDisplayTellsNothing) {
  if (qEnvironmentVariableIsEmpty("DISPLAY"))
    GTEST_SKIP() << "no X display";
  EXPECT_EQ(ofTestDisplay({}), OpenGLRasteriser::Kind::software);
  EXPECT_EQ(ofTestDisplay(qgetenv("DISPLAY")), OpenGLRasteriser::Kind::software);
  EXPECT_EQ(OpenGLRasteriser::ofXDisplay(":65000"), OpenGLRasteriser::Kind::unknown);
}

} // namespace
