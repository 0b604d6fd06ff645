#include "core/PreservedHistory.h"
#include "platform/PreferenceDataFiles.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QThread>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString key = QStringLiteral("test.history");
const QString backup = key + QStringLiteral(".backup");
const QString unreadable = key + QStringLiteral(".unreadable");

// The history of these tests: a list of texts, stored as a JSON array of strings. The text
// "unencodable" makes encoding fail, as a value the real codecs cannot write would.
using Texts = QStringList;

std::optional<QByteArray> encodeTexts(const Texts &texts, QString *error) {
  if (texts.contains(QStringLiteral("unencodable"))) {
    *error = QStringLiteral("this value cannot be encoded.");
    return std::nullopt;
  }
  return QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact);
}

std::optional<Texts> decodeTexts(const QByteArray &bytes, QString *error) {
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
  if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
    *error = QStringLiteral("not a JSON array.");
    return std::nullopt;
  }
  Texts texts;
  for (const QJsonValue &value : document.array()) {
    if (!value.isString()) {
      *error = QStringLiteral("not a text.");
      return std::nullopt;
    }
    texts.append(value.toString());
  }
  return texts;
}

const PreservedHistory::Codec<Texts> textsCodec{&encodeTexts, &decodeTexts};

Texts history(const QString &text) {
  return {text};
}

QByteArray bytesOf(const Texts &texts) {
  return *encodeTexts(texts, nullptr);
}

