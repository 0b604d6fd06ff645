#include "transcript/EmoticonPackReader.h"
#include "EmoticonPackFixture.h"
#include "MessageStyleFixture.h"
#include "transcript/EmoticonPackManager.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMap>
#include <QTemporaryDir>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <plist/plist.h>

using namespace emoticonfixture;

namespace {

const QString packReaderInvalid = QString::fromUtf8(EmoticonPackError::invalidPropertyList);
const QString packReaderNoImages = QString::fromUtf8(EmoticonPackError::noUsableImages);
const QString packReaderTooLarge = QString::fromUtf8(EmoticonPackError::imageTooLarge);
const QString packReaderUnreadable =
    QStringLiteral("The file “Emoticons.plist” is not a readable property list.");

QString packReaderPlistPath(const QString &pack) {
  return pack + QStringLiteral("/Emoticons.plist");
}

// A property list of exactly `size` bytes: the given one padded with white space inside its
// "Emoticons" dictionary.
QByteArray packReaderPaddedList(const QList<Entry> &entries, qsizetype size) {
  const qsizetype base = propertyList(entries).size();
  return propertyList(entries, QByteArray(size - base, ' '));
}

QByteArray packReaderBinary(const QByteArray &xml) {
  plist_t node = nullptr;
  plist_from_xml(xml.constData(), static_cast<uint32_t>(xml.size()), &node);
  char *bytes = nullptr;
  uint32_t length = 0;
  plist_to_bin(node, &bytes, &length);
  QByteArray binary(bytes, length);
  plist_to_bin_free(bytes);
  plist_free(node);
  return binary;
}

// A decodable PNG made exactly `size` bytes long by data after its end.
void packReaderWritePaddedPng(const QString &path, qsizetype size) {
  writeImage(path, "png");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write(QByteArray(size - file.size(), '\0'));
}

struct PackReaderCase {
  std::string name;
  // Fills the pack folder; `outside` is a folder beside it.
  std::function<void(const QString &pack, const QString &outside)> setup;
  // The failure expected, or the aliases taken with their images relative to the pack.
  std::optional<QString> error;
  QMap<QString, QString> images = {};
};

void PrintTo(const PackReaderCase &c, std::ostream *out) {
  *out << c.name;
}

class EmoticonPackReaderCases : public testing::TestWithParam<PackReaderCase> {};

TEST_P(EmoticonPackReaderCases, ReadsOrRejects) {
  QTemporaryDir dir;
  const QString pack = makeFolder(dir.filePath(QStringLiteral("Classic.QuorvexEmojis")));
  const QString outside = makeFolder(dir.filePath(QStringLiteral("outside")));
  GetParam().setup(pack, outside);

  const EmoticonPackReadResult result = EmoticonPackManager::read(pack);
  if (GetParam().error) {
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->text(), *GetParam().error);
    EXPECT_FALSE(result.pack);
    return;
  }
  ASSERT_TRUE(result.pack) << result.error->text().toStdString();
  const QString root = QFileInfo(pack).canonicalFilePath() + QLatin1Char('/');
  QMap<QString, QString> images;
  for (auto it = result.pack->images.cbegin(); it != result.pack->images.cend(); ++it)
    images.insert(it.key(), it.value().toLocalFile().remove(root));
  EXPECT_EQ(images, GetParam().images);
  EXPECT_EQ(result.pack->id, "Classic.QuorvexEmojis");
  EXPECT_EQ(result.pack->name, "Classic");
  EXPECT_EQ(result.pack->dataURLs.size(), QSet<QString>(images.cbegin(), images.cend()).size());
}

const QString packReaderLong80 = QStringLiteral("\U0001F44D\U0001F3FD").repeated(80);
const QString packReaderLong81 = QStringLiteral("\U0001F44D\U0001F3FD").repeated(81);

