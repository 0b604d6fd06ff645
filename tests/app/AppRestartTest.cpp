// What the start-up settles once stays settled across a real restart of the app.
#include "AppDesktop.h"
#include "AppProcess.h"
#include "platform/Preferences.h"

#include <gtest/gtest.h>

namespace {

using appprocess::UserSession;

// The stored start-up preferences as another process sees them on disk.
struct StoredChoice {
  std::optional<bool> telegramEnabled;
  QString initialProtocolChoice;
};

StoredChoice storedChoice(const UserSession &user) {
  Preferences stored(user.preferencesFile());
  StoredChoice choice;
  if (stored.contains(PreferenceKeys::telegramEnabled))
    choice.telegramEnabled = stored.boolValue(PreferenceKeys::telegramEnabled, false);
  choice.initialProtocolChoice = stored.stringValue(PreferenceKeys::initialProtocolChoice);
  return choice;
}

void stopApp(QProcess &app) {
  app.kill();
  app.waitForFinished(10000);
}

} // namespace

TEST(AppRestart, TelegramIsTurnedOnOnceAndTheUsersChoiceStays) {
  // The keyring every instance of the app reads is the desktop's: one test's app at a time.
  const appdesktop::DesktopTurn turn;
  ASSERT_TRUE(turn.held());
  UserSession user;
  // A database left by an earlier installation, no preferences yet.
  ASSERT_TRUE(QDir().mkpath(user.data + "/Quorvex5/TDLib"));
  QFile(user.data + "/Quorvex5/TDLib/td.binlog").open(QIODevice::WriteOnly);

  QProcess first;
  user.launch(first, {});
  ASSERT_TRUE(first.waitForStarted(10000));
  ASSERT_TRUE(testsupport::waitUntil(
      [&] {
        const StoredChoice choice = storedChoice(user);
        return choice.telegramEnabled == true && choice.initialProtocolChoice == "telegram";
      },
      20000));
  stopApp(first);

  // The user turns Telegram off; the next start leaves that, and settles the choice again.
  {
    Preferences stored(user.preferencesFile());
    stored.setBool(PreferenceKeys::telegramEnabled, false);
    stored.remove(PreferenceKeys::initialProtocolChoice);
    stored.sync();
  }
  QProcess second;
  user.launch(second, {});
  ASSERT_TRUE(second.waitForStarted(10000));
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return storedChoice(user).initialProtocolChoice == "telegram"; }, 20000));
  EXPECT_EQ(storedChoice(user).telegramEnabled, false);
  stopApp(second);
}
