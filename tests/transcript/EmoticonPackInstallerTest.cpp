#include "EmoticonPackFixture.h"
#include "support/TestSupport.h"
#include "transcript/EmoticonPackManager.h"
#include "transcript/EmoticonPackReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace emoticonfixture;

namespace {

// One entry of a zip fixture. data is the entry's bytes (followed by zeros zero bytes), or a
// link's target; mode is the Unix mode with its file type (by default a file or, for a name
// ending in "/", a folder); claimedSize and claimedChecksum make the headers lie about the
// entry's size and its CRC-32.
struct PackInstallerZipEntry {
  PackInstallerZipEntry(const QString &entryName, const QByteArray &entryData = {},
                        qint64 zeroCount = 0, std::optional<int> entryMode = std::nullopt,
                        std::optional<qint64> claimed = std::nullopt,
                        std::optional<qint64> checksum = std::nullopt)
      : name(entryName), data(entryData), zeros(zeroCount), mode(entryMode), claimedSize(claimed),
        claimedChecksum(checksum) {}
  QString name;
  QByteArray data;
  qint64 zeros = 0;
  std::optional<int> mode;
  std::optional<qint64> claimedSize;
  std::optional<qint64> claimedChecksum;
};

constexpr int packInstallerLinkMode = 0120777;
constexpr int packInstallerLockedFolderMode = 0040000;
constexpr int packInstallerLockedFileMode = 0100000;

// Zip fixtures are written with Python's zipfile, which can write what well-behaved archivers
// refuse to: climbing and absolute names, link entries, sizes and checksums that lie.
constexpr auto packInstallerZipScript = R"(
import base64, json, stat, struct, sys, zipfile
out, spec = sys.argv[1], json.load(open(sys.argv[2]))
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as archive:
    for entry in spec:
        info = zipfile.ZipInfo(entry['name'])
        info.compress_type = zipfile.ZIP_DEFLATED
        if entry['mode'] >= 0:
            mode = entry['mode']
        elif entry['name'].endswith('/'):
            mode = stat.S_IFDIR | 0o755
        else:
            mode = stat.S_IFREG | 0o644
        info.external_attr = mode << 16
        archive.writestr(info, base64.b64decode(entry['data']) + b'\0' * entry['zeros'])
data = bytearray(open(out, 'rb').read())
for entry in spec:
    name = entry['name'].encode()
    # The CRC-32 and the uncompressed size in the local header and in the central directory.
    for signature, name_length, crc, size, header in ((b'PK\x03\x04', 26, 14, 22, 30),
                                                      (b'PK\x01\x02', 28, 16, 24, 46)):
        at = data.find(signature)
        while at >= 0:
            length = struct.unpack_from('<H', data, at + name_length)[0]
            if data[at + header:at + header + length] == name:
                if entry['claimed'] >= 0:
                    struct.pack_into('<I', data, at + size, entry['claimed'])
                if entry['checksum'] >= 0:
                    struct.pack_into('<I', data, at + crc, entry['checksum'])
            at = data.find(signature, at + 4)
open(out, 'wb').write(data)
)";

QString packInstallerZip(const QString &path, const QList<PackInstallerZipEntry> &entries) {
  QJsonArray spec;
  for (const PackInstallerZipEntry &entry : entries) {
    spec.append(QJsonObject{{"name", entry.name},
                            {"data", QString::fromLatin1(entry.data.toBase64())},
                            {"zeros", entry.zeros},
                            {"mode", entry.mode.value_or(-1)},
                            {"claimed", entry.claimedSize.value_or(-1)},
                            {"checksum", entry.claimedChecksum.value_or(-1)}});
  }
  const QString specPath = path + ".json";
  writeFile(specPath, QJsonDocument(spec).toJson());
  QProcess python;
  python.start("/usr/bin/python3", {"-c", packInstallerZipScript, path, specPath});
  EXPECT_TRUE(python.waitForFinished(60000));
  EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  QFile::remove(specPath);
  return path;
}

QByteArray packInstallerRead(const QString &path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll();
}

QByteArray packInstallerPNG() {
  QTemporaryDir dir;
  writeImage(dir.filePath("x.png"));
  return packInstallerRead(dir.filePath("x.png"));
}