INSTANTIATE_TEST_SUITE_P(
    EmoticonPackReader, EmoticonPackReaderCases,
    testing::Values(
        PackReaderCase{"ValueThatIsNoDictionaryRejectsThePack",
                       [](const QString &pack, const QString &) {
                         writeImage(pack + "/a.png");
                         writeFile(packReaderPlistPath(pack),
                                   propertyList({{"a.png", {":)"}}},
                                                "<key>b.png</key><string>x</string>"));
                       },
                       packReaderInvalid},
        PackReaderCase{"EquivalentsHoldingANumberSkipOnlyThatEntry",
                       [](const QString &pack, const QString &) {
                         writeImage(pack + "/a.png");
                         writeImage(pack + "/b.png");
                         writeFile(packReaderPlistPath(pack),
                                   propertyList({{"a.png", {":)"}}},
                                                "<key>b.png</key><dict><key>Equivalents</key>"
                                                "<array><string>:(</string><integer>3</integer>"
                                                "</array></dict>"
                                                "<key>c.png</key><dict/>"));
                       },
                       std::nullopt,
                       {{":)", "a.png"}}},
        PackReaderCase{"TopLevelNotADictionary",
                       [](const QString &pack, const QString &) {
                         writeFile(packReaderPlistPath(pack),
                                   "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/>"
                                   "</plist>");
                       },
                       packReaderInvalid},
        PackReaderCase{"EmoticonsMissing",
                       [](const QString &pack, const QString &) {
                         writeFile(packReaderPlistPath(pack),
                                   "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                   "<key>Other</key><dict/></dict></plist>");
                       },
                       packReaderInvalid},
        PackReaderCase{"EmoticonsNotADictionary",
                       [](const QString &pack, const QString &) {
                         writeFile(packReaderPlistPath(pack),
                                   "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                   "<key>Emoticons</key><array/></dict></plist>");
                       },
                       packReaderInvalid},
        PackReaderCase{"NotAPropertyList",
                       [](const QString &pack, const QString &) {
                         writeFile(packReaderPlistPath(pack), "no property list here");
                       },
                       packReaderUnreadable},
        PackReaderCase{"NoPropertyListFile", [](const QString &, const QString &) {},
                       QStringLiteral("No such file or directory")},
        // libplist would overflow its stack on these.
        PackReaderCase{"PropertyListOf200000NestedArrays",
                       [](const QString &pack, const QString &) {
                         writeFile(packReaderPlistPath(pack),
                                   messagestylefixture::nestedXmlArrays(200'000, false));
                       },
                       packReaderUnreadable},
        PackReaderCase{"BinaryPropertyListOf200000NestedArrays",
                       [](const QString &pack, const QString &) {
                         writeFile(packReaderPlistPath(pack),
                                   messagestylefixture::nestedBinaryArrays(200'000));
                       },
                       packReaderUnreadable},
        // libplist would abort the process on reading this alias.
        PackReaderCase{"AliasHoldingANulByte",
                       [](const QString &pack, const QString &) {
                         writeImage(pack + "/a.png");
                         writeFile(packReaderPlistPath(pack),
                                   propertyList({{"a.png", {":" + QString(QChar(0)) + ")"}}}));
                       },
                       packReaderUnreadable},
        PackReaderCase{"PropertyListThatIsAPipe",
                       [](const QString &pack, const QString &) {
                         messagestylefixture::placeHostile(packReaderPlistPath(pack),
                                                           messagestylefixture::Hostile::pipe);
                       },
                       packReaderInvalid},
        PackReaderCase{"BinaryPropertyList",
                       [](const QString &pack, const QString &) {
                         writeImage(pack + "/a.png");
                         writeFile(packReaderPlistPath(pack),
                                   packReaderBinary(propertyList({{"a.png", {":)"}}})));
                       },
                       std::nullopt,
                       {{":)", "a.png"}}},
        PackReaderCase{"PropertyListAtTheLimit",
                       [](const QString &pack, const QString &) {
                         writeImage(pack + "/a.png");
                         writeFile(packReaderPlistPath(pack),
                                   packReaderPaddedList({{"a.png", {":)"}}}, 1'999'999));
                       },
                       std::nullopt,
                       {{":)", "a.png"}}},
        PackReaderCase{"PropertyListOverTheLimit",
                       [](const QString &pack, const QString &) {
                         writeImage(pack + "/a.png");
                         writeFile(packReaderPlistPath(pack),
                                   packReaderPaddedList({{"a.png", {":)"}}}, 2'000'000));
                       },
                       packReaderInvalid},
        PackReaderCase{"KeyWithoutExtensionFindsTheGif",
                       [](const QString &pack, const QString &) {
                         writeImage(pack + "/smile.gif");
                         writeFile(packReaderPlistPath(pack), propertyList({{"smile", {":)"}}}));
                       },
                       std::nullopt,
                       {{":)", "smile.gif"}}},
        PackReaderCase{"JpegIsNoAddedExtension",
                       [](const QString &pack, const QString &) {
                         writeImage(pack + "/smile.jpeg", "jpeg");
                         writeFile(packReaderPlistPath(pack), propertyList({{"smile", {":)"}}}));
                       },
                       packReaderNoImages},
        PackReaderCase{"KeyWithJpegExtension",
                       [](const QString &pack, const QString &) {
                         writePack(pack, {{"smile.jpeg", {":)"}}});
                       },
                       std::nullopt,
                       {{":)", "smile.jpeg"}}},
        PackReaderCase{"ImagesInSubfoldersAndLinksInsideThePack",
                       [](const QString &pack, const QString &) {
                         writeImage(makeFolder(pack + "/faces") + "/smile.png");
                         QFile::link(pack + "/faces/smile.png", pack + "/grin.png");
                         writeFile(
                             packReaderPlistPath(pack),
                             propertyList({{"faces/smile.png", {":)"}}, {"grin.png", {":D"}}}));
                       },
                       std::nullopt,
                       {{":)", "faces/smile.png"}, {":D", "faces/smile.png"}}},
        PackReaderCase{"KeysLeadingOutOfThePackAreSkipped",
                       [](const QString &pack, const QString &outside) {
                         writeImage(pack + "/a.png");
                         writeImage(outside + "/secret.png");
                         QFile::link(outside + "/secret.png", pack + "/link.png");
                         writeFile(packReaderPlistPath(pack),
                                   propertyList({{"a.png", {":)"}},
                                                 {"../outside/secret.png", {":("}},
                                                 {outside + "/secret.png", {":P"}},
                                                 {"link.png", {";)"}}}));
                       },
                       std::nullopt,
                       {{":)", "a.png"}}},
        PackReaderCase{
            "FilesThatAreNoImagesOrOfOtherTypesAreSkipped",
            [](const QString &pack, const QString &) {
              writeImage(pack + "/a.png");
              writeFile(pack + "/text.png", "not an image");
              writeImage(pack + "/b.bmp", "bmp");
              writeFile(packReaderPlistPath(pack),
                        propertyList({{"a.png", {":)"}}, {"text.png", {":("}}, {"b.bmp", {":P"}}}));
            },
            std::nullopt,
            {{":)", "a.png"}}},
        PackReaderCase{"NoUsableImage",
                       [](const QString &pack, const QString &) {
                         writeFile(packReaderPlistPath(pack), propertyList({{"gone.png", {":)"}}}));
                       },
                       packReaderNoImages},
        PackReaderCase{"FirstKeyInCodePointOrderKeepsAnAlias",
                       [](const QString &pack, const QString &) {
                         writePack(pack, {{"b.png", {":)", ":D"}}, {"a.png", {":)"}}});
                       },
                       std::nullopt,
                       {{":)", "a.png"}, {":D", "b.png"}}},
        PackReaderCase{"AliasesUpTo80CharactersNonEmpty",
                       [](const QString &pack, const QString &) {
                         writePack(pack, {{"a.png", {packReaderLong80, packReaderLong81, ""}}});
                       },
                       std::nullopt,
                       {{packReaderLong80, "a.png"}}},
        PackReaderCase{"ImageAtTheLimit",
                       [](const QString &pack, const QString &) {
                         packReaderWritePaddedPng(pack + "/a.png", 4'999'999);
                         writeFile(packReaderPlistPath(pack), propertyList({{"a.png", {":)"}}}));
                       },
                       std::nullopt,
                       {{":)", "a.png"}}},
        PackReaderCase{"ImageOverTheLimitFailsThePack",
                       [](const QString &pack, const QString &) {
                         writeImage(pack + "/a.png");
                         packReaderWritePaddedPng(pack + "/b.png", 5'000'000);
                         writeFile(packReaderPlistPath(pack),
                                   propertyList({{"a.png", {":)"}}, {"b.png", {":("}}}));
                       },
                       packReaderTooLarge}),
    [](const testing::TestParamInfo<PackReaderCase> &row) { return row.param.name; });

// Every accepted format decodes (TIFF and WebP through the image-format plugins) and is
// inlined with its MIME type.
TEST(EmoticonPackReader, InlinesEveryAcceptedFormatAsADataURLThatDecodes) {
  const QList<std::pair<QString, QString>> files = {
      {"x.PNG", "image/png"}, {"y.jpg", "image/jpeg"},  {"z.jpeg", "image/jpeg"},
      {"g.gif", "image/gif"}, {"t.tiff", "image/tiff"}, {"w.webp", "image/webp"}};
  QTemporaryDir dir;
  QList<Entry> entries;
  for (const auto &[file, type] : files)
    entries.append({file, {file}});
  const QString pack = makeFolder(dir.filePath("Formats"));
  for (const auto &[file, type] : files)
    writeImage(pack + "/" + file, QFileInfo(file).suffix().toLower().toLatin1().constData());
  writeFile(packReaderPlistPath(pack), propertyList(entries));

  const EmoticonPackReadResult result = EmoticonPackReader::read(pack);
  ASSERT_TRUE(result.pack);
  EXPECT_EQ(result.pack->name, "Formats");
  for (const auto &[file, type] : files) {
    SCOPED_TRACE(file.toStdString());
    ASSERT_TRUE(result.pack->images.contains(file));
    const QString dataURL = result.pack->dataURLs.value(result.pack->images.value(file));
    const QString prefix = "data:" + type + ";base64,";
    ASSERT_TRUE(dataURL.startsWith(prefix)) << dataURL.left(40).toStdString();
    QByteArray bytes = QByteArray::fromBase64(dataURL.sliced(prefix.size()).toLatin1());
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    EXPECT_FALSE(reader.read().isNull()) << reader.errorString().toStdString();
  }
}

TEST(EmoticonPackReader, ItemsGroupAliasesByImage) {
  QTemporaryDir dir;
  const QString pack = writePack(dir.filePath("Items"), {{"smile.png", {":-)", "(smile)", ":)"}},
                                                         {"heart.png", {"<3"}},
                                                         {"item10.png", {"item10"}},
                                                         {"item9.png", {"item9"}}});
  const EmoticonPackReadResult result = EmoticonPackReader::read(pack);
  ASSERT_TRUE(result.pack);
  QList<QStringList> aliases;
  for (const EmoticonPack::Item &item : result.pack->items())
    aliases.append(item.aliases);
  EXPECT_EQ(aliases, (QList<QStringList>{{":)", ":-)", "(smile)"}, {"<3"}, {"item9"}, {"item10"}}));
}

} // namespace
