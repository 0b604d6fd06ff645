/*
 * Drives the history store the way an account's session would: conversations, deleted channels and
 * redirects are saved, loaded again and compared, and some tests damage or replace the stored
 * value first. The fixture keeps everything in a temporary folder. store() makes a new store over
 * the current preferences, and relaunch() copies their files and makes the copy current, so a test
 * that saves, relaunches and loads has gone through the disk. Where the exact bytes, the backup or
 * the set-aside value matter, tests read them by key through PreservedHistory::storedData.
 */
#include "irc/IRCHistoryStore.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

const QString accountKey = QStringLiteral("aXJjLmV4YW1wbGU6NjY5NzpuaWNr");

// Messages made here share one id, sender and date, so tests tell them apart by text, delivery and
// position. The date ends in half a second, so a store that cut dates to whole seconds would fail
// the comparisons.
IRCStoredMessage message(const QString &text, MessageDeliveryState delivery, bool outgoing) {
  return {QStringLiteral("0F6E3C6A-0C38-4C55-A1B4-9C1C7F2C4E21"),
          QStringLiteral("nick"),
          text,
          QDateTime::fromMSecsSinceEpoch(1'700'000'000'500, Qt::UTC),
          outgoing,
          delivery};
}

// The map key is the folded name, "#tea", while the conversation keeps the spelling "#Tea". The
// second conversation gets no messages or draft, so one without content is covered as well.
IRCConversations sample() {
  IRCConversation channel;
  channel.channel = QStringLiteral("#Tea");
  channel.messages = {message(QStringLiteral("hello"), MessageDeliveryState::none, false),
                      message(QStringLiteral("mine"), MessageDeliveryState::sent, true)};
  channel.draft = QStringLiteral("half a thought");
  channel.unread = 3;
  channel.muted = true;
  channel.pinned = true;
  channel.activity = QDateTime::fromMSecsSinceEpoch(1'700'000'001'250, Qt::UTC);
  IRCConversation server;
  server.channel = QStringLiteral("$server");
  server.archived = true;
  server.markedUnread = true;
  server.activity = channel.activity;
  return {{QStringLiteral("#tea"), channel}, {QStringLiteral("$server"), server}};
}

// The preferences as a new launch sees them: the same files parsed afresh (copies under a new
// name, so no cache of this process answers).
class IRCHistoryStoreTest : public ::testing::Test {
protected:
  // Owns the temporary folder that also holds the copies made by relaunch(). It is declared before
  // relaunched, so it is destroyed after it and the folder outlives the preferences that use it.
  testsupport::TempPreferences prefs;
  // Null until the first relaunch(); until then current() answers with prefs.
  std::unique_ptr<Preferences> relaunched;
  int launches = 0;

  Preferences &current() { return relaunched ? *relaunched : *prefs; }
  // A store per call picks up whatever current() is at that moment, so the first call after
  // relaunch() already works on the copied files.
  IRCHistoryStore store(const QString &key = accountKey) { return {current(), key}; }

  // Pending writes must reach the disk before the copy, or the new launch could miss the latest
  // save. A second call copies from the first copy, not from prefs, so changes add up over
  // launches. It also destroys the earlier copy's Preferences, so a reference to that one must not
  // be kept across the call.
  Preferences &relaunch() {
    current().sync();
    current().waitForWrites();
    // The counter gives each launch its own names, launch1.conf then launch2.conf, because
    // QFile::copy refuses to overwrite an existing file.
    const QString path = prefs.dir.filePath(QStringLiteral("launch%1.conf").arg(++launches));
    if (QFile::exists(current().fileName())) {
      EXPECT_TRUE(QFile::copy(current().fileName(), path));
    }
    const QDir from(current().dataFolder());
    const QString to = prefs.dir.filePath(QStringLiteral("launch%1.data").arg(launches));
    EXPECT_TRUE(QDir().mkpath(to));
    // Hidden files are asked for explicitly, since entryList leaves them out otherwise and a value
    // stored under a dotted name would be lost in the copy.
    for (const QString &name : from.entryList(QDir::Files | QDir::Hidden))
      EXPECT_TRUE(QFile::copy(from.filePath(name), to + QLatin1Char('/') + name));
    relaunched = std::make_unique<Preferences>(path);
    return *relaunched;
  }
};

