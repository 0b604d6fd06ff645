#include "platform/ActivationToken.h"
#include "support/EnvironmentChanges.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

// Only Qt's Wayland plugins take a token, and they read it from the environment.
TEST(ActivationToken, OnlyWaylandPlatformsReadTheTokenFromTheEnvironment) {
  const struct {
    const char *platform;
    bool reads;
  } cases[] = {{"wayland", true},
               {"wayland-egl", true},
               {"wayland-xcomposite-glx", true},
               {"xcb", false},
               {"offscreen", false},
               {"waylandish", false},
               {"eglfs", false},
               {"", false}};
  for (const auto &c : cases)
    EXPECT_EQ(ActivationToken::platformReadsTokenFromEnvironment(QString::fromLatin1(c.platform)),
              c.reads)
        << c.platform;
}

// Where the platform ignores the token, activating with one leaves the environment alone (other
// threads may read it meanwhile) and still activates.
TEST(ActivationToken, APlatformWithoutTokensActivatesWithoutTouchingTheEnvironment) {
  ASSERT_FALSE(ActivationToken::platformReadsTokenFromEnvironment(QGuiApplication::platformName()));
  testsupport::EnvironmentChanges environmentChanges;
  int activations = 0;
  ActivationToken::activateWith(QStringLiteral("token-1"), [&] { ++activations; });
  EXPECT_EQ(activations, 1);
  EXPECT_EQ(environmentChanges.stop(), QStringList());
}
