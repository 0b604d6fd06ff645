/*
 * Saves and loads a chat history in temporary preferences through PreservedHistory with the
 * IRCHistoryStore codec, and checks what is left under the key, its backup and its copies of
 * unreadable values. Expected states are built with `history` and compared either as decoded
 * values or as the exact bytes the codec gives. Damage is planted by writing raw bytes under a
 * key, bypassing `save`. The order of saves matters, since each one can move the value before it
 * into the backup.
 */
#include "irc/PreservedHistory.h"
#include "irc/IRCHistoryStore.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Must stay ahead of the two names built from it: objects in one source file are initialised in
// the order they are defined.
const QString key = QStringLiteral("test.history");
const QString backup = key + QStringLiteral(".backup");
const QString unreadable = key + QStringLiteral(".unreadable");

// The id and dates are fixed, so two calls with the same arguments give equal values and equal
// bytes.
IRCConversations history(const QString &channel, const QString &text) {
  IRCConversation conversation;
  conversation.channel = channel;
  conversation.activity = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
  conversation.messages.append({QStringLiteral("A6F0C0E4-6C21-4B8E-9D57-1E0E2A1E5C11"),
                                QStringLiteral("nick"), text, conversation.activity, false,
                                MessageDeliveryState::none});
  return {{channel.toLower(), conversation}};
}

// Only for values that encode: the result is dereferenced unchecked.
QByteArray bytesOf(const IRCConversations &conversations) {
  return *IRCHistoryStore::encode(conversations, nullptr);
}

// GoogleTest builds a new fixture for each test, so every test starts with its own preferences.
class PreservedHistoryTest : public ::testing::Test {
protected:
  testsupport::TempPreferences prefs;
  PreservedHistory::LoadResult<IRCConversations> load() {
    return PreservedHistory::load(key, *prefs, IRCConversations(), IRCHistoryStore::codec());
  }
  // No value means success; otherwise the text says what failed.
  std::optional<QString> save(const IRCConversations &value) {
    return PreservedHistory::save(value, key, *prefs, IRCHistoryStore::codec());
  }
  std::optional<QByteArray> data(const QString &name) {
    return PreservedHistory::storedData(*prefs, name);
  }
};

TEST_F(PreservedHistoryTest, NothingStoredLoadsEmptyAndWritesNothing) {
  const auto loaded = load();
  ASSERT_TRUE(loaded.value);
  EXPECT_TRUE(loaded.value->isEmpty());
  EXPECT_TRUE(prefs->keys(key).isEmpty());
}

// A value of the wrong type counts as absent, not as damage: no unreadable copy is made, and the
// next save has nothing to back up.
TEST_F(PreservedHistoryTest, ATextIsNoStoredHistory) {
  prefs->setString(key, QStringLiteral("{}"));
  const auto loaded = load();
  ASSERT_TRUE(loaded.value);
  EXPECT_TRUE(loaded.value->isEmpty());
  EXPECT_FALSE(prefs->contains(unreadable));

  ASSERT_EQ(save(history("#a", "one")), std::nullopt);
  EXPECT_EQ(data(key), bytesOf(history("#a", "one")));
  EXPECT_FALSE(prefs->contains(backup));
}

TEST_F(PreservedHistoryTest, EachSaveBacksUpTheValueBefore) {
  ASSERT_EQ(save(history("#a", "one")), std::nullopt);
  EXPECT_FALSE(prefs->contains(backup));
  ASSERT_EQ(save(history("#a", "two")), std::nullopt);
  EXPECT_EQ(data(backup), bytesOf(history("#a", "one")));
  ASSERT_EQ(save(history("#a", "three")), std::nullopt);
  EXPECT_EQ(data(backup), bytesOf(history("#a", "two")));
  EXPECT_EQ(data(key), bytesOf(history("#a", "three")));

  const auto reopened = prefs.reopen();
  const auto loaded =
      PreservedHistory::load(key, *reopened, IRCConversations(), IRCHistoryStore::codec());
  EXPECT_EQ(loaded.value, history("#a", "three"));
}

