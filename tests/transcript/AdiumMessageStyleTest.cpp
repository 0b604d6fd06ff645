/*
 * Checks how an Adium message style bundle on disk is read into a style, and how one of its
 * variants is chosen and remembered. The parameterised part writes a bundle for each table row,
 * reads it back and compares the whole result, or expects a rejection; two single tests cover odd
 * spelling and a linked folder. The variant tests share a setup with its own data home and
 * preferences: they write bundles into the manager's folder, then call reload() before asking for
 * styles, as the manager is built before the bundles exist. A choice is stored under
 * "messageViewVariant." followed by the style's identifier.
 */
#include "transcript/AdiumMessageStyle.h"
#include "EmoticonPackFixture.h"
#include "MessageStyleFixture.h"
#include "support/TestSupport.h"
#include "transcript/AdiumMessageStyleManager.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace messagestylefixture;

namespace {

// The fields a read bundle is expected to have; its paths follow from where it was written.
struct StyleReadExpected {
  // These defaults are what a bundle named Chat.quorvexview gives when its dictionary holds
  // nothing but version 4: the identifier and name come from the folder name without its
  // extension. A row therefore states only the values in which it differs.
  QString id = "Chat";
  QString name = "Chat";
  int version = 4;
  std::optional<QString> defaultVariant = std::nullopt;
  QString defaultFontFamily = "-apple-system";
  int defaultFontSize = 13;
  bool showsUserIcons = true;
};

// Most rows fill this aggregate by position, so a new field belongs at the end; put in the middle,
// it would shift the values after it. Rows with designated initialisers need the declaration order
// too.
struct StyleReadCase {
  std::string name;
  QByteArray dictBody;
  std::optional<StyleReadExpected> expected; // none: rejected
  // The folder name is input as well as a place: its extension decides whether the bundle is
  // accepted, and its stem stands in for a missing identifier or name.
  QString folder = "Chat.quorvexview";
  // One content template, outgoing or incoming, is enough. Content.html at the top or
  // Incoming/Content.html is accepted, while Outgoing/Content.html with Template.html is not.
  QStringList templates = {"Content.html"};
  // Written instead of the dictionary (only as XML); an empty one means no Info.plist at all.
  std::optional<QByteArray> rawPlist = std::nullopt;
  // A named pipe stands in for Info.plist.
  bool pipePlist = false;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StyleReadCase. Without it a failure would print the raw bytes of the parameter instead of the
// row's name.
void PrintTo(const StyleReadCase &c, std::ostream *out) {
  *out << c.name;
}

class AdiumMessageStyleReadCases : public testing::TestWithParam<StyleReadCase> {};

// Runs a row once for each property list format, so that the XML and the binary form of one
// dictionary must give the same style.
TEST_P(AdiumMessageStyleReadCases, ReadsOrRejects) {
  const StyleReadCase &c = GetParam();
  QTemporaryDir dir;
  // A row that brings its own Info.plist, or a pipe, replaces the written one, so the format makes
  // no difference and one pass is enough.
  const QList<PlistFormat> formats =
      c.rawPlist || c.pipePlist ? QList<PlistFormat>{PlistFormat::xml}
                                : QList<PlistFormat>{PlistFormat::xml, PlistFormat::binary};
  for (const PlistFormat format : formats) {
    // Each format gets a parent folder of its own. The bundle folder itself keeps the row's exact
    // name, because the expected identifier and name may come from it.
    const QString path = dir.filePath(QString::number(int(format)) + "/" + c.folder);
    writeBundle(path, {.dictBody = c.dictBody, .templates = c.templates, .format = format});
    // The whole bundle is written first and only then loses its Info.plist, so the templates are
    // in place and a rejection comes from the property list alone.
    if (c.rawPlist) {
      QFile::remove(path + "/Contents/Info.plist");
      // An engaged but empty value writes nothing back, which leaves the bundle without an
      // Info.plist; the row NoInfoPlist uses this.
      if (!c.rawPlist->isEmpty())
        emoticonfixture::writeFile(path + "/Contents/Info.plist", *c.rawPlist);
    }
    if (c.pipePlist) {
      QFile::remove(path + "/Contents/Info.plist");
      // Opening a pipe for reading normally waits until something opens it for writing, and
      // nothing here does. A reader that opened it like a plain file would hang the test rather
      // than fail it.
      ASSERT_EQ(::mkfifo(QFile::encodeName(path + "/Contents/Info.plist"), 0600), 0);
    }
    SCOPED_TRACE(format == PlistFormat::xml ? "XML" : "binary");

    const std::optional<AdiumMessageStyle> style = AdiumMessageStyleBundle::read(path);
    if (!c.expected) {
      // The message is evaluated only when the expectation fails, that is when a style is present,
      // so the dereference never meets an empty optional.
      EXPECT_FALSE(style) << style->id.toStdString();
      continue;
    }
    // Ends the test body at once if nothing was read, since the comparison below dereferences the
    // style.
    ASSERT_TRUE(style);
    const StyleReadExpected &e = *c.expected;
    // Compares the style as a whole, the bundle path and resources path included, so a wrong value
    // in a field that the row does not mention fails too.
    EXPECT_EQ(*style, (AdiumMessageStyle{e.id, e.name, path, path + "/Contents/Resources",
                                         e.version, e.defaultVariant, e.defaultFontFamily,
                                         e.defaultFontSize, e.showsUserIcons}));
  }
}

// Puts the one required key, a version from 1 to 4, in front of the row's own keys. A rejection is
// then due to those keys and not to a missing version.
QByteArray styleReadV4(const QByteArray &more) {
  return "<key>MessageViewVersion</key><integer>4</integer>" + more;
}

// A valid Info.plist of exactly `size` bytes: white space pads its dictionary.
QByteArray styleReadPaddedPlist(qsizetype size) {
  // The plist without padding gives the base size, and each space adds one byte. For 262144 bytes
  // the padding is 262144 minus the base, so the size asked for must not be less than the base.
  // White space between elements leaves the dictionary's content unchanged.
  const qsizetype base = infoPlist(styleReadV4("")).size();
  return infoPlist(styleReadV4(QByteArray(size - base, ' ')));
}

// Takes the value as a whole XML element, so that a row can choose between an integer and a real.
// The other expected fields keep their defaults.
StyleReadCase styleReadFontSize(const char *name, const QByteArray &value, int expected) {
  return {.name = name,
          .dictBody = styleReadV4("<key>DefaultFontSize</key>" + value),
          .expected = StyleReadExpected{.defaultFontSize = expected}};
}

// An accepted plist is expected to give the default fields exactly, so it may hold version 4 and
// nothing else that is read. The dictionary body stays empty because the raw bytes replace it.
StyleReadCase styleReadRawPlist(const char *name, const QByteArray &plist, bool accepted) {
  return {.name = name,
          .dictBody = {},
          .expected =
              accepted ? std::optional<StyleReadExpected>(StyleReadExpected{}) : std::nullopt,
          .rawPlist = plist};
}

// Reals are truncated before the range is applied: 12.7 gives 12, and 0.9 becomes 0 and so takes
// the default 13, not the lower bound 1. In the same way version 4.9 counts as 4. The two cap rows
// sit on either side of the limit: 262144 bytes are read, 262145 are not. The row with a NUL byte
// passes the length 49 explicitly, since a plain C string would end at that byte. Row names become
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    AdiumMessageStyle, AdiumMessageStyleReadCases,
    testing::Values(
        StyleReadCase{"WithoutIdentifierOrNameTheFolderNameServesForBoth", styleReadV4(""),
                      StyleReadExpected{}},
        StyleReadCase{
            "EveryKeyIsRead",
            "<key>MessageViewVersion</key><integer>1</integer>"
            "<key>CFBundleIdentifier</key><string>com.example.chat</string>"
            "<key>CFBundleName</key><string>Chat &amp; Co</string>"
            "<key>CFBundlePackageType</key><string>AdIM</string>"
            "<key>MessageViewVersion_MinimumCompatible</key><integer>4</integer>"
            "<key>DefaultVariant</key><string>Dark</string>"
            "<key>DefaultFontFamily</key><string>Georgia</string>"
            "<key>DefaultFontSize</key><real>12.7</real>"
            "<key>ShowsUserIcons</key><false/>",
            StyleReadExpected{"com.example.chat", "Chat & Co", 1, "Dark", "Georgia", 12, false}},
        StyleReadCase{
            "ValuesOfAnotherTypeCountAsAbsent",
            styleReadV4("<key>CFBundleIdentifier</key><integer>7</integer>"
                        "<key>CFBundleName</key><true/>"
                        "<key>CFBundlePackageType</key><integer>3</integer>"
                        "<key>MessageViewVersion_MinimumCompatible</key><string>9</string>"
                        "<key>DefaultVariant</key><integer>1</integer>"
                        "<key>DefaultFontFamily</key><array/>"
                        "<key>DefaultFontSize</key><string>20</string>"
                        "<key>ShowsUserIcons</key><string>NO</string>"),
            StyleReadExpected{}},
        StyleReadCase{"NumbersStandForBooleansAndRealsAreTruncated",
                      "<key>MessageViewVersion</key><real>4.9</real>"
                      "<key>ShowsUserIcons</key><integer>0</integer>"
                      "<key>DefaultFontSize</key><true/>",
                      StyleReadExpected{.defaultFontSize = 1, .showsUserIcons = false}},
        StyleReadCase{"AnEmptyIdentifierIsTaken",
                      styleReadV4("<key>CFBundleIdentifier</key><string></string>"),
                      StyleReadExpected{.id = ""}},
        StyleReadCase{"VersionAbsent", "", std::nullopt},
        StyleReadCase{"VersionZero", "<key>MessageViewVersion</key><integer>0</integer>",
                      std::nullopt},
        StyleReadCase{"VersionFive", "<key>MessageViewVersion</key><integer>5</integer>",
                      std::nullopt},
        StyleReadCase{"VersionNegative", "<key>MessageViewVersion</key><integer>-1</integer>",
                      std::nullopt},
        StyleReadCase{"VersionAsText", "<key>MessageViewVersion</key><string>4</string>",
                      std::nullopt},
        StyleReadCase{"MinimumCompatibleFive",
                      styleReadV4("<key>MessageViewVersion_MinimumCompatible</key>"
                                  "<integer>5</integer>"),
                      std::nullopt},
        StyleReadCase{"PackageTypeInOtherCase",
                      styleReadV4("<key>CFBundlePackageType</key><string>adim</string>"),
                      std::nullopt},
        StyleReadCase{"PackageTypeOfAnApplication",
                      styleReadV4("<key>CFBundlePackageType</key><string>APPL</string>"),
                      std::nullopt},
        StyleReadCase{"OnlyTheIncomingTemplate",
                      styleReadV4(""),
                      StyleReadExpected{},
                      "Chat.quorvexview",
                      {"Incoming/Content.html"}},
        StyleReadCase{"NoContentTemplate",
                      styleReadV4(""),
                      std::nullopt,
                      "Chat.quorvexview",
                      {"Outgoing/Content.html", "Template.html"}},
        StyleReadCase{"ExtensionInAnyCase", styleReadV4(""), StyleReadExpected{},
                      "Chat.QuorvexVIEW"},
        StyleReadCase{"FolderNameKeepsItsInnerDots", styleReadV4(""),
                      StyleReadExpected{.id = "Chat.v2", .name = "Chat.v2"}, "Chat.v2.quorvexview"},
        StyleReadCase{"AnotherExtension", styleReadV4(""), std::nullopt, "Chat.style"},
        StyleReadCase{"NoExtension", styleReadV4(""), std::nullopt, "Chat"},
        StyleReadCase{
            "NoInfoPlist", "", std::nullopt, "Chat.quorvexview", {"Content.html"}, QByteArray()},
        StyleReadCase{"InfoPlistThatDoesNotParse",
                      "",
                      std::nullopt,
                      "Chat.quorvexview",
                      {"Content.html"},
                      "<plist><dict><key>MessageViewVersion</key>"},
        StyleReadCase{"TopLevelIsNoDictionary",
                      "",
                      std::nullopt,
                      "Chat.quorvexview",
                      {"Content.html"},
                      "<plist version=\"1.0\"><array><integer>4</integer></array></plist>"},
        StyleReadCase{"InfoPlistThatIsAPipe",
                      "",
                      std::nullopt,
                      "Chat.quorvexview",
                      {"Content.html"},
                      std::nullopt,
                      true},
        // A font size outside 1 to 96 pixels takes the nearest bound; none at all, the default.
        styleReadFontSize("FontSizeAtTheLargest", "<integer>96</integer>", 96),
        styleReadFontSize("FontSizeOverTheLargest", "<integer>97</integer>", 96),
        styleReadFontSize("FontSizeOfTheLargestInteger", "<integer>2147483647</integer>", 96),
        styleReadFontSize("FontSizeOfAHugeReal", "<real>1e300</real>", 96),
        styleReadFontSize("FontSizeZero", "<integer>0</integer>", 13),
        styleReadFontSize("FontSizeNegative", "<integer>-12</integer>", 13),
        styleReadFontSize("FontSizeUnderOneTruncated", "<real>0.9</real>", 13),
        styleReadRawPlist("InfoPlistAtItsCap", styleReadPaddedPlist(256 * 1024), true),
        styleReadRawPlist("InfoPlistOverItsCap", styleReadPaddedPlist(256 * 1024 + 1), false),
        // libplist would overflow its stack on these, at every start of the application.
        styleReadRawPlist("InfoPlistOf200000NestedArrays", nestedXmlArrays(200'000, false), false),
        styleReadRawPlist("InfoPlistNestedTooDeepUnderItsCap", nestedXmlArrays(30'000, false),
                          false),
        styleReadRawPlist("BinaryInfoPlistNestedTooDeep", nestedBinaryArrays(20'000), false),
        // libplist would abort the process on reading this identifier.
        styleReadRawPlist("InfoPlistIdentifierHoldingANulByte",
                          infoPlist(styleReadV4(QByteArray(
                              "<key>CFBundleIdentifier</key><string>a\0b</string>", 49))),
                          false)),
    [](const testing::TestParamInfo<StyleReadCase> &caseInfo) { return caseInfo.param.name; });

// A bundle written on a file system that ignores case: every name the format gives is found in
// any case, and the paths of the style are spelled as the bundle spells them.
TEST(AdiumMessageStyle, ReadsABundleWhoseNamesAreInAnotherCase) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Chat.quorvexview");
  emoticonfixture::makeFolder(path + "/contents/resources/incoming");
  emoticonfixture::makeFolder(path + "/contents/resources/VARIANTS");
  // The identifier differs from the folder's stem in case only, so getting "chat" back shows that
  // INFO.plist was found and read; the fallback would have given "Chat".
  emoticonfixture::writeFile(path + "/contents/INFO.plist", infoPlist(identified("chat", "Chat")));
  emoticonfixture::writeFile(path + "/contents/resources/incoming/content.HTML", "<p></p>");
  emoticonfixture::writeFile(path + "/contents/resources/VARIANTS/Dark.CSS", "body{}");

  const std::optional<AdiumMessageStyle> style = AdiumMessageStyleBundle::read(path);

  ASSERT_TRUE(style);
  EXPECT_EQ(style->id, "chat");
  // The path must keep the spelling on disk. On a file system that tells case apart,
  // "Contents/Resources" would lead nowhere and the variants below would not be found.
  EXPECT_EQ(style->resourcesURL, path + "/contents/resources");
  EXPECT_EQ(AdiumMessageStyleBundle::variants(*style), QStringList{"Dark"});
}

// A resources folder that is a link out of the bundle would let the files it leads to in.
TEST(AdiumMessageStyle, ResourcesLinkedFromOutsideMakeNoBundle) {
  QTemporaryDir dir;
  const QString path = writeBundle(dir.filePath("Chat.quorvexview"));
  const QString elsewhere = emoticonfixture::makeFolder(dir.filePath("elsewhere"));
  // The link's target holds a valid template, so the bundle has all it needs once the link is
  // followed, and only the link itself can be the reason for the rejection.
  emoticonfixture::writeFile(elsewhere + "/Content.html", "<p></p>");
  // The real folder has to go first, as a link cannot be created under a name already taken.
  ASSERT_TRUE(QDir(path + "/Contents/Resources").removeRecursively());
  ASSERT_TRUE(QFile::link(elsewhere, path + "/Contents/Resources"));
  EXPECT_EQ(AdiumMessageStyleBundle::read(path), std::nullopt);
}

// A data home and preferences of the test's own, and a manager over them.
struct StyleVariantsSetup {
  // Members are built in the order declared and destroyed in reverse. The manager is given the
  // preferences object, so it must come after it, and the data home is in place before both.
  testsupport::TempDataHome home;
  testsupport::TempPreferences preferences;
  AdiumMessageStyleManager manager{*preferences};
  QString store() const { return manager.stylesDirectory(); }
};

TEST(AdiumMessageStyle, VariantsAreTheStyleSheetsInFileManagerOrder) {
  StyleVariantsSetup setup;
  writeBundle(setup.store() + "/Chat.quorvexview",
              {.variantFiles = {"Dark 10.css", "Notes.txt", "Blue.CSS", ".css", "Dark 9.css"}});
  writeBundle(setup.store() + "/Plain.quorvexview");
  setup.manager.reload();
  // Guards the two index accesses that follow.
  ASSERT_EQ(setup.manager.styles().size(), 2);
  const AdiumMessageStyle chat = setup.manager.styles()[0];
  const AdiumMessageStyle plain = setup.manager.styles()[1];

  // The number in a name is compared as a number, so Dark 9 precedes Dark 10. The extension
  // matches in any case and is cut off; ".css" is dropped because no name is left, and Notes.txt
  // because it is no style sheet.
  EXPECT_EQ(AdiumMessageStyleBundle::variants(chat), (QStringList{"Blue", "Dark 9", "Dark 10"}));
  EXPECT_EQ(AdiumMessageStyleBundle::variants(plain), QStringList());
  // A stored choice does not count by itself: this style has no variants, so "Blue" leads to no
  // variant at all.
  setup.preferences->setString("messageViewVariant.Plain", "Blue");
  EXPECT_EQ(setup.manager.selectedVariant(plain), std::nullopt);
}

// The stored choice while it is a variant, then the default variant, then the first one.
TEST(AdiumMessageStyle, SelectedVariantFallsBackToTheDefaultThenTheFirst) {
  StyleVariantsSetup setup;
  const QStringList sheets = {"Blue.css", "Dark 9.css", "Dark 10.css"};
  writeBundle(setup.store() + "/Chat.quorvexview",
              {.dictBody = "<key>MessageViewVersion</key><integer>4</integer>"
                           "<key>DefaultVariant</key><string>Dark 10</string>",
               .variantFiles = sheets});
  writeBundle(setup.store() + "/Lost.quorvexview",
              {.dictBody = "<key>MessageViewVersion</key><integer>4</integer>"
                           "<key>DefaultVariant</key><string>Removed</string>",
               .variantFiles = sheets});
  setup.manager.reload();
  // The manager's key is the identifier with "adium:" in front, while the preference key below
  // uses the bare identifier. These dictionaries give none, so the folder name serves.
  const AdiumMessageStyle chat = *setup.manager.style("adium:Chat");
  const AdiumMessageStyle lost = *setup.manager.style("adium:Lost");

  EXPECT_EQ(setup.manager.selectedVariant(chat), "Dark 10");
  // The default "Removed" has no sheet in the bundle, so the first variant in sorted order is
  // taken.
  EXPECT_EQ(setup.manager.selectedVariant(lost), "Blue");
  setup.preferences->setString("messageViewVariant.Chat", "Dark 9");
  EXPECT_EQ(setup.manager.selectedVariant(chat), "Dark 9");
  // The preference still says Dark 9, but with its sheet gone the choice passes to the default. No
  // reload() comes between, and the style is the copy taken before.
  QFile::remove(chat.resourcesURL + "/Variants/Dark 9.css");
  EXPECT_EQ(setup.manager.selectedVariant(chat), "Dark 10") << "read from the disk every time";
}

TEST(AdiumMessageStyle, SetVariantStoresOnlyAVariantOfTheStyle) {
  StyleVariantsSetup setup;
  writeBundle(setup.store() + "/Chat.quorvexview",
              {.dictBody = identified("com.example.chat", "Chat"),
               .variantFiles = {"Blue.css", "Dark.css", "Notes.txt"}});
  setup.manager.reload();
  // value(0) gives a default-constructed style if the list is empty, so a bundle that was not
  // found shows up as failed expectations below rather than as an access out of range.
  const AdiumMessageStyle chat = setup.manager.styles().value(0);
  QSignalSpy revisions(&setup.manager, &AdiumMessageStyleManager::variantRevisionChanged);

  // Notes exists only as a text file, "blue" differs from Blue in case, and the last two match no
  // sheet. Each must leave the revision, the signal and the stored value untouched.
  for (const QString &notAVariant : QStringList{"Notes", "blue", "Missing", ""})
    setup.manager.setVariant(notAVariant, chat);
  EXPECT_EQ(setup.manager.variantRevision(), 0);
  EXPECT_EQ(revisions.count(), 0);
  EXPECT_FALSE(setup.preferences->contains("messageViewVariant.com.example.chat"));

  setup.manager.setVariant("Dark", chat);
  // Setting the variant already chosen still counts: the revision goes from 1 to 2 and the signal
  // is sent again.
  setup.manager.setVariant("Dark", chat);
  EXPECT_EQ(setup.manager.variantRevision(), 2);
  EXPECT_EQ(revisions.count(), 2);
  EXPECT_EQ(setup.preferences->stringValue("messageViewVariant.com.example.chat"), "Dark");
  EXPECT_EQ(setup.manager.selectedVariant(chat), "Dark");

  // A second preferences object and a second manager stand for the next start, so the answer has
  // to come from what was stored and not from the first manager's memory.
  const std::unique_ptr<Preferences> reopened = setup.preferences.reopen();
  AdiumMessageStyleManager restarted(*reopened);
  EXPECT_EQ(restarted.selectedVariant(chat), "Dark") << "kept across a restart";
}

} // namespace