TEST_F(IRCHistoryStoreTest, ConversationsSurviveARelaunch) {
  ASSERT_EQ(store().save(sample()), std::nullopt);
  relaunch();
  const IRCHistoryStore::LoadResult loaded = store().load();
  EXPECT_EQ(loaded.error, std::nullopt);
  EXPECT_EQ(loaded.conversations, sample());
}

TEST_F(IRCHistoryStoreTest, DatesComeBackUnchangedThroughTheFile) {
  IRCConversations value = sample();
  IRCConversation &tea = value[QStringLiteral("#tea")];
  // Dates are stored as seconds since the start of 2001 UTC, which is 978'307'200 seconds after
  // 1970. This one lies a single millisecond later and is therefore written as 0.001.
  tea.messages[0].date = QDateTime::fromMSecsSinceEpoch(978'307'200'001, Qt::UTC);
  // Also before 1970: the stored number is -5'000.25 - 978'307'200 = -978'312'200.25, so both the
  // sign and the fraction have to survive.
  tea.activity = QDateTime::fromMSecsSinceEpoch(-5'000'250, Qt::UTC); // before 2001
  ASSERT_EQ(store().save(value), std::nullopt);
  relaunch();
  EXPECT_EQ(store().load().conversations, value);
  EXPECT_TRUE(
      PreservedHistory::storedData(current(), store().historyKey())->contains("\"date\":0.001"));
}

TEST_F(IRCHistoryStoreTest, WritesTheDocumentedJson) {
  const QJsonObject map =
      QJsonDocument::fromJson(*IRCHistoryStore::encode(sample(), nullptr)).object();
  // QJsonObject lists its keys sorted, so these comparisons fix which members exist, not their
  // order in the bytes. A member added to the format fails here until the list is extended.
  EXPECT_EQ(map.keys(), (QStringList{"#tea", "$server"}));
  const QJsonObject tea = map.value("#tea").toObject();
  EXPECT_EQ(tea.keys(), (QStringList{"activity", "archived", "channel", "draft", "markedUnread",
                                     "messages", "muted", "pinned", "unread"}));
  EXPECT_EQ(tea.value("channel"), QJsonValue("#Tea"));
  EXPECT_EQ(tea.value("unread"), QJsonValue(3));
  // 1'700'000'001.25 - 978'307'200 = 721'692'801.25 seconds after the start of 2001.
  EXPECT_DOUBLE_EQ(tea.value("activity").toDouble(), 1'700'000'001.25 - 978'307'200);
  const QJsonObject first = tea.value("messages").toArray().first().toObject();
  EXPECT_EQ(first.keys(), (QStringList{"date", "delivery", "id", "nickname", "outgoing", "text"}));
  EXPECT_EQ(first.value("delivery"), QJsonValue("none"));
  EXPECT_EQ(first.value("outgoing"), QJsonValue(false));
}

TEST_F(IRCHistoryStoreTest, KeysUseTheAccountKeyUnescaped) {
  // The slash, plus and equals signs are characters that a file name or settings format might
  // escape; the key must come back with them as they are.
  const QString key = QStringLiteral("a/b+c==");
  EXPECT_EQ(IRCHistoryStore::historyKey(key), QStringLiteral("irc.conversations.v1.a/b+c=="));
  ASSERT_EQ(store(key).save(sample()), std::nullopt);
  store(key).saveLeft({QStringLiteral("#x")});
  store(key).saveRedirects({{QStringLiteral("#y"), {QStringLiteral("#z")}}});
  relaunch();
  // The list is exact, so it also shows that a first save, with nothing stored before it, leaves
  // no ".backup" key.
  EXPECT_EQ(current().keys(QStringLiteral("irc.")),
            (QStringList{"irc.conversations.v1.a/b+c==", "irc.conversations.v1.a/b+c==.left",
                         "irc.conversations.v1.a/b+c==.redirects"}));
  EXPECT_EQ(store(key).load().conversations, sample());
}

TEST_F(IRCHistoryStoreTest, OneDamagedMessageFailsTheWholeMapAndTheBackupIsUsed) {
  // The first save lacks "$server", so the backup differs from the value that gets damaged.
  // Loading exactly this map proves that the backup was used and that nothing was salvaged from
  // the damaged value.
  IRCConversations older = sample();
  older.remove(QStringLiteral("$server"));
  ASSERT_EQ(store().save(older), std::nullopt);
  ASSERT_EQ(store().save(sample()), std::nullopt);
  current().waitForWrites();
  // Damage one message of the stored value on disk, as a new launch finds it.
  QFile file(current().dataFolder() + '/' +
             *PreferenceDataFiles::fileNameForKey(store().historyKey()));
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  QByteArray damaged = file.readAll();
  // Renames a member in the last stored message. Both names are 10 bytes long with their quotes,
  // so the file keeps its length and writing from the start leaves no old bytes at the end.
  const qsizetype at = damaged.lastIndexOf("\"delivery\"");
  ASSERT_GT(at, 0);
  damaged.replace(at, 10, "\"deliverx\"");
  file.seek(0);
  file.write(damaged);
  file.close();
  relaunch();
  // Makes sure the damage reached the new launch, and was not overwritten by the sync in
  // relaunch(), before the load is judged.
  ASSERT_EQ(PreservedHistory::storedData(current(), store().historyKey()), damaged);

  const IRCHistoryStore::LoadResult loaded = store().load();
  EXPECT_EQ(loaded.error, std::nullopt);
  EXPECT_EQ(loaded.conversations, older);
  EXPECT_EQ(PreservedHistory::storedData(current(), store().historyKey() + ".unreadable"), damaged);
}

// The value is valid JSON, but a conversation must be an object. With no backup to turn to, the
// load returns an error and an empty map and leaves the stored bytes under their key.
TEST_F(IRCHistoryStoreTest, UndecodableWithoutBackupReportsAndLosesNothing) {
  current().setBytes(store().historyKey(), "{\"#a\": 1}");
  const IRCHistoryStore::LoadResult loaded = store().load();
  ASSERT_TRUE(loaded.error);
  EXPECT_TRUE(loaded.conversations.isEmpty());
  EXPECT_EQ(PreservedHistory::storedData(current(), store().historyKey()),
            QByteArray("{\"#a\": 1}"));
}

TEST_F(IRCHistoryStoreTest, EveryMemberIsRequiredWithItsType) {
  const QByteArray good = *IRCHistoryStore::encode(sample(), nullptr);
  ASSERT_TRUE(IRCHistoryStore::decode(good, nullptr));
  const struct {
    const char *from, *to, *member;
  } damage[] = {
      {"\"unread\":3", "\"unread\":3.5", "unread"},
      {"\"unread\":3", "\"unread\":\"3\"", "unread"},
      {"\"muted\":true", "\"muted\":1", "muted"},
      {"\"delivery\":\"sent\"", "\"delivery\":\"pending\"", "delivery"},
      {"\"delivery\":\"sent\"", "\"delivery\":\"Sent\"", "delivery"},
      {"\"draft\":\"half a thought\",", "", "draft"},
      {"\"channel\":\"#Tea\"", "\"channel\":null", "channel"},
      {"\"text\":\"hello\"", "\"text\":[\"hello\"]", "text"},
      {"\"messages\":[", "\"messages\":{\"0\":[", "messages"},
  };
  for (const auto &d : damage) {
    QByteArray bytes = good;
    // Stops if the encoder's spelling no longer matches the row, since the replacement would then
    // change nothing and the decode would rightly succeed.
    ASSERT_TRUE(bytes.contains(d.from)) << d.from;
    bytes.replace(d.from, d.to);
    QString error;
    EXPECT_FALSE(IRCHistoryStore::decode(bytes, &error)) << d.to;
    EXPECT_TRUE(error.contains(QStringLiteral("\"%1\"").arg(QLatin1String(d.member))))
        << "the error names the member: " << error.toStdString();
  }
  EXPECT_FALSE(IRCHistoryStore::decode("[]", nullptr));
  EXPECT_FALSE(IRCHistoryStore::decode("{\"#a\":[]}", nullptr));
}

// Extra members of a conversation or a message do not fail the load, unlike missing or mistyped
// ones. They have no place in the loaded value, so the next save writes without them.
TEST_F(IRCHistoryStoreTest, UnknownMembersAreReadAndDroppedAtTheNextSave) {
  QByteArray bytes = *IRCHistoryStore::encode(sample(), nullptr);
  bytes.replace("\"channel\":\"#Tea\"", "\"channel\":\"#Tea\",\"colour\":\"teal\"");
  bytes.replace("\"text\":\"hello\"", "\"text\":\"hello\",\"edited\":true");
  current().setBytes(store().historyKey(), bytes);
  const IRCHistoryStore::LoadResult loaded = store().load();
  ASSERT_EQ(loaded.error, std::nullopt);
  EXPECT_EQ(loaded.conversations, sample());
  ASSERT_EQ(store().save(loaded.conversations), std::nullopt);
  const QByteArray saved = *PreservedHistory::storedData(current(), store().historyKey());
  EXPECT_FALSE(saved.contains("colour"));
  EXPECT_FALSE(saved.contains("edited"));
  // The save right after a load backs up the value just loaded.
  EXPECT_EQ(PreservedHistory::storedData(current(), store().historyKey() + ".backup"), bytes);
}

TEST_F(IRCHistoryStoreTest, AMessageStillSendingAtRelaunchLoadsAsFailed) {
  IRCConversations pending = sample();
  pending[QStringLiteral("#tea")].messages.append(
      message(QStringLiteral("in flight"), MessageDeliveryState::sending, true));
  ASSERT_EQ(store().save(pending), std::nullopt);
  relaunch();
  const IRCHistoryStore::LoadResult loaded = store().load();
  const QList<IRCStoredMessage> &messages = loaded.conversations[QStringLiteral("#tea")].messages;
  ASSERT_EQ(messages.size(), 3);
  EXPECT_EQ(messages[2].delivery, MessageDeliveryState::failed);
  EXPECT_EQ(messages[1].delivery, MessageDeliveryState::sent);
  EXPECT_EQ(messages[0].delivery, MessageDeliveryState::none);
}

TEST_F(IRCHistoryStoreTest, DeletedChannelsSurviveARelaunchWhateverTheirNumber) {
  // Each pass saves over the one before, so the empty set must replace three names. One and none
  // are the delicate counts: a settings format can confuse a single entry with a plain string and
  // an empty list with no value.
  for (const QSet<QString> &left :
       {QSet<QString>{"#a"}, QSet<QString>{"#a", "#b{c}", "&d"}, QSet<QString>{}}) {
    store().saveLeft(left);
    relaunch();
    EXPECT_EQ(store().loadLeft(), left);
  }
  current().setInt(store().leftKey(), 7);
  EXPECT_TRUE(store().loadLeft().isEmpty());
  // One entry that is not a string empties the whole result; "#a" is not kept on its own.
  current().setValue(store().leftKey(), QVariantList{"#a", 7});
  EXPECT_TRUE(store().loadLeft().isEmpty());
}

TEST_F(IRCHistoryStoreTest, RedirectsSurviveARelaunch) {
  const QHash<QString, QStringList> redirects{
      {QStringLiteral("#target"), {QStringLiteral("#One"), QStringLiteral("#two")}},
      {QStringLiteral("#other"), {QStringLiteral("#x")}}};
  store().saveRedirects(redirects);
  relaunch();
  EXPECT_EQ(store().loadRedirects(), redirects);
}

TEST_F(IRCHistoryStoreTest, RedirectsOfAnotherKindReadAsEmpty) {
  current().setString(store().redirectsKey(), QStringLiteral("#a"));
  EXPECT_TRUE(store().loadRedirects().isEmpty());
  // The good list of "#a" is given up along with the bad entry. Below, a lone string is not taken
  // for a list of one.
  current().setValue(store().redirectsKey(),
                     QVariantMap{{"#a", QStringList{"#b"}}, {"#c", QVariant(5)}});
  EXPECT_TRUE(store().loadRedirects().isEmpty());
  current().setValue(store().redirectsKey(), QVariantMap{{"#a", QStringLiteral("#b")}});
  EXPECT_TRUE(store().loadRedirects().isEmpty());
}

// The map goes from the folded target to the names that led there, as they were spelled. "#Full"
// and "#full" are therefore two entries under "#over{flow}", and the third call adds nothing but
// still writes, which makes three writes.
TEST_F(IRCHistoryStoreTest, RecordingARedirectAddsEachSpellingOnceAndAlwaysWrites) {
  QHash<QString, QStringList> redirects;
  QSignalSpy writes(&current(), &Preferences::changed);
  EXPECT_TRUE(
      store().recordRedirect(redirects, QStringLiteral("#Full"), QStringLiteral("#Over[flow]")));
  EXPECT_TRUE(
      store().recordRedirect(redirects, QStringLiteral("#full"), QStringLiteral("#over{flow}")));
  EXPECT_TRUE(
      store().recordRedirect(redirects, QStringLiteral("#Full"), QStringLiteral("#OVER[FLOW]")));
  EXPECT_EQ(writes.count(), 3);
  const QHash<QString, QStringList> expected{
      {QStringLiteral("#over{flow}"), {QStringLiteral("#Full"), QStringLiteral("#full")}}};
  EXPECT_EQ(redirects, expected);
  EXPECT_EQ(store().loadRedirects(), expected);

  // A name with a space and a target without a channel prefix are both refused before the map or
  // the preferences change.
  EXPECT_FALSE(store().recordRedirect(redirects, QStringLiteral("#a b"), QStringLiteral("#c")));
  EXPECT_FALSE(store().recordRedirect(redirects, QStringLiteral("#a"), QStringLiteral("c")));
  EXPECT_EQ(writes.count(), 3);
  EXPECT_EQ(redirects, expected);
}

// The session keeps one store per account key; what it writes must be what a store made for
// each call writes: the same keys, the very bytes of the whole encoding, the same backups.
TEST_F(IRCHistoryStoreTest, AKeptStoreWritesWhatAStorePerCallWrites) {
  testsupport::TempPreferences other;
  const IRCHistoryStore kept(*other, accountKey);
  IRCConversations history = sample();
  // Saves the same history through both stores, then compares value and backup, and checks the
  // kept store's value against a full encoding. Each store has its own preferences, so neither
  // sees the other's backups.
  const auto both = [&](const char *step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(store().save(history), std::nullopt);
    EXPECT_EQ(kept.save(history), std::nullopt);
    for (const QString &key : {store().historyKey(), store().historyKey() + ".backup"})
      EXPECT_EQ(PreservedHistory::storedData(*other, key),
                PreservedHistory::storedData(current(), key))
          << key.toStdString();
    EXPECT_EQ(PreservedHistory::storedData(*other, store().historyKey()),
              IRCHistoryStore::encode(history, nullptr));
  };

  both("first save");
  // The kept store holds what it saved deflated from here on, and changes reach that.
  ASSERT_TRUE(kept.deflating());
  // Waits for events instead of spinning, and lets this thread handle them while the deflating is
  // still under way.
  while (kept.deflating())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  EXPECT_EQ(kept.load().conversations, store().load().conversations);
  both("after the load");
  QList<IRCStoredMessage> &tea = history[QStringLiteral("#tea")].messages;
  // Quotes and a control character need escaping in JSON, so a message added to what is already
  // held must be escaped just as the full encoding does it.
  tea.append(message(QStringLiteral("sent \"now\" \u0001"), MessageDeliveryState::sending, true));
  both("a message appended");
  tea.last().delivery = MessageDeliveryState::sent;
  // A change in place is told, as the session tells its turn's changes.
  kept.prepare(history, {{QStringLiteral("#tea"), tea.size() - 1}});
  both("its delivery state changed");
  history.remove(QStringLiteral("$server"));
  both("a conversation deleted");

  // An unstorable value writes nothing in either.
  IRCConversations broken = history;
  // A null date cannot be stored, so the save below returns an error. The kept store must not hold
  // on to the broken message: the next save of the good history has to match again, backup
  // included.
  broken[QStringLiteral("#tea")].messages[0].date = QDateTime();
  kept.prepare(broken, {{QStringLiteral("#tea"), 0}});
  EXPECT_TRUE(kept.save(broken));
  both("saving again after the failure");
  EXPECT_EQ(other->keys("irc."), current().keys("irc."));
}

} // namespace
