// Starts the real quorvex5 on the test display and drives it as a user would.
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QString xdotool(const QStringList &arguments) {
  QProcess process;
  process.start(QStringLiteral("xdotool"), arguments);
  process.waitForFinished(10000);
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

TEST(Smoke, MainWindowAppearsAndQuitsCleanly) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    if (qEnvironmentVariableIsSet("QUORVEX_TEST_SANDBOX"))
      FAIL() << "the test environment has no X display";
    GTEST_SKIP() << "needs the X display that scripts/test provides";
  }

  QProcess app;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  app.setProcessEnvironment(environment);
  app.setProcessChannelMode(QProcess::ForwardedChannels);
  app.start(QStringLiteral(QUORVEX_APP_BINARY), {});
  ASSERT_TRUE(app.waitForStarted(10000));

  QString window;
  for (int attempt = 0; attempt < 200 && window.isEmpty(); ++attempt) {
    window = xdotool({"search", "--onlyvisible", "--name", "^Quorvex 5$"}).section('\n', 0, 0);
    if (window.isEmpty())
      QTest::qWait(100);
  }
  ASSERT_FALSE(window.isEmpty()) << "no visible top-level window titled \"Quorvex 5\"";
  EXPECT_EQ(xdotool({"getwindowpid", window}), QString::number(app.processId()));

  const QString geometry = xdotool({"getwindowgeometry", window});
  EXPECT_TRUE(geometry.contains(QRegularExpression("Geometry: 1280x8[0-9][0-9]")))
      << geometry.toStdString();

  // Quit through the menu's shortcut, as a user would.
  xdotool({"windowfocus", "--sync", window});
  xdotool({"key", "--clearmodifiers", "ctrl+q"});
  ASSERT_TRUE(app.waitForFinished(15000)) << "the app did not quit";
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app.exitCode(), 0);
}
