// The start-up sequence of the root view against the real keyring and real TDLib (offline).
#include "AppRootFixture.h"
#include "app/AppRootView.h"
#include "core/ChatViewModel.h"
#include "jabber/JabberAccountWrites.h"
#include "jabber/JabberCredentialStore.h"
#include "platform/AppPaths.h"
#include "platform/Preferences.h"

#include <gtest/gtest.h>

using approot::RootWorld;

namespace {

// One row of the start-up table. The first group of fields is written to the stores before the
// root view starts, the second is what must be found afterwards. The optional flags have three
// states: no stored key, stored true and stored false, and a stored false is a decision that
// start-up has to respect.
struct StartupCase {
  const char *name;
  std::optional<bool> storedTelegramEnabled;
  // Empty means the key is not written at all, so the row starts without an earlier choice.
  QString storedChoice;
  bool database;
  bool jabberAccount;
  // What the start-up leaves.
  std::optional<bool> telegramEnabled; // none: the key is still not stored
  QString choice;
  bool choosingAccount;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StartupCase. It makes failures show the row's name.
void PrintTo(const StartupCase &c, std::ostream *out) {
  *out << c.name;
}

// Each row isolates one rule. In UserTurnedTelegramOff, for instance, a database exists but false
// is stored: the flag stays false, while the empty choice still becomes "telegram". With nothing
// stored and the same database, the flag becomes true.
const StartupCase startupCases[] = {
    {"FirstLaunchWithNothing", {}, "", false, false, {}, "", true},
    {"DatabaseOfAnEarlierInstall", {}, "", true, false, true, "telegram", false},
    {"UserTurnedTelegramOff", false, "", true, false, false, "telegram", false},
    {"ChoseJabberThenDatabaseAppeared", {}, "jabber", true, false, true, "jabber", false},
    {"DatabaseWinsOverJabberAccount", {}, "", true, true, true, "telegram", false},
    {"StoredJabberAccount", {}, "", false, true, {}, "jabber", false},
    {"ChoseTelegramWithoutDatabase", {}, "telegram", false, false, true, "telegram", false},
};

class StartupTable : public ::testing::TestWithParam<StartupCase> {};

} // namespace

TEST_P(StartupTable, SettlesTelegramAndTheFirstProtocol) {
  const StartupCase &c = GetParam();
  RootWorld world;
  if (c.database)
    world.makeDatabase();
  // Tests whether the optional holds a value, not the value itself, so a stored false is written
  // too.
  if (c.storedTelegramEnabled)
    world.preferences->setBool(PreferenceKeys::telegramEnabled, *c.storedTelegramEnabled);
  if (!c.storedChoice.isEmpty())
    world.preferences->setString(PreferenceKeys::initialProtocolChoice, c.storedChoice);
  if (c.jabberAccount) {
    // The port is closed: the connection attempt fails quietly.
    JabberCredentialStore store(world.keyring);
    ASSERT_EQ(jabbertest::saved(store, "alice@quorvex.test", "127.0.0.1", "1", "secret"),
              std::nullopt);
  }
  CredentialStore credentials{BundleInfo(), world.keyring};
  AppRootView root(credentials, world.parts());
  root.configureSessions();
  // The keyring answers later than the call that asks it, and the outcome depends on whether a
  // Jabber account is found, so the checks wait for the answer.
  ASSERT_TRUE(testsupport::loaded(root.jabberCredentialStore()));

  if (c.telegramEnabled) {
    ASSERT_TRUE(world.preferences->contains(PreferenceKeys::telegramEnabled));
    // The fallback is the opposite of the expected value: where true is expected it is false, so a
    // value that cannot be read fails the check instead of passing by default.
    EXPECT_EQ(world.preferences->boolValue(PreferenceKeys::telegramEnabled, !*c.telegramEnabled),
              *c.telegramEnabled);
  } else {
    EXPECT_FALSE(world.preferences->contains(PreferenceKeys::telegramEnabled));
  }
  EXPECT_EQ(root.initialProtocolChoice(), c.choice);
  EXPECT_EQ(root.choosingAccount(), c.choosingAccount);
  // Without API credentials Telegram never starts.
  EXPECT_EQ(root.session().step(), TelegramSessionStep::idle());

  // A later launch leaves what the first one settled.
  AppRootView again(credentials, world.parts());
  // Runs on the same preferences and keyring while the first root view still exists, so it starts
  // from what that one stored.
  again.configureSessions();
  ASSERT_TRUE(testsupport::loaded(again.jabberCredentialStore()));
  EXPECT_EQ(again.initialProtocolChoice(), c.choice);
  EXPECT_EQ(world.preferences->contains(PreferenceKeys::telegramEnabled),
            c.telegramEnabled.has_value());
}

// The row names become the last part of the test names, so they must be unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, StartupTable, ::testing::ValuesIn(startupCases),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

TEST(AppStartup, NothingIsSentBeforeTheStartUpAndEveryHandlerAfter) {
  RootWorld world;
  CredentialStore credentials{BundleInfo(), world.keyring};
  AppRootView root(credentials, world.parts());
  ChatViewModel &model = root.chatViewModel();
  EXPECT_FALSE(model.canSendMessages());
  EXPECT_FALSE(model.liveSendHandler);

  root.configureSessions();
  EXPECT_TRUE(model.canSendMessages());
  // A single empty handler makes the whole expression false, and the failure does not tell which
  // one, so a new handler has to be added here to be covered.
  const bool all = model.liveSendHandler && model.ircSendHandler && model.jabberSendHandler &&
                   model.livePhotoHandler && model.liveDocumentHandler &&
                   model.liveRichMediaHandler && model.liveStickerHandler &&
                   model.liveEditHandler && model.liveDeleteHandler && model.liveReactionHandler &&
                   model.liveForwardHandler && model.loadOlderHandler && model.typingHandler &&
                   model.contactSearchHandler && model.openContactHandler &&
                   model.muteChatHandler && model.archiveChatHandler && model.pinChatHandler &&
                   model.markUnreadHandler && model.draftHandler;
  EXPECT_TRUE(all);
}

// Telegram starts only when enabled and both credentials are usable. A library folder without
// TDLib makes a start visible at once: the session leaves its idle step.
TEST(AppStartup, TelegramStartsOnlyWhenEnabledWithUsableCredentials) {
  RootWorld world;
  AppRootParts parts = world.parts();
  // Both root views below get a copy of these parts, hook included. The hook refers to the world,
  // which is declared first and therefore outlives them.
  parts.prepareTelegram = [&](TelegramSession &session) {
    session.setLibraryFolder(world.dataHome.dir.filePath("no-tdlib"));
  };
  world.preferences->setBool(PreferenceKeys::telegramEnabled, true);

  // An id without its hash counts as none.
  CredentialStore halfCredentials{BundleInfo(QJsonObject{{"TelegramAPIID", 12345}}), world.keyring};
  // Telegram is enabled at this point, so only the missing hash can keep the session idle.
  AppRootView withoutHash(halfCredentials, parts);
  withoutHash.configureSessions();
  EXPECT_EQ(withoutHash.session().step(), TelegramSessionStep::idle());

  // Switched off: nothing starts; switching it on starts it once the change has been seen.
  world.preferences->setBool(PreferenceKeys::telegramEnabled, false);
  CredentialStore credentials{approot::bundleWithCredentials(), world.keyring};
  AppRootView root(credentials, parts);
  root.configureSessions();
  // Runs whatever start-up has queued, so the idle step below means that nothing was started, not
  // that a start is still pending.
  root.observers().runPending();
  EXPECT_EQ(root.session().step(), TelegramSessionStep::idle());
  root.setTelegramEnabled(true);
  // Still idle, because the switch takes effect when the observers run, not inside the setter.
  EXPECT_EQ(root.session().step(), TelegramSessionStep::idle());
  root.observers().runPending();
  EXPECT_NE(root.session().step(), TelegramSessionStep::idle());
}

TEST(AppStartup, RealTDLibReachesThePhoneNumberStepWhenEnabled) {
  RootWorld world;
  world.preferences->setBool(PreferenceKeys::telegramEnabled, true);
  CredentialStore credentials{approot::bundleWithCredentials(), world.keyring};
  AppRootParts parts = world.parts();
  AppRootView root(credentials, parts);
  root.configureSessions();
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return root.session().step() == TelegramSessionStep::phoneNumber(); }, 30000))
      << root.session().step().reason().toStdString();
  EXPECT_TRUE(QFileInfo(AppPaths::tdlibDatabase()).isDir());
}