class PreservedHistoryTest : public ::testing::Test {
protected:
  testsupport::TempPreferences prefs;
  PreservedHistory::LoadResult<Texts> load() {
    return PreservedHistory::load(key, *prefs, Texts(), textsCodec);
  }
  std::optional<QString> save(const Texts &value) {
    return PreservedHistory::save(value, key, *prefs, textsCodec);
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

TEST_F(PreservedHistoryTest, ATextIsNoStoredHistory) {
  prefs->setString(key, QStringLiteral("{}"));
  const auto loaded = load();
  ASSERT_TRUE(loaded.value);
  EXPECT_TRUE(loaded.value->isEmpty());
  EXPECT_FALSE(prefs->contains(unreadable));

  ASSERT_EQ(save(history("one")), std::nullopt);
  EXPECT_EQ(data(key), bytesOf(history("one")));
  EXPECT_FALSE(prefs->contains(backup));
}

TEST_F(PreservedHistoryTest, EachSaveBacksUpTheValueBefore) {
  ASSERT_EQ(save(history("one")), std::nullopt);
  EXPECT_FALSE(prefs->contains(backup));
  ASSERT_EQ(save(history("two")), std::nullopt);
  EXPECT_EQ(data(backup), bytesOf(history("one")));
  ASSERT_EQ(save(history("three")), std::nullopt);
  EXPECT_EQ(data(backup), bytesOf(history("two")));
  EXPECT_EQ(data(key), bytesOf(history("three")));

  // The files, written after the saves returned, end as the store does.
  const auto reopened = prefs.reopen();
  const auto loaded = PreservedHistory::load(key, *reopened, Texts(), textsCodec);
  EXPECT_EQ(loaded.value, history("three"));
  EXPECT_EQ(PreservedHistory::storedData(*reopened, backup), bytesOf(history("two")));
}

TEST_F(PreservedHistoryTest, CorruptBytesWithoutBackupAreKeptAndReported) {
  const QByteArray corrupt("[\"one\", ");
  prefs->setBytes(key, corrupt);
  const auto loaded = load();
  EXPECT_FALSE(loaded.value);
  EXPECT_FALSE(loaded.error.isEmpty());
  EXPECT_EQ(data(unreadable), corrupt);
  EXPECT_EQ(data(key), corrupt);
  EXPECT_FALSE(prefs->contains(backup));
}

TEST_F(PreservedHistoryTest, CorruptBytesFallBackToAGoodBackup) {
  ASSERT_EQ(save(history("good")), std::nullopt);
  ASSERT_EQ(save(history("newer")), std::nullopt);
  const QByteArray corrupt("not json");
  prefs->setBytes(key, corrupt);

  const auto loaded = load();
  EXPECT_EQ(loaded.value, history("good"));
  EXPECT_EQ(data(unreadable), corrupt);
  EXPECT_EQ(data(key), corrupt); // loading never changes K

  // Saving over the corrupt value keeps the good backup rather than the corrupt bytes.
  ASSERT_EQ(save(history("after")), std::nullopt);
  EXPECT_EQ(data(backup), bytesOf(history("good")));
  EXPECT_EQ(data(key), bytesOf(history("after")));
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

  prefs->setBytes(key, "third damage");
  EXPECT_FALSE(load().value);
  EXPECT_EQ(data(unreadable + ".3"), QByteArray("third damage"));
  prefs->setBytes(key, "older damage");
  EXPECT_FALSE(load().value);
  EXPECT_FALSE(prefs->contains(unreadable + ".4"));
}

TEST_F(PreservedHistoryTest, AValueThatCannotBeEncodedWritesNothing) {
  ASSERT_EQ(save(history("one")), std::nullopt);
  const Texts broken = history("unencodable");
  QSignalSpy writes(prefs.preferences.get(), &Preferences::changed);
  const std::optional<QString> error = save(broken);
  ASSERT_TRUE(error);
  EXPECT_FALSE(error->isEmpty());
  EXPECT_EQ(writes.count(), 0);
  EXPECT_EQ(data(key), bytesOf(history("one")));
}

} // namespace

namespace {

// The test codec, counting how often it decodes.
struct CountingCodec {
  int decodes = 0;
  PreservedHistory::Codec<Texts> codec{textsCodec.encode,
                                       [this](const QByteArray &bytes, QString *error) {
                                         ++decodes;
                                         return textsCodec.decode(bytes, error);
                                       }};
};

TEST_F(PreservedHistoryTest, AStoreBacksUpWhatItLoadedOrWroteWithoutDecodingItAgain) {
  CountingCodec counting;
  ASSERT_EQ(save(history("one")), std::nullopt);

  PreservedHistory store(*prefs, key);
  ASSERT_EQ(store.load(Texts(), counting.codec).value, history("one"));
  EXPECT_EQ(counting.decodes, 1);
  ASSERT_EQ(store.save(history("two"), counting.codec), std::nullopt);
  ASSERT_EQ(store.save(history("three"), counting.codec), std::nullopt);
  EXPECT_EQ(counting.decodes, 1);
  EXPECT_EQ(data(backup), bytesOf(history("two")));

  // A store that has not seen K decodes it once, at its first save.
  PreservedHistory fresh(*prefs, key);
  ASSERT_EQ(fresh.save(history("four"), counting.codec), std::nullopt);
  ASSERT_EQ(fresh.save(history("five"), counting.codec), std::nullopt);
  EXPECT_EQ(counting.decodes, 2);
  EXPECT_EQ(data(backup), bytesOf(history("four")));
}

// What a store remembers never changes what is written: a store kept across every step and a
// new store for every call leave the same keys and bytes, also when K is written behind the
// kept store's back.
TEST_F(PreservedHistoryTest, AKeptStoreWritesWhatAStorePerCallWrites) {
  testsupport::TempPreferences other;
  PreservedHistory kept(*other, key);
  const auto each = [&](const std::function<void(Preferences &, bool)> &step) {
    step(*prefs, false);
    step(*other, true);
  };
  const auto saving = [&](const QString &text) {
    return [&, text](Preferences &p, bool isKept) {
      const auto value = history(text);
      EXPECT_EQ(isKept ? kept.save(value, textsCodec)
                       : PreservedHistory::save(value, key, p, textsCodec),
                std::nullopt);
    };
  };
  const auto loading = [&](Preferences &p, bool isKept) {
    if (isKept)
      kept.load(Texts(), textsCodec);
    else
      PreservedHistory::load(key, p, Texts(), textsCodec);
  };
  const auto writing = [](const QVariant &value) {
    return [value](Preferences &p, bool) { p.setValue(key, value); };
  };

  const std::pair<const char *, std::function<void(Preferences &, bool)>> steps[] = {
      {"first save", saving("one")},
      {"second save", saving("two")},
      {"K damaged elsewhere", writing(QByteArray("damaged"))},
      {"save over the damage", saving("three")},
      {"K replaced elsewhere by a good value", writing(bytesOf(history("elsewhere")))},
      {"save over it", saving("four")},
      {"K becomes a text", writing(QStringLiteral("text"))},
      {"save over the text", saving("five")},
      {"K damaged again", writing(QByteArray("{"))},
      {"load falls back to the backup", loading},
      {"save after the fallback", saving("six")},
      {"load", loading},
      {"save after the load", saving("seven")},
  };
  for (const auto &[name, step] : steps) {
    SCOPED_TRACE(name);
    each(step);
    QStringList keys = prefs->keys(key);
    keys.sort();
    QStringList otherKeys = other->keys(key);
    otherKeys.sort();
    ASSERT_EQ(keys, otherKeys);
    for (const QString &stored : keys)
      EXPECT_EQ(prefs->value(stored), other->value(stored)) << stored.toStdString();
  }
}

TEST_F(PreservedHistoryTest, AFailedWriteIsReportedAndLosesNothing) {
  ASSERT_EQ(save(history("one")), std::nullopt);
  ASSERT_EQ(save(history("two")), std::nullopt);
  // A folder in place of the backup's file: the backup cannot be replaced.
  prefs->waitForWrites();
  const QString backupFile =
      prefs->dataFolder() + '/' + *PreferenceDataFiles::fileNameForKey(backup);
  ASSERT_TRUE(QFile::remove(backupFile));
  ASSERT_TRUE(QDir().mkpath(backupFile));
  prefs.preferences = prefs.reopen();

  // The files are written after the save returns; the failure is told then, for keys the
  // history covers. Without its backup the value before is not covered.
  PreservedHistory store(*prefs, key);
  EXPECT_EQ(store.save(history("three"), textsCodec), std::nullopt);
  EXPECT_EQ(prefs->waitForWrites(), (QStringList{backup, key}));
  EXPECT_TRUE(store.covers(backup) && store.covers(key) && !store.covers(unreadable));
  EXPECT_TRUE(PreservedHistory::writeError(backup).contains(backup));
  EXPECT_EQ(PreservedHistory::storedData(*prefs.reopen(), key), bytesOf(history("two")));

  // Undecodable bytes that cannot be set aside are not traded for the backup: the caller
  // must stop saving over them.
  ASSERT_TRUE(QDir(backupFile).removeRecursively());
  ASSERT_TRUE(prefs->setBytes(backup, bytesOf(history("good"))));
  ASSERT_TRUE(
      QDir().mkpath(prefs->dataFolder() + '/' + *PreferenceDataFiles::fileNameForKey(unreadable)));
  prefs->setBytes(key, "damaged");
  const auto loaded = load();
  EXPECT_FALSE(loaded.value);
  EXPECT_FALSE(loaded.error.isEmpty());
  EXPECT_EQ(data(key), QByteArray("damaged"));
}

} // namespace

// A history decoded aside loads as a decoded one would, and counts as decoded for the backup;
// bytes that did not decode aside are set aside as the load always does.
TEST_F(PreservedHistoryTest, APrefetchedHistoryLoadsAsTheStoredOne) {
  ASSERT_EQ(save(history("good")), std::nullopt);
  ASSERT_EQ(save(history("newer")), std::nullopt);
  const QString other = QStringLiteral("other.history");
  prefs->setBytes(other, "not json");
  ASSERT_EQ(PreservedHistory::save(history("other good"), other + ".backup", *prefs, textsCodec),
            std::nullopt);
  const auto opened = prefs.reopen();
  std::atomic<int> decodes = 0;
  std::atomic<bool> decodedHere = false;
  const PreservedHistory::Codec<Texts> codec{
      textsCodec.encode, [&](const QByteArray &bytes, QString *error) {
        decodedHere = decodedHere || QThread::currentThread() == qApp->thread();
        ++decodes;
        return textsCodec.decode(bytes, error);
      }};
  PreservedHistory::prefetch(*opened, key, codec);
  PreservedHistory::prefetch(*opened, other, textsCodec);
  // A load before a thread has begun the decode does it itself.
  QElapsedTimer clock;
  clock.start();
  while (decodes == 0 && !clock.hasExpired(5000))
    QThread::msleep(1);

  PreservedHistory store(*opened, key);
  EXPECT_EQ(store.load(Texts(), codec).value, history("newer"));
  EXPECT_FALSE(decodedHere);
  ASSERT_EQ(store.save(history("latest"), codec), std::nullopt);
  EXPECT_EQ(decodes, 1);
  EXPECT_EQ(PreservedHistory::storedData(*opened, backup), bytesOf(history("newer")));

  const auto loaded = PreservedHistory::load(other, *opened, Texts(), textsCodec);
  EXPECT_EQ(loaded.value, history("other good"));
  EXPECT_EQ(PreservedHistory::storedData(*opened, other + ".unreadable"), "not json");
}
