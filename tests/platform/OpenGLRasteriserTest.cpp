#include "platform/OpenGLRasteriser.h"

#include <gtest/gtest.h>

namespace {

// The test environment's Xvfb offers no direct rendering: its clients' OpenGL is Mesa's
// software rasteriser. A display that cannot be reached says nothing.
TEST(OpenGLRasteriser, XvfbLeavesOpenGLToSoftwareAndNoDisplayTellsNothing) {
  if (qEnvironmentVariableIsEmpty("DISPLAY"))
    GTEST_SKIP() << "no X display";
  EXPECT_EQ(OpenGLRasteriser::ofXDisplay({}), OpenGLRasteriser::Kind::software);
  EXPECT_EQ(OpenGLRasteriser::ofXDisplay(qgetenv("DISPLAY")), OpenGLRasteriser::Kind::software);
  EXPECT_EQ(OpenGLRasteriser::ofXDisplay(":65000"), OpenGLRasteriser::Kind::unknown);
}

} // namespace
