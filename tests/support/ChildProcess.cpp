/*
 * Runs a single test of this executable in a child process and turns the way the child ends into a
 * gtest result. runsOnTheDisplay() names the current test, starts it again through
 * exitsCleanlyInChild() and records a failure in the parent. A process already on xcb gets true
 * and does the work itself, which ends the recursion.
 */
#include "support/ChildProcess.h"
#include "support/XcbPlatform.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>

namespace testsupport {

testing::AssertionResult
exitsCleanlyInChild(const QString &filter,
                    const std::vector<std::pair<const char *, QString>> &environment) {
  QProcess child;
  QProcessEnvironment childEnvironment = QProcessEnvironment::systemEnvironment();
  childEnvironment.insert(QStringLiteral("QUORVEX_TEST_CHILD"), QStringLiteral("1"));
  for (const auto &[name, value] : environment)
    childEnvironment.insert(QString::fromLatin1(name), value);
  child.setProcessEnvironment(childEnvironment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=") + filter});
  // False too when the child could not be started. After two minutes it is killed, and the second
  // wait collects it before child is destroyed.
  if (!child.waitForFinished(120000)) {
    child.kill();
    child.waitForFinished();
    return testing::AssertionFailure() << "the child did not finish";
  }
  if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << (child.exitStatus() == QProcess::CrashExit ? "the child crashed" : "the child failed")
         << " (exit code " << child.exitCode() << "):\n"
         << child.readAll().toStdString();
}

bool runsOnTheDisplay() {
  if (!qEnvironmentVariableIsSet("DISPLAY") || QGuiApplication::platformName() == "xcb")
    return true;
  // Needs a running test: the filter is built from its names, so case Takes of suite Focus becomes
  // "Focus.Takes".
  const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
  EXPECT_TRUE(exitsCleanlyInChild(QString::fromLatin1(test->test_suite_name()) + '.' +
                                      QString::fromLatin1(test->name()),
                                  {{"QT_QPA_PLATFORM", QString::fromLatin1(xcbPlatform)}}));
  return false;
}

} // namespace testsupport
