#include "support/HeapTrims.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>

using testsupport::TempPreferences;

TEST(Preferences, TypedReadsFallBackToTheCallersDefault) {
  TempPreferences prefs;
  EXPECT_FALSE(prefs->contains("soundsEnabled"));
  EXPECT_TRUE(prefs->boolValue("soundsEnabled", true));
  EXPECT_EQ(prefs->stringValue("soundPack", "crystal"), "crystal");
  EXPECT_EQ(prefs->intValue("nightShiftStartHour", 19), 19);

  prefs->setString("soundsEnabled", "maybe");
  prefs->setString("nightShiftStartHour", "seven");
  EXPECT_TRUE(prefs->contains("soundsEnabled"));
  EXPECT_TRUE(prefs->boolValue("soundsEnabled", true));
  EXPECT_FALSE(prefs->boolValue("soundsEnabled", false));
  EXPECT_EQ(prefs->intValue("nightShiftStartHour", 19), 19);
}

TEST(Preferences, ValuesSurviveAReopen) {
  TempPreferences prefs;
  prefs->setBool("telegramEnabled", false);
  prefs->setInt("nightShiftEndHour", 6);
  prefs->setDouble("ratio", 0.25);
  prefs->setString("messageViewStyle", "adium:com.example.style");
  const QByteArray json = R"({"a":[1,2,"\u00e9"]})";
  prefs->setBytes("irc.conversations.v1.x", json);

  auto reopened = prefs.reopen();
  EXPECT_TRUE(reopened->contains("telegramEnabled"));
  EXPECT_FALSE(reopened->boolValue("telegramEnabled", true));
  EXPECT_EQ(reopened->intValue("nightShiftEndHour", 7), 6);
  EXPECT_DOUBLE_EQ(reopened->doubleValue("ratio", 1), 0.25);
  EXPECT_EQ(reopened->stringValue("messageViewStyle"), "adium:com.example.style");
  EXPECT_EQ(reopened->bytesValue("irc.conversations.v1.x"), json);
}

TEST(Preferences, KeysWithSlashesAndPercentSignsRoundTrip) {
  // Account keys are base64 text and may hold "/" (also at the end) and "+".
  TempPreferences prefs;
  const QStringList keys = {"irc.conversations.v1.ab/cd+==",
                            "irc.conversations.v1.ab/",
                            "irc.conversations.v1.ab//",
                            "x%2Fy",
                            "back\\slash",
                            "a:b c"};
  for (int i = 0; i < keys.size(); ++i)
    prefs->setInt(keys[i], i);
  auto reopened = prefs.reopen();
  for (int i = 0; i < keys.size(); ++i)
    EXPECT_EQ(reopened->intValue(keys[i], -1), i) << keys[i].toStdString();
  QStringList listed = reopened->keys("irc.conversations.v1.");
  listed.sort();
  EXPECT_EQ(listed, (QStringList{"irc.conversations.v1.ab/", "irc.conversations.v1.ab//",
                                 "irc.conversations.v1.ab/cd+=="}));
}

TEST(Preferences, EveryWriteSignalsItsKeyEvenWhenTheValueIsUnchanged) {
  TempPreferences prefs;
  QSignalSpy spy(prefs.preferences.get(), &Preferences::changed);
  prefs->setBool("soundsEnabled", true);
  prefs->setBool("soundsEnabled", true);
  prefs->remove("soundsEnabled");
  ASSERT_EQ(spy.count(), 3);
  for (const auto &args : spy)
    EXPECT_EQ(args.at(0).toString(), "soundsEnabled");
  EXPECT_FALSE(prefs->contains("soundsEnabled"));
}

TEST(Preferences, BooleansAreStoredAsTrueAndFalse) {
  TempPreferences prefs;
  prefs->setBool("nightShiftEnabled", true);
  prefs->setBool("nightShiftAlwaysOn", false);
  prefs->sync();
  QFile file(prefs.path());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  EXPECT_TRUE(text.contains("nightShiftEnabled=true")) << text.toStdString();
  EXPECT_TRUE(text.contains("nightShiftAlwaysOn=false")) << text.toStdString();
}