QStringList packInstallerEntries(const QString &folder) {
  return QDir(folder).entryList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The store under a data home of the test's own, sources in a folder of their own, and the
// temporary folder pointed elsewhere so that whatever the installer leaves there shows.
struct PackInstallerHome {
  testsupport::TempDataHome home;
  QTemporaryDir sources;
  QTemporaryDir temporary;
  QByteArray savedTemporary = qgetenv("TMPDIR");
  testsupport::TempPreferences preferences;

  PackInstallerHome() { qputenv("TMPDIR", temporary.path().toUtf8()); }
  ~PackInstallerHome() {
    if (savedTemporary.isNull())
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", savedTemporary);
  }
  QString store() const { return home.dir.filePath("Quorvex 5/Emoticons"); }
  QString source(const QString &name) const { return sources.filePath(name); }
  // Working folders left in the temporary folder or staging folders left in the store.
  QStringList leftovers() const {
    QStringList left = packInstallerEntries(temporary.path());
    for (const QString &entry : packInstallerEntries(store())) {
      if (entry.startsWith(".install-"))
        left.append(entry);
    }
    return left;
  }
};

// Only the images with accepted aliases are copied, in path order as n.ext with their own
// extension's case, under a newly written property list; the pack is chosen and the
// Preferences asked for. Installing under the same name again replaces the installed copy.
TEST(EmoticonPackInstaller, InstallsACleanedCopyOfAFolder) {
  PackInstallerHome home;
  EmoticonPackManager manager(*home.preferences, home.store());
  const QString source = makeFolder(home.source("Classic.QUORVEXEMOJIS"));
  writeImage(source + "/smile.png");
  writeImage(source + "/wink.GIF");
  writeImage(source + "/unused.png");
  writeFile(source + "/notes.txt", "not copied");
  writeFile(source + "/Emoticons.plist",
            propertyList(
                {{"smile.png", {":)", ":-)"}}, {"wink.GIF", {";)"}}, {"unused.png", {":)", ""}}}));
  const qint64 revision = manager.revision();

  ASSERT_EQ(manager.install(source), std::nullopt);
  const QString installed = home.store() + "/Classic.QUORVEXEMOJIS";
  EXPECT_EQ(packInstallerEntries(installed), (QStringList{"0.png", "1.GIF", "Emoticons.plist"}));
  EXPECT_EQ(packInstallerRead(installed + "/0.png"), packInstallerRead(source + "/smile.png"));
  EXPECT_EQ(packInstallerRead(installed + "/1.GIF"), packInstallerRead(source + "/wink.GIF"));
  const EmoticonPackReadResult reread = EmoticonPackReader::read(installed);
  ASSERT_TRUE(reread.pack);
  EXPECT_EQ(reread.pack->images,
            (QMap<QString, QUrl>{{":)", QUrl::fromLocalFile(installed + "/0.png")},
                                 {":-)", QUrl::fromLocalFile(installed + "/0.png")},
                                 {";)", QUrl::fromLocalFile(installed + "/1.GIF")}}));
  EXPECT_EQ(manager.selection(), "Classic.QUORVEXEMOJIS");
  EXPECT_EQ(home.preferences->stringValue("emoticonPack"), "Classic.QUORVEXEMOJIS");
  EXPECT_EQ(manager.appliedName(), "Classic");
  EXPECT_EQ(manager.revision(), revision + 2);
  const std::optional<QUuid> firstRequest = manager.pendingPreferencesRequest();
  EXPECT_TRUE(firstRequest);
  EXPECT_TRUE(home.leftovers().isEmpty()) << home.leftovers().join(", ").toStdString();

  writeFile(source + "/Emoticons.plist", propertyList({{"wink.GIF", {";)"}}}));
  ASSERT_EQ(manager.install(source), std::nullopt);
  EXPECT_EQ(packInstallerEntries(home.store()), (QStringList{"Classic.QUORVEXEMOJIS"}));
  EXPECT_EQ(packInstallerEntries(installed), (QStringList{"0.GIF", "Emoticons.plist"}));
  EXPECT_EQ(manager.packs().size(), 1);
  EXPECT_EQ(manager.revision(), revision + 4);
  EXPECT_NE(manager.pendingPreferencesRequest(), firstRequest);
  EXPECT_TRUE(home.leftovers().isEmpty()) << home.leftovers().join(", ").toStdString();
}

// An archive of a pack's contents installs from its root, an archive of a pack folder (with
// the resource forks some archivers add) from that folder; either way the installed folder is
// named after the archive. A folder the archive gives no permissions is removed all the same.
TEST(EmoticonPackInstaller, InstallsAZippedPack) {
  PackInstallerHome home;
  EmoticonPackManager manager(*home.preferences, home.store());
  const QByteArray picture = packInstallerPNG();
  const QByteArray list = propertyList({{"smile.png", {":)"}}, {"wink.png", {";)"}}});
  const QList<std::pair<QString, QList<PackInstallerZipEntry>>> archives = {
      {"Root.QuorvexEmojis",
       {{"Emoticons.plist", list},
        {"smile.png", picture},
        {"wink.png", picture},
        {"locked/", {}, 0, packInstallerLockedFolderMode},
        {"locked/inside.png", picture, 0, packInstallerLockedFileMode}}},
      {"Folder.quorvexemojis",
       {{"Inner.QuorvexEmojis/", {}},
        {"Inner.QuorvexEmojis/Emoticons.plist", list},
        {"Inner.QuorvexEmojis/smile.png", picture},
        {"Inner.QuorvexEmojis/wink.png", picture},
        {"__MACOSX/Inner.QuorvexEmojis/._smile.png", "fork"},
        {".DS_Store", "hidden"}}},
  };
  for (const auto &[name, entries] : archives) {
    SCOPED_TRACE(name.toStdString());
    ASSERT_EQ(manager.install(packInstallerZip(home.source(name), entries)), std::nullopt);
    EXPECT_EQ(packInstallerEntries(home.store() + "/" + name),
              (QStringList{"0.png", "1.png", "Emoticons.plist"}));
    EXPECT_EQ(manager.selection(), name);
    EXPECT_TRUE(home.leftovers().isEmpty()) << home.leftovers().join(", ").toStdString();
  }
}

struct PackInstallerRefusal {
  const char *name;
  std::function<QString(const PackInstallerHome &)> source;
  QString message;
};

// Every refusal: its sentence (or the system's reason), nothing left in the temporary folder
// or the store, the manager as it was.
TEST(EmoticonPackInstaller, RefusesUnsafeOrOversizedPacksLeavingNothingBehind) {
  const QByteArray picture = packInstallerPNG();
  const QByteArray list = propertyList({{"smile.png", {":)"}}});
  const auto zip = [](const char *name, QList<PackInstallerZipEntry> entries) {
    return [name, entries](const PackInstallerHome &home) {
      return packInstallerZip(home.source(name), entries);
    };
  };
  const QString missing = [] {
    QFile file(QDir::tempPath() + "/no such file");
    file.open(QIODevice::ReadOnly);
    return file.errorString();
  }();
  const QList<PackInstallerRefusal> refusals = {
      {"other extension",
       [](const PackInstallerHome &home) { return makeFolder(home.source("Classic.zip")); },
       "Choose a .QuorvexEmojis pack."},
      {"missing archive",
       [](const PackInstallerHome &home) { return home.source("Gone.QuorvexEmojis"); }, missing},
      {"archive too large",
       [](const PackInstallerHome &home) {
         QFile file(home.source("Huge.QuorvexEmojis"));
         EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(25'000'000));
         return file.fileName();
       },
       "The pack archive is too large."},
      {"not an archive",
       [](const PackInstallerHome &home) {
         writeFile(home.source("Text.QuorvexEmojis"), "just text");
         return home.source("Text.QuorvexEmojis");
       },
       "Invalid pack archive."},
      {"climbing name",
       zip("Climb.QuorvexEmojis",
           {{"Emoticons.plist", list}, {"smile.png", picture}, {"sub/../../smile.png", picture}}),
       "Invalid pack archive."},
      {"absolute name",
       zip("Absolute.QuorvexEmojis",
           {{"Emoticons.plist", list}, {"smile.png", picture}, {"/tmp/smile.png", picture}}),
       "Invalid pack archive."},
      {"link entry",
       zip("Link.QuorvexEmojis",
           {{"Emoticons.plist", list}, {"smile.png", "/etc/passwd", 0, packInstallerLinkMode}}),
       "The archive is too large or contains symbolic links."},
      {"listed too large",
       zip("Listed.QuorvexEmojis", {{"Emoticons.plist", list}, {"smile.png", picture, 50'000'000}}),
       "The archive is too large or contains symbolic links."},
      {"listing that lies",
       zip("Lying.QuorvexEmojis",
           {{"Emoticons.plist", list}, {"smile.png", picture, 50'000'000, std::nullopt, 100}}),
       "The archive is too large or contains symbolic links."},
      {"damaged entry",
       zip("Damaged.QuorvexEmojis",
           {{"Emoticons.plist", list},
            {"smile.png", picture, 0, std::nullopt, std::nullopt, 0xDEADBEEF}}),
       "The archive couldn’t be opened."},
      {"two folders",
       zip("Two.QuorvexEmojis",
           {{"A/Emoticons.plist", list}, {"A/smile.png", picture}, {"B/smile.png", picture}}),
       missing},
      {"images too large to copy",
       [&picture](const PackInstallerHome &home) {
         const QString folder = makeFolder(home.source("Large.QuorvexEmojis"));
         QList<Entry> entries;
         for (int index = 0; index < 11; ++index) {
           const QString name = QString("%1.png").arg(index);
           writeFile(folder + "/" + name, picture + QByteArray(4'900'000, '\0'));
           entries.append({name, {QString(":%1:").arg(index)}});
         }
         writeFile(folder + "/Emoticons.plist", propertyList(entries));
         return folder;
       },
       "The unpacked pack is too large."},
  };

  PackInstallerHome home;
  writePack(home.store() + "/Kept.QuorvexEmojis", {{"smile.png", {":)"}}});
  EmoticonPackManager manager(*home.preferences, home.store());
  ASSERT_TRUE(manager.apply("Kept.QuorvexEmojis"));
  const qint64 revision = manager.revision();
  for (const PackInstallerRefusal &refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    const std::optional<EmoticonPackError> error = manager.install(refusal.source(home));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), refusal.message);
    EXPECT_TRUE(home.leftovers().isEmpty()) << home.leftovers().join(", ").toStdString();
    EXPECT_EQ(packInstallerEntries(home.store()), (QStringList{"Kept.QuorvexEmojis"}));
    EXPECT_EQ(manager.revision(), revision);
    EXPECT_EQ(manager.selection(), "Kept.QuorvexEmojis");
    EXPECT_FALSE(manager.pendingPreferencesRequest());
  }
}

} // namespace
