// The end of a desktop session (SIGTERM) and a Ctrl+C in the terminal (SIGINT) quit the real app
// as its Quit command does.
#include "AppDesktop.h"
#include "AppProcess.h"

#include <QFileInfo>
#include <csignal>
#include <gtest/gtest.h>

namespace {

using appprocess::UserSession;

struct QuitSignal {
  const char *name;
  int number;
};

class AppQuitSignals : public ::testing::TestWithParam<QuitSignal> {};

} // namespace

// The ordinary quit takes the single-instance socket down as it ends; a process ended by the
// signal itself would leave it behind.
TEST_P(AppQuitSignals, QuitThroughTheNormalPath) {
  // The keyring every instance of the app reads is the desktop's: one test's app at a time.
  const appdesktop::DesktopTurn turn;
  ASSERT_TRUE(turn.held());
  UserSession user;
  QProcess app;
  user.launch(app, {});
  ASSERT_TRUE(app.waitForStarted(10000));
  ASSERT_TRUE(user.waitForListening());
  ASSERT_EQ(::kill(pid_t(app.processId()), GetParam().number), 0);
  ASSERT_TRUE(app.waitForFinished(15000)) << "the app did not quit";
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app.exitCode(), 0);
  EXPECT_FALSE(QFileInfo::exists(user.socket()));
}

INSTANTIATE_TEST_SUITE_P(, AppQuitSignals,
                         ::testing::Values(QuitSignal{"SIGTERM", SIGTERM},
                                           QuitSignal{"SIGINT", SIGINT}),
                         [](const auto &test) { return std::string(test.param.name); });