TEST_F(PreservedHistoryTest, CorruptBytesWithoutBackupAreKeptAndReported) {
  // JSON cut off in the middle of an object. Without a backup the load yields an error, not an
  // empty history, so damage can be told from a first start.
  const QByteArray corrupt("{\"#a\": {\"channel\": ");
  prefs->setBytes(key, corrupt);
  const auto loaded = load();
  EXPECT_FALSE(loaded.value);
  EXPECT_FALSE(loaded.error.isEmpty());
  EXPECT_EQ(data(unreadable), corrupt);
  EXPECT_EQ(data(key), corrupt);
  EXPECT_FALSE(prefs->contains(backup));
}

TEST_F(PreservedHistoryTest, CorruptBytesFallBackToAGoodBackup) {
  ASSERT_EQ(save(history("#a", "good")), std::nullopt);
  // The second save is what moves "good" into the backup; after one save there would be none to
  // fall back to.
  ASSERT_EQ(save(history("#a", "newer")), std::nullopt);
  const QByteArray corrupt("not json");
  prefs->setBytes(key, corrupt);

  const auto loaded = load();
  EXPECT_EQ(loaded.value, history("#a", "good"));
  EXPECT_EQ(data(unreadable), corrupt);
  EXPECT_EQ(data(key), corrupt); // loading never changes K

  // Saving over the corrupt value keeps the good backup rather than the corrupt bytes.
  ASSERT_EQ(save(history("#a", "after")), std::nullopt);
  EXPECT_EQ(data(backup), bytesOf(history("#a", "good")));
  EXPECT_EQ(data(key), bytesOf(history("#a", "after")));
}

TEST_F(PreservedHistoryTest, EveryDifferentUndecodableValueIsKept) {
  prefs->setBytes(unreadable, "older damage");
  prefs->setBytes(key, "second damage");
  EXPECT_FALSE(load().value);
  EXPECT_EQ(data(unreadable), QByteArray("older damage"));
  EXPECT_EQ(data(unreadable + ".2"), QByteArray("second damage"));

  // The same bytes met again at the next load are not kept twice.
  EXPECT_FALSE(load().value);
  EXPECT_FALSE(prefs->contains(unreadable + ".3"));

  // The first copy has the plain name and later ones count from 2, so this third distinct value
  // goes to ".3".
  prefs->setBytes(key, "third damage");
  EXPECT_FALSE(load().value);
  EXPECT_EQ(data(unreadable + ".3"), QByteArray("third damage"));
  // Matches the first copy rather than the latest, which shows that a value is compared with the
  // older copies too.
  prefs->setBytes(key, "older damage");
  EXPECT_FALSE(load().value);
  EXPECT_FALSE(prefs->contains(unreadable + ".4"));
}

TEST_F(PreservedHistoryTest, AValueThatCannotBeEncodedWritesNothing) {
  ASSERT_EQ(save(history("#a", "one")), std::nullopt);
  IRCConversations broken = history("#a", "two");
  // An invalid date is what makes the encoding fail.
  broken.begin()->activity = QDateTime();
  // Created after the first save, so that only writes by the failing one are counted.
  QSignalSpy writes(prefs.preferences.get(), &Preferences::changed);
  const std::optional<QString> error = save(broken);
  ASSERT_TRUE(error);
  EXPECT_FALSE(error->isEmpty());
  EXPECT_EQ(writes.count(), 0);
  EXPECT_EQ(data(key), bytesOf(history("#a", "one")));
}

TEST_F(PreservedHistoryTest, DatesComeBackUnchangedThroughTheFile) {
  IRCConversations value = history("#a", "when");
  // One millisecond after the start of 2001 in UTC. Dates are stored as seconds from that moment,
  // hence the 0.001 looked for in the bytes below.
  value.begin()->messages[0].date = QDateTime::fromMSecsSinceEpoch(978'307'200'001, Qt::UTC);
  // 5000.25 seconds before 1970, so both the sign and the fraction have to survive.
  value.begin()->activity = QDateTime::fromMSecsSinceEpoch(-5'000'250, Qt::UTC); // before 2001
  ASSERT_EQ(save(value), std::nullopt);
  const auto reopened = prefs.reopen();
  const auto loaded =
      PreservedHistory::load(key, *reopened, IRCConversations(), IRCHistoryStore::codec());
  EXPECT_EQ(loaded.value, value);
  EXPECT_TRUE(data(key)->contains("\"date\":0.001"));
}

} // namespace