namespace {

// Equal values of equal types, all the way down (QVariant's own == converts numbers).
bool sameTyped(const QVariant &a, const QVariant &b) {
  if (a.typeId() != b.typeId())
    return false;
  switch (a.typeId()) {
  case QMetaType::QVariantList: {
    const QVariantList x = a.toList(), y = b.toList();
    if (x.size() != y.size())
      return false;
    for (qsizetype i = 0; i < x.size(); ++i)
      if (!sameTyped(x[i], y[i]))
        return false;
    return true;
  }
  case QMetaType::QVariantMap: {
    const QVariantMap x = a.toMap(), y = b.toMap();
    if (x.keys() != y.keys())
      return false;
    for (auto it = x.cbegin(); it != x.cend(); ++it)
      if (!sameTyped(it.value(), y.value(it.key())))
        return false;
    return true;
  }
  default:
    return a == b;
  }
}

struct TypedCase {
  const char *key;
  QVariant value;
};

const QList<TypedCase> &typedCases() {
  static const QList<TypedCase> cases = {
      {"mixed",
       QVariantList{true, 3, 2.5, QStringLiteral("x"), QByteArray("\0\xff", 2), qint64(1) << 40}},
      {"emptyList", QVariantList{}},
      {"oneText", QVariantList{QStringLiteral("#a")}},
      {"texts", QStringList{QStringLiteral("a,b"), QString(), QStringLiteral("@Invalid()")}},
      {"nested", QVariantMap{{QStringLiteral("#t"), QVariantList{QStringLiteral("#One"), 7}},
                             {QStringLiteral("empty"), QVariantMap{}}}},
      {"emptyMap", QVariantMap{}},
      {"int", 6},
      {"wide", qint64(-9'000'000'000LL)},
      {"double", 0.1},
      {"bool", false},
      {"numberText", QStringLiteral("6")},
      {"atText", QStringLiteral("@Variant(x)")},
      {"bytes", QByteArray("{\"a\":1}")},
  };
  return cases;
}

// The writing half of TypesSurviveARestart, run by it in a process of its own; disabled so
// that it runs only there.
TEST(PreferencesRestart, DISABLED_WriterProcess) {
  const QString path = qEnvironmentVariable("QUORVEX_PREFERENCES_WRITE");
  ASSERT_FALSE(path.isEmpty());
  Preferences prefs(path);
  for (const TypedCase &c : typedCases())
    ASSERT_TRUE(prefs.setValue(QLatin1String(c.key), c.value)) << c.key;
  prefs.setInt("setInt", 42);
  prefs.setDouble("setDouble", 2.5);
}

TEST(PreferencesRestart, TypesSurviveARestart) {
  testsupport::TempPreferences prefs;
  QProcess writer;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QUORVEX_PREFERENCES_WRITE"), prefs.path());
  writer.setProcessEnvironment(environment);
  writer.setProcessChannelMode(QProcess::ForwardedChannels);
  writer.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=PreferencesRestart.DISABLED_WriterProcess"),
                QStringLiteral("--gtest_also_run_disabled_tests")});
  ASSERT_TRUE(writer.waitForFinished(60000));
  ASSERT_EQ(writer.exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(writer.exitCode(), 0);

  // prefs opened the (then empty) file before the writer ran; a store opened now reads what
  // the other process left on disk.
  auto reader = prefs.reopen();
  for (const TypedCase &c : typedCases()) {
    const QVariant read = reader->value(QLatin1String(c.key));
    EXPECT_TRUE(sameTyped(read, c.value))
        << c.key << ": " << read.typeName() << " " << read.toString().toStdString();
  }
  EXPECT_TRUE(sameTyped(reader->value("setInt"), qint64(42)));
  EXPECT_EQ(reader->intValue("setInt", 0), 42);
  EXPECT_TRUE(sameTyped(reader->value("setDouble"), 2.5));
  EXPECT_DOUBLE_EQ(reader->doubleValue("setDouble", 0), 2.5);
}

QByteArray fileBytes(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ino_t inodeOf(const QString &path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

QStringList filesUnder(const QString &folder) {
  QStringList found;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext())
    found.append(it.next());
  return found;
}

} // namespace

TEST(PreferencesDataFiles, DataValuesLiveInFilesOfTheirOwnWrittenOnlyWhenChanged) {
  testsupport::TempPreferences prefs;
  prefs->setString("messageViewStyle", "nightShiftSage");
  prefs->sync();
  const QByteArray ini = fileBytes(prefs.path());

  const QByteArray history(100'000, 'h');
  ASSERT_TRUE(prefs->setBytes("irc.conversations.v1.abc", history));
  prefs->sync();
  prefs->waitForWrites();
  EXPECT_EQ(fileBytes(prefs.path()), ini); // the INI file is not rewritten for data
  const QString file = prefs->dataFolder() + "/irc.conversations.v1.abc.value";
  EXPECT_EQ(prefs->dataFolder(), prefs.dir.filePath("prefs.data"));
  EXPECT_EQ(fileBytes(file), history);

  // Unchanged bytes leave the file alone (QSaveFile would put a new file in its place), yet
  // the write is still announced.
  QSignalSpy spy(prefs.preferences.get(), &Preferences::changed);
  const ino_t before = inodeOf(file);
  ASSERT_TRUE(prefs->setBytes("irc.conversations.v1.abc", history));
  prefs->waitForWrites();
  EXPECT_EQ(inodeOf(file), before);
  EXPECT_EQ(spy.count(), 1);
  ASSERT_TRUE(prefs->setValue("irc.conversations.v1.abc", QVariant(history + "!")));
  prefs->waitForWrites();
  EXPECT_NE(inodeOf(file), before);

  auto reopened = prefs.reopen();
  EXPECT_EQ(reopened->bytesValue("irc.conversations.v1.abc"), history + "!");
  EXPECT_EQ(reopened->value("irc.conversations.v1.abc").typeId(), QMetaType::QByteArray);
  EXPECT_EQ(reopened->keys("irc."), QStringList{"irc.conversations.v1.abc"});

  // Changing the kind of a key moves it between the INI file and its data file.
  reopened->setString("irc.conversations.v1.abc", "text now");
  reopened->waitForWrites();
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_EQ(reopened->value("irc.conversations.v1.abc"), QVariant(QStringLiteral("text now")));
  reopened->setBytes("irc.conversations.v1.abc", "data again");
  reopened->sync();
  EXPECT_FALSE(fileBytes(prefs.path()).contains("text now"));
  reopened->remove("irc.conversations.v1.abc");
  reopened->waitForWrites();
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_FALSE(reopened->contains("irc.conversations.v1.abc"));
  EXPECT_TRUE(prefs.reopen()->keys("irc.").isEmpty());
}

TEST(PreferencesDataFiles, NoKeyNamesAFileOutsideTheDataFolder) {
  testsupport::TempPreferences prefs;
  const QStringList keys = {"../../escaped",
                            "/etc/passwd",
                            "a/../../b",
                            ".",
                            "..",
                            "",
                            ".hidden",
                            "%2E%2E%2Fx",
                            "irc.conversations.v1.ab/cd+==",
                            QString::fromUtf8("irc.conversations.v1.\xc3\xa9\xf0\x9f\x98\x80"),
                            QStringLiteral("nul\u0000inside"),
                            QString(300, u'k')}; // too long for a file name: kept in the INI
  for (const QString &key : keys)
    ASSERT_TRUE(prefs->setBytes(key, key.toUtf8() + "-value")) << key.toStdString();
  prefs->sync();
  EXPECT_EQ(prefs->waitForWrites(), QStringList());

  const QString root = QDir(prefs.dir.path()).canonicalPath();
  const QString folder = QDir(prefs->dataFolder()).canonicalPath();
  for (const QString &path : filesUnder(root)) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    EXPECT_TRUE(canonical == root + "/prefs.conf" || canonical == folder ||
                canonical.startsWith(folder + '/'))
        << path.toStdString();
  }
  EXPECT_EQ(QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());

  auto reopened = prefs.reopen();
  QStringList listed = reopened->keys();
  listed.sort();
  QStringList expected = keys;
  expected.sort();
  EXPECT_EQ(listed, expected);
  for (const QString &key : keys)
    EXPECT_EQ(reopened->bytesValue(key), key.toUtf8() + "-value") << key.toStdString();
}

TEST(PreferencesDataFiles, DataInAnOldIniFileMovesToItsFile) {
  testsupport::TempPreferences prefs;
  {
    // Written as the INI file held data values before they had files of their own.
    QSettings old(prefs.path(), QSettings::IniFormat);
    old.setValue("irc.conversations.v1.a%2Fb", QByteArray("{\"old\":1}"));
    old.setValue("irc.conversations.v1.kept", QByteArray("stale copy"));
    old.setValue("soundPack", "crystal");
  }
  // A file already there is newer than the INI entry that outlived its move.
  QDir().mkpath(prefs.dir.filePath("prefs.data"));
  QFile newer(prefs.dir.filePath("prefs.data/irc.conversations.v1.kept.value"));
  ASSERT_TRUE(newer.open(QIODevice::WriteOnly));
  newer.write("newer");
  newer.close();

  auto opened = prefs.reopen();
  EXPECT_EQ(opened->bytesValue("irc.conversations.v1.a/b"), QByteArray("{\"old\":1}"));
  EXPECT_EQ(opened->bytesValue("irc.conversations.v1.kept"), QByteArray("newer"));
  EXPECT_EQ(opened->stringValue("soundPack"), "crystal");
  const QByteArray ini = fileBytes(prefs.path());
  EXPECT_FALSE(ini.contains("irc.conversations")) << ini.toStdString();
  EXPECT_TRUE(ini.contains("soundPack=crystal"));
  EXPECT_EQ(fileBytes(opened->dataFolder() + "/irc.conversations.v1.a%2Fb.value"),
            QByteArray("{\"old\":1}"));
}

// Files are written after the call returns: a failure is told by a signal, the store keeps the
// value for this run, and the file keeps what it held. A value that must follow another's
// write (a history after its backup) is not written when that one fails.
TEST(PreferencesDataFiles, AFailedWriteIsToldAndTheFileKeepsTheValueBefore) {
  testsupport::TempPreferences prefs;
  ASSERT_TRUE(prefs->setBytes("history", "first"));
  ASSERT_TRUE(prefs->setBytes("history.backup", "zero"));
  prefs->waitForWrites();
  QSignalSpy failed(prefs.preferences.get(), &Preferences::dataWriteFailed);
  // Folders where the new files would go: no rename can replace them, whoever runs the test.
  for (const char *name : {"blocked.value", "history.backup.value"}) {
    QFile::remove(prefs->dataFolder() + '/' + name);
    ASSERT_TRUE(QDir().mkpath(prefs->dataFolder() + '/' + name));
  }

  EXPECT_TRUE(prefs->setBytes("blocked", "lost?"));
  EXPECT_TRUE(prefs->copyValue("history", "history.backup"));
  EXPECT_TRUE(prefs->setData("history", {"sec", "ond"}, "history.backup"));
  EXPECT_EQ(prefs->bytesValue("history"), QByteArray("second"));
  EXPECT_EQ(prefs->waitForWrites(), (QStringList{"blocked", "history.backup", "history"}));
  EXPECT_EQ(failed.count(), 3);

  auto reopened = prefs.reopen();
  EXPECT_FALSE(reopened->contains("blocked"));
  EXPECT_EQ(reopened->bytesValue("history"), QByteArray("first"));

  // Once the way is clear the next writes go through, in order.
  ASSERT_TRUE(QDir(prefs->dataFolder() + "/history.backup.value").removeRecursively());
  EXPECT_TRUE(prefs->copyValue("history", "history.backup"));
  EXPECT_TRUE(prefs->setData("history", {"th", "ird"}, "history.backup"));
  EXPECT_EQ(prefs->waitForWrites(), QStringList());
  reopened = prefs.reopen();
  EXPECT_EQ(reopened->bytesValue("history.backup"), QByteArray("second"));
  EXPECT_EQ(reopened->bytesValue("history"), QByteArray("third"));
}

// Values handed over in pieces: the pieces a caller keeps changing after the hand-over do not
// change what is written, and a burst of values for one key ends with the last one on disk.
TEST(PreferencesDataFiles, PiecesAreWrittenAsTheyWereHandedOver) {
  testsupport::TempPreferences prefs;
  QByteArrayList pieces{QByteArray(70'000, 'a'), "b", QByteArray(3, 'c')};
  ASSERT_TRUE(prefs->setData("history", pieces));
  const quint64 first = prefs->dataRevision("history");
  pieces[1] += "changed after";
  for (int i = 0; i < 50; ++i)
    ASSERT_TRUE(prefs->setData("burst", {QByteArray::number(i)}));
  EXPECT_EQ(prefs->waitForWrites(), QStringList());

  // The same bytes in other pieces are the same value: nothing new to write.
  ASSERT_TRUE(prefs->setData("history", {QByteArray(70'000, 'a') + "bc", "cc"}));
  EXPECT_EQ(prefs->dataRevision("history"), first);
  ASSERT_TRUE(prefs->copyValue("history", "copy"));
  EXPECT_EQ(prefs->dataRevision("copy"), first);

  auto reopened = prefs.reopen();
  EXPECT_EQ(reopened->bytesValue("history"), QByteArray(70'000, 'a') + "bccc");
  EXPECT_EQ(reopened->bytesValue("copy"), QByteArray(70'000, 'a') + "bccc");
  EXPECT_EQ(reopened->bytesValue("burst"), QByteArray("49"));
  EXPECT_NE(reopened->dataRevision("history"), 0u);
  EXPECT_EQ(reopened->dataRevision("absent"), 0u);
}

// Deflated pieces are written inflated, read back joined, and compare with plain pieces by the
// bytes they stand for: the same bytes differently held are no new value, other bytes are.
TEST(PreferencesDataFiles, DeflatedPiecesStandForTheirBytes) {
  testsupport::TempPreferences prefs;
  const QByteArray run(100'000, 'r');
  DataPieces pieces{"{"};
  pieces.append(DataPieces::deflate(run));
  pieces.append(QByteArray("}"));
  ASSERT_EQ(pieces.size(), 100'002);
  ASSERT_TRUE(prefs->setData("history", pieces));
  const quint64 first = prefs->dataRevision("history");
  EXPECT_EQ(prefs->bytesValue("history"), '{' + run + '}') << "read back before it is written";
  EXPECT_EQ(prefs->waitForWrites(), QStringList());
  EXPECT_EQ(prefs->dataBytesWritten(), 100'002);

  ASSERT_TRUE(prefs->setData("history", {'{' + run.left(10), run.mid(10) + '}'}));
  EXPECT_EQ(prefs->dataRevision("history"), first);
  DataPieces changed{"{"};
  changed.append(DataPieces::deflate(run.left(99'999) + 's'));
  changed.append(QByteArray("}"));
  ASSERT_TRUE(prefs->setData("history", changed));
  EXPECT_NE(prefs->dataRevision("history"), first);
  EXPECT_EQ(prefs->waitForWrites(), QStringList());
  EXPECT_EQ(prefs.reopen()->bytesValue("history"), '{' + run.left(99'999) + "s}");
}

// A large value the caller let go of while it was written goes once written, and the heap is
// trimmed after it, off the main thread.
TEST(PreferencesDataFiles, ALargeValueLetGoOfIsTrimmedAfterOnceWritten) {
  testsupport::TempPreferences prefs;
  const int before = testsupport::heaptrims::count();
  {
    DataPieces pieces;
    pieces.append(QByteArray(2 * 1024 * 1024, 'a'));
    ASSERT_TRUE(prefs->setData("history", pieces));
  }
  EXPECT_EQ(prefs->waitForWrites(), QStringList());
  EXPECT_TRUE(testsupport::waitUntil([&] { return testsupport::heaptrims::count() > before; }));
  QThreadPool::globalInstance()->waitForDone();
  EXPECT_FALSE(testsupport::heaptrims::anyOnMainThread());
}

// What the files take is counted: a value once per write, an unchanged value and the copy of
// a written file (a link) not at all.
TEST(PreferencesDataFiles, TheBytesWrittenAreCounted) {
  testsupport::TempPreferences prefs;
  ASSERT_TRUE(prefs->setData("history", {QByteArray(70'000, 'a'), "bc"}));
  prefs->waitForWrites();
  EXPECT_EQ(prefs->dataBytesWritten(), 70'002);
  ASSERT_TRUE(prefs->copyValue("history", "history.backup"));
  ASSERT_TRUE(prefs->setData("history", {QByteArray(70'000, 'a') + "bc"}));
  prefs->waitForWrites();
  EXPECT_EQ(prefs->dataBytesWritten(), 70'002);
  ASSERT_TRUE(prefs->setData("history", {"short"}, "history.backup"));
  prefs->waitForWrites();
  EXPECT_EQ(prefs->dataBytesWritten(), 70'007);
  EXPECT_EQ(prefs.reopen()->bytesValue("history.backup").size(), 70'002);
}

TEST(PreferencesDataFiles, ACopyStaysWhatItWasWhenTheOriginalChanges) {
  testsupport::TempPreferences prefs;
  const QString longKey(300, u'k'); // kept in the INI file: copied by value
  for (const QString &from : {QStringLiteral("history"), longKey}) {
    SCOPED_TRACE(from.left(10).toStdString());
    ASSERT_TRUE(prefs->setBytes(from, "one"));
    QSignalSpy spy(prefs.preferences.get(), &Preferences::changed);
    ASSERT_TRUE(prefs->copyValue(from, "history.backup"));
    EXPECT_EQ(spy.count(), 1);
    ASSERT_TRUE(prefs->setBytes(from, "two"));
    EXPECT_EQ(prefs->bytesValue("history.backup"), QByteArray("one"));
    auto reopened = prefs.reopen();
    EXPECT_EQ(reopened->bytesValue("history.backup"), QByteArray("one"));
    EXPECT_EQ(reopened->bytesValue(from), QByteArray("two"));
    ASSERT_TRUE(prefs->copyValue(from, "history.backup"));
    EXPECT_EQ(prefs.reopen()->bytesValue("history.backup"), QByteArray("two"));
    prefs->remove("history.backup");
  }
  prefs->waitForWrites();
  EXPECT_FALSE(prefs->copyValue("absent", "history.backup"));
  EXPECT_FALSE(prefs->contains("history.backup"));
  EXPECT_EQ(QDir(prefs->dataFolder()).entryList(QDir::Files),
            QStringList{"history.value"}); // no staging names left behind
}

// What views listen to: one valueChanged per write that changed what a key holds, none for a
// write of the value it already holds, in the INI file or in a data file, also after a reopen.
TEST(Preferences, ValueChangedComesOncePerRealChange) {
  TempPreferences prefs;
  prefs->setBool("nightShiftEnabled", true);
  prefs->setInt("nightShiftStartHour", 19);
  prefs->setString("soundPack", "gentle");
  prefs->setBytes("history", "one");
  prefs->waitForWrites();
  auto reopened = prefs.reopen();

  struct Write {
    const char *name;
    std::function<void(Preferences &)> write;
    int changes;
  };
  const Write writes[] = {
      {"same boolean", [](Preferences &p) { p.setBool("nightShiftEnabled", true); }, 0},
      {"other boolean", [](Preferences &p) { p.setBool("nightShiftEnabled", false); }, 1},
      {"same number", [](Preferences &p) { p.setInt("nightShiftStartHour", 19); }, 0},
      {"other number", [](Preferences &p) { p.setInt("nightShiftStartHour", 20); }, 1},
      {"number as text", [](Preferences &p) { p.setString("nightShiftStartHour", "20"); }, 1},
      {"same text", [](Preferences &p) { p.setString("soundPack", "gentle"); }, 0},
      {"other text", [](Preferences &p) { p.setString("soundPack", "playful"); }, 1},
      {"same data", [](Preferences &p) { p.setBytes("history", "one"); }, 0},
      {"other data", [](Preferences &p) { p.setBytes("history", "two"); }, 1},
      {"copy", [](Preferences &p) { p.copyValue("history", "history.backup"); }, 1},
      {"same copy", [](Preferences &p) { p.copyValue("history", "history.backup"); }, 0},
      {"removal", [](Preferences &p) { p.remove("soundPack"); }, 1},
      {"removal of nothing", [](Preferences &p) { p.remove("soundPack"); }, 0},
  };
  for (const Write &w : writes) {
    SCOPED_TRACE(w.name);
    QSignalSpy changed(reopened.get(), &Preferences::valueChanged);
    QSignalSpy written(reopened.get(), &Preferences::changed);
    w.write(*reopened);
    EXPECT_EQ(changed.count(), w.changes);
    EXPECT_EQ(written.count(), 1); // every write is still announced as such
  }
}

// A large value is held in memory only until its file holds it; it is read from the file after
// that, its backup copy is a link to (or a copy of) that file rather than a second write of
// bytes read back, and writing the same bytes again leaves the file as it is.
TEST(PreferencesDataFiles, ALargeValueLivesInItsFileOnceWritten) {
  testsupport::TempPreferences prefs;
  const QByteArray first(PreferenceDataFiles::heldValueBytes + 1000, 'a');
  const QByteArray second = first + "and more";
  ASSERT_TRUE(prefs->setData("history", {first.left(10), first.mid(10)}));
  ASSERT_EQ(prefs->waitForWrites(), QStringList());
  const QString file = prefs->dataFolder() + "/history.value";
  const QString backup = prefs->dataFolder() + "/history.backup.value";

  // Changed behind the store's back: what it reads now comes from the file.
  QByteArray edited = first;
  edited[0] = 'e';
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(edited);
  }
  EXPECT_EQ(prefs->bytesValue("history"), edited);

  const qint64 written = prefs->dataBytesWritten();
  ASSERT_TRUE(prefs->copyValue("history", "history.backup"));
  ASSERT_TRUE(prefs->setData("history", {second}, "history.backup"));
  ASSERT_EQ(prefs->waitForWrites(), QStringList());
  EXPECT_EQ(prefs->dataBytesWritten(), written + second.size()); // the backup is a link
  EXPECT_EQ(fileBytes(backup), edited);
  EXPECT_EQ(prefs->bytesValue("history.backup"), edited);

  // The same bytes once more: a new write, but the file stays.
  const ino_t inode = inodeOf(file);
  ASSERT_TRUE(prefs->setData("history", {second}));
  ASSERT_EQ(prefs->waitForWrites(), QStringList());
  EXPECT_EQ(inodeOf(file), inode);
  EXPECT_EQ(prefs->dataBytesWritten(), written + second.size());

  // No link can be made (its staging name is taken by a folder): the file is copied.
  ASSERT_TRUE(QDir().mkpath(backup + ".link/inside"));
  ASSERT_TRUE(prefs->copyValue("history", "history.backup"));
  ASSERT_TRUE(prefs->setData("history", {first}, "history.backup"));
  ASSERT_EQ(prefs->waitForWrites(), QStringList());
  EXPECT_EQ(prefs->dataBytesWritten(), written + 2 * second.size() + first.size());
  auto reopened = prefs.reopen();
  EXPECT_EQ(reopened->bytesValue("history.backup"), second);
  EXPECT_EQ(reopened->bytesValue("history"), first);
}

// A copy made from a large value's file before the file took the copy: until then the copy is
// read from the original's file, and a copy of the copy finds it there too.
TEST(PreferencesDataFiles, ACopyOfALargeValueReadsFromTheFileThatHoldsIt) {
  testsupport::TempPreferences prefs;
  const QByteArray value(PreferenceDataFiles::heldValueBytes * 2, 'v');
  ASSERT_TRUE(prefs->setBytes("history", value));
  prefs->waitForWrites();
  auto reopened = prefs.reopen(); // holds nothing in memory
  ASSERT_TRUE(reopened->copyValue("history", "copy"));
  ASSERT_TRUE(reopened->copyValue("copy", "copy.2"));
  EXPECT_EQ(reopened->bytesValue("copy"), value);
  EXPECT_EQ(reopened->bytesValue("copy.2"), value);
  ASSERT_EQ(reopened->waitForWrites(), QStringList());
  reopened->remove("history");
  reopened->waitForWrites();
  EXPECT_EQ(reopened->bytesValue("copy.2"), value);
  EXPECT_EQ(Preferences(prefs.path()).bytesValue("copy"), value);
}

// A data value decoded aside is taken once, and only while its key still holds the bytes that
// were read; values in memory, dropped, undecodable or written meanwhile are left to the reader,
// and so is one still waiting for a thread while the others are busy.
TEST(PreferenceDataPrefetch, ADecodedValueCountsOnlyForTheBytesItWasReadFrom) {
  TempPreferences prefs;
  const int threads = PreferenceDataPrefetch::threadCount();
  QStringList keys = {"a", "written", "bad", "kept", "dropped.1", "dropped.2", "late"};
  for (int index = 0; index < threads; ++index)
    keys.append(QStringLiteral("busy.%1").arg(index));
  for (const QString &key : std::as_const(keys))
    prefs->setBytes(key, key.toUtf8() + " bytes");
  auto opened = prefs.reopen();
  PreferenceDataPrefetch &prefetch = opened->prefetch();
  std::atomic<int> decoded = 0;
  std::atomic<bool> onThisThread = false;
  const auto decode = [&](const QByteArray &bytes) -> std::optional<std::any> {
    onThisThread = onThisThread || QThread::currentThread() == qApp->thread();
    ++decoded;
    if (bytes.startsWith("bad"))
      return std::nullopt;
    return std::any(QString::fromUtf8(bytes));
  };
  const auto taken = [&](const QString &key) -> std::optional<QString> {
    const std::optional<std::any> value = prefetch.take(key);
    return value ? std::optional(std::any_cast<QString>(*value)) : std::nullopt;
  };
  const auto decodedReaches = [&](int count) {
    QElapsedTimer clock;
    clock.start();
    while (decoded < count && !clock.hasExpired(5000))
      QThread::msleep(1);
    return decoded == count;
  };

  for (const char *key : {"a", "written", "bad", "kept", "absent"})
    prefetch.start(key, decode);
  ASSERT_TRUE(decodedReaches(4));
  opened->setBytes("written", "newer bytes");
  EXPECT_EQ(taken("a"), "a bytes");
  EXPECT_EQ(taken("a"), std::nullopt) << "taken once";
  EXPECT_EQ(taken("written"), std::nullopt);
  EXPECT_EQ(taken("bad"), std::nullopt);
  EXPECT_EQ(taken("absent"), std::nullopt);
  EXPECT_EQ(opened->bytesValue("written"), "newer bytes");
  EXPECT_FALSE(onThisThread);

  // Held in memory (just written): read where it is asked for, not aside.
  prefetch.start("written", decode);
  prefetch.start("dropped.1", decode);
  prefetch.start("dropped.2", decode);
  prefetch.drop("dropped.");
  EXPECT_EQ(taken("written"), std::nullopt);
  EXPECT_EQ(taken("dropped.1"), std::nullopt);
  EXPECT_EQ(taken("dropped.2"), std::nullopt);

  // Every thread busy: a later value is not waited for.
  std::mutex gate;
  std::unique_lock closed(gate);
  std::atomic<int> busy = 0;
  for (int index = 0; index < threads; ++index) {
    prefetch.start(QStringLiteral("busy.%1").arg(index),
                   [&](const QByteArray &) -> std::optional<std::any> {
                     ++busy;
                     const std::lock_guard passed(gate);
                     return std::any(QString());
                   });
  }
  prefetch.start("late", decode);
  QElapsedTimer clock;
  clock.start();
  while (busy < threads && !clock.hasExpired(5000))
    QThread::msleep(1);
  ASSERT_EQ(busy, threads);
  EXPECT_EQ(taken("late"), std::nullopt);
  closed.unlock();
  EXPECT_EQ(taken("busy.0"), QString());
  // "kept" and the other busy ones are never taken: the store waits for its threads as it goes.
  opened.reset();
}
