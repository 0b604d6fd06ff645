// The real quorvex5 under a window manager while its first transcript appears: the web view
// needs the window to compose OpenGL content, and the window must stay the one the user sees,
// with what is open over it still bound to it. Run in the test environment's software drawing
// and again drawing with OpenGL (see CMakeLists.txt), where the window is switched over.
#include "AppDesktop.h"
#include "platform/Preferences.h"
#include "support/MappedLibraries.h"
#include "support/XcbPlatform.h"
#include "transcript/TranscriptRendering.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace appdesktop;

namespace {

// Long enough for the first web view to join the window and draw once it is loaded.
constexpr int settleMs = 3000;

bool webEngineMapped(const QProcess &app) {
  return testsupport::mappedWebEngineAndOpenGL(app.processId())
      .contains(QLatin1String(testsupport::webEngineLibrary));
}

} // namespace

// A stored IRC account whose channel is the first chat, and no service chosen yet: the welcome
// is over the window when the channel's transcript is first shown behind it.
TEST(WindowAcrossFirstTranscript, TheWindowStaysAndTheWelcomeStaysModalAboveIt) {
  QUORVEX_REQUIRE_DISPLAY();
  IrcUser irc;
  ASSERT_EQ(irc.start("sheeter", "#sheets"), std::nullopt);
  {
    Preferences preferences(irc.user.preferencesFile());
    preferences.remove(PreferenceKeys::initialProtocolChoice);
    preferences.sync();
  }
  irc.peer.send("PRIVMSG #sheets :behind the welcome");

  AppUnderTest app;
  irc.user.launch(app, {}, testsupport::xcbPlatform);
  ASSERT_TRUE(app.waitForStarted(10000));
  const std::optional<QString> window = mainWindowOf(app, 20000);
  ASSERT_TRUE(window);
  QString welcome;
  ASSERT_TRUE(testsupport::waitUntil(
      [&] {
        for (const QString &shown : visibleWindowsOf(app, QStringLiteral("^Quorvex 5$")))
          if (shown != *window)
            welcome = shown;
        return !welcome.isEmpty();
      },
      20000))
      << "the welcome did not show";
  ASSERT_TRUE(testsupport::waitUntil([&] { return webEngineMapped(app); }, 30000))
      << "the first transcript was not made";
  // The app draws as this process was told to (the same environment, the same display): with
  // OpenGL, its drivers come as the web view joins the window, which is then switched over.
  const bool openGL = TranscriptRendering::mode() == TranscriptRendering::Mode::openGL;
  const auto drivers = [&app] {
    return testsupport::openGLDrivers(testsupport::mappedWebEngineAndOpenGL(app.processId()));
  };
  if (openGL) {
    EXPECT_TRUE(testsupport::waitUntil([&] { return !drivers().isEmpty(); }, 30000));
  }
  QTest::qWait(settleMs);
  if (!openGL) {
    EXPECT_EQ(drivers(), QStringList());
  }

  // The same window, still shown, with the welcome bound to it and above it.
  EXPECT_TRUE(visibleWindowsOf(app, QStringLiteral("^Quorvex 5$")).contains(*window))
      << "the main window was replaced";
  EXPECT_EQ(transientFor(welcome), window);
  const QStringList stack = stackingOrder();
  ASSERT_TRUE(stack.contains(*window) && stack.contains(welcome)) << stack.join(' ').toStdString();
  EXPECT_GT(stack.indexOf(welcome), stack.indexOf(*window));

  xdotool({"windowfocus", "--sync", welcome});
  xdotool({"key", "--clearmodifiers", "ctrl+q"});
  ASSERT_TRUE(app.waitForFinished(15000)) << "the app did not quit";
  EXPECT_EQ(app.exitCode(), 0);
}
