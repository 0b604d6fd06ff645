/*
 * Checks how a message style's CSS files become one block of text: imports inlined, references
 * rewritten, outside-style fixes added, sizes bounded, and the result injected into a page or
 * served as a sheet. The tests write a throwaway style folder through SheetsTestStyle, pass its
 * style to AdiumMessageStyleSheets and compare the returned text exactly or by fragments. Two
 * parameterized suites take their inputs from tables of cases, while the plain tests cover bounds,
 * cost, caching and serving. Files must be on disk before the flattening call, and a WarningLog
 * must exist before the call whose warnings it is to hold.
 */
#include "transcript/AdiumMessageStyleSheets.h"
#include "MessageStyleFixture.h"
#include "support/MainThreadTurns.h"
#include "transcript/AdiumOutsideStyles.h"
#include "transcript/LocalMediaUrls.h"
#include "transcript/MessageStyleFiles.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>

namespace {

// Closes the flattened block in these tests, even when no sheet could be read, so expected texts
// append it after a line break.
constexpr auto sheetsTestClearing = "#Chat::after{content:\"\";display:block;clear:both;}";

// A style folder whose path holds a space and an apostrophe, so every rewritten URL shows how it
// is encoded; "outside.css" sits next to the bundle, out of the style's reach.
struct SheetsTestStyle {
  // Owns the folder on disk: its destructor deletes the tree, so the paths in style are good only
  // while the fixture lives.
  QTemporaryDir dir;
  AdiumMessageStyle style;

  // The resources folder lies three levels below "Bob's Styles", so "../../../outside.css" from
  // main.css reaches the outside sheet, and a sheet in Variants needs one more "..". That sheet
  // really exists, so a case that leaves it out shows a refusal and not a missing file.
  SheetsTestStyle() {
    style.url = dir.filePath("Bob's Styles/Test.quorvexview");
    style.resourcesURL = style.url + "/Contents/Resources";
    style.id = "test.sheets.style";
    QDir().mkpath(style.resourcesURL);
    write(dir.filePath("Bob's Styles/outside.css"), "secret{}");
  }
  // Creates missing parent folders and truncates an existing file, so tests can call it again to
  // edit a sheet. It returns void because ASSERT_TRUE needs that; a failed open leaves this
  // function but not the calling test.
  static void write(const QString &path, const QByteArray &text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  void add(const QString &relative, const QByteArray &text) const {
    write(style.resourcesURL + "/" + relative, text);
  }
  // The URL of a resource under the style folder's media URL, as the flattened text writes it;
  // the scheme serves it from that very file.
  QString url(const QString &relative) const {
    // The path is set in decoded form and encoded afterwards, so a literal percent sign survives:
    // "a%zz.png" becomes "a%25zz.png". toString leaves an apostrophe alone, which would end the
    // single-quoted url('...') of the flattened text, hence the extra replacement by %27.
    QUrl result = LocalMediaUrls::folderUrl(style.resourcesURL);
    result.setPath(result.path() + relative);
    const QString text = result.toString(QUrl::FullyEncoded).replace("'", "%27");
    // Takes the URL back to a path, so an expected text cannot agree with the flattener on a URL
    // that points at some other file.
    EXPECT_EQ(LocalMediaUrls::filePath(QUrl(text)), style.resourcesURL + "/" + relative);
    return text;
  }
};

// One row of the flattening table: the files to write, the variant to ask for and the text that
// must come back.
struct SheetsFlattenCase {
  std::string name;
  // Keys are paths relative to the resources folder. Values are raw bytes, so a case can hold text
  // that is not valid UTF-8.
  std::map<QString, QByteArray> files;
  // No value and an empty name are separate inputs, and the table has a row for both; neither
  // loads a variant sheet nor adds the line break that comes before one.
  std::optional<QString> variant;
  // The block's text before the closing rule; "{url:path}" stands for the URL of a resource.
  QString expected;
  bool linkOutside = false; // "link.css" is a symbolic link to the sheet beside the bundle
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in messages; without
// it, it would fall back to dumping the bytes of the struct.
void PrintTo(const SheetsFlattenCase &c, std::ostream *out) {
  *out << c.name;
}

class AdiumMessageStyleSheetsFlattening : public testing::TestWithParam<SheetsFlattenCase> {};

// Writes the files of the case, expands the placeholders with this fixture's own URLs and compares
// the whole text, so a stray space or line break fails too.
TEST_P(AdiumMessageStyleSheetsFlattening, InlinesImportsAndRewritesReferences) {
  const SheetsFlattenCase &c = GetParam();
  SheetsTestStyle fixture;
  for (const auto &[path, text] : c.files)
    fixture.add(path, text);
  // The link is itself inside the folder while its target is not, so a check of the written path
  // alone would let the import through.
  if (c.linkOutside) {
    ASSERT_TRUE(QFile::link(fixture.dir.filePath("Bob's Styles/outside.css"),
                            fixture.style.resourcesURL + "/link.css"));
  }
  QString expected = c.expected;
  // The search starts again from the front after each replacement because the URL differs in
  // length from its placeholder, which makes later offsets stale. It ends because braces are
  // percent-encoded in the URL, so no new placeholder can appear.
  static const QRegularExpression placeholder("\\{url:([^}]*)\\}");
  for (auto match = placeholder.match(expected); match.hasMatch();
       match = placeholder.match(expected))
    expected.replace(match.capturedStart(), match.capturedLength(), fixture.url(match.captured(1)));
  EXPECT_EQ(AdiumMessageStyleSheets::flattenedStyleText(fixture.style, c.variant),
            expected + "\n" + sheetsTestClearing);
}

// An inlined sheet takes the exact place of its import rule, and the text around it stays. In the
// cycle case, main.css imports second.css, whose import of main.css vanishes and leaves
// "\np{b:2}"; then comes the rest of main.css, "\nbody{a:1}". A named variant adds a line break
// even if its sheet is missing or refused, hence "m{}\n" for the name that leaves the folder.
// References resolve against the sheet that holds them: images/bubble.png in a variant becomes
// Variants/images/bubble.png.
INSTANTIATE_TEST_SUITE_P(
    Sheets, AdiumMessageStyleSheetsFlattening,
    testing::Values(
        SheetsFlattenCase{"import_cycle_ends_at_the_repeated_sheet",
                          {{"main.css", "@import \"second.css\";\nbody{a:1}"},
                           {"second.css", "@import url(main.css);\np{b:2}"}},
                          std::nullopt,
                          "\np{b:2}\nbody{a:1}"},
        SheetsFlattenCase{
            "sheet_imported_twice_is_inlined_twice",
            {{"main.css", "@import 'x.css';@IMPORT url( 'x.css' ) ;"}, {"x.css", "i{}"}},
            std::nullopt,
            "i{}i{}"},
        // A media list applies the imported sheet within it, as the engine would; other
        // conditions leave it as it is.
        SheetsFlattenCase{"imports_under_a_media_list_apply_within_it",
                          {{"main.css", "@import url('x.css') screen and (min-width: 10px);"
                                        "@import \"x.css\"print ;@import x.css layer(base);b{}"},
                           {"x.css", "i{}"}},
                          std::nullopt,
                          "@media screen and (min-width: 10px){i{}}@media print{i{}}i{}b{}"},
        SheetsFlattenCase{"import_of_a_name_past_a_nul_disappears",
                          {{"main.css", "@import \"main.css%00/main.css\";b{}"}},
                          std::nullopt,
                          "b{}"},
        SheetsFlattenCase{"remote_imports_disappear",
                          {{"main.css", "@import url(\"https://example.com/a.css\");"
                                        "@import \"HTTP://example.com/b.css\";b{}"}},
                          std::nullopt,
                          "b{}"},
        SheetsFlattenCase{"import_out_of_the_folder_disappears",
                          {{"main.css", "@import \"../../../outside.css\";"
                                        "@import \"sub/../../../../outside.css\";b{}"}},
                          std::nullopt,
                          "b{}"},
        SheetsFlattenCase{"import_through_a_link_out_of_the_folder_disappears",
                          {{"main.css", "@import \"link.css\";b{}"}},
                          std::nullopt,
                          "b{}",
                          true},
        SheetsFlattenCase{"comments_go_first",
                          {{"main.css", "/* @import \"x.css\";\n */a{}/**/"}, {"x.css", "i{}"}},
                          std::nullopt,
                          "a{}"},
        SheetsFlattenCase{"percent_encoded_import_and_nested_reference",
                          {{"main.css", "@import \"sub/my%20sheet.css\";"},
                           {"sub/my sheet.css", "a{background:url(../pic.png)}"}},
                          std::nullopt,
                          "a{background:url('{url:pic.png}')}"},
        SheetsFlattenCase{
            "variant_references_become_file_urls",
            {{"main.css", "m{}"},
             {"Variants/Blue Steel.css",
              "a{background:url(images/bubble.png)}b{background:URL( \"../img/x y.png\" )}"
              "c{background:url(a%20b.png)}d{background:url(a%zz.png)}"
              "e{background:url([x]|^`<>\\!$&*+,;=:@~\xc3\xbc.png)}"}},
            "Blue Steel",
            "m{}\na{background:url('{url:Variants/images/bubble.png}')}"
            "b{background:url('{url:img/x y.png}')}c{background:url('{url:Variants/a b.png}')}"
            "d{background:url('{url:Variants/a%zz.png}')}"
            "e{background:url('{url:Variants/[x]|^`<>\\!$&*+,;=:@~\u00fc.png}')}"},
        SheetsFlattenCase{
            "references_that_stay_as_written",
            {{"main.css", "a{b:url(#f);c:url(/abs.png);d:url(data:image/png;base64,AA)"
                          ";e:url('https://example.com/y.png');f:url(x-app:pic)"
                          ";g:url(../../../outside.png)}"}},
            std::nullopt,
            "a{b:url(#f);c:url(/abs.png);d:url(data:image/png;base64,AA)"
            ";e:url('https://example.com/y.png');f:url(x-app:pic)"
            ";g:url(../../../outside.png)}"},
        SheetsFlattenCase{"empty_variant_name_is_no_variant",
                          {{"main.css", "m{}"}, {"Variants/.css", "v{}"}},
                          QString(""),
                          "m{}"},
        SheetsFlattenCase{"variant_name_cannot_leave_the_folder",
                          {{"main.css", "m{}"}},
                          QString("../../../../outside"),
                          "m{}\n"},
        SheetsFlattenCase{"missing_sheets_give_only_the_clearing_rule", {}, QString("Blue"), "\n"},
        SheetsFlattenCase{"windows_1252_sheet_is_decoded",
                          {{"main.css", "a:after{content:\"\x80\"}"}},
                          std::nullopt,
                          QString::fromUtf8("a:after{content:\"€\"}")}),
    [](const testing::TestParamInfo<SheetsFlattenCase> &row) { return row.param.name; });

// One row of the table of fixes: the style id and variant name that select the extra rules, and
// fragments to look for.
struct SheetsFixCase {
  std::string name;
  QString id;
  std::optional<QString> variant;
  // Fragments of rules, matched anywhere in the text, so they need not be whole rules.
  QStringList present;
  // Fragments that must not occur; they catch a fix applied to the wrong style or variant.
  QStringList absent;
};

void PrintTo(const SheetsFixCase &c, std::ostream *out) {
  *out << c.name;
}

class AdiumMessageStyleSheetsFixes : public testing::TestWithParam<SheetsFixCase> {};

// The only sheet written is a bare main.css, so the rules looked for can come only from the fixes,
// chosen by id and variant name. The checks at both ends pin their place: after the style's own
// sheet, where they can override it, and before the clearing rule.
TEST_P(AdiumMessageStyleSheetsFixes, FollowTheStyleAndVariant) {
  const SheetsFixCase &c = GetParam();
  SheetsTestStyle fixture;
  fixture.style.id = c.id;
  fixture.add("main.css", "m{}");
  const QString text = AdiumMessageStyleSheets::flattenedStyleText(fixture.style, c.variant);
  EXPECT_TRUE(text.startsWith("m{}\n"));
  EXPECT_TRUE(text.endsWith(QString("\n") + sheetsTestClearing));
  for (const QString &rule : c.present)
    EXPECT_TRUE(text.contains(rule)) << rule.toStdString() << " missing from\n"
                                     << text.toStdString();
  for (const QString &rule : c.absent)
    EXPECT_FALSE(text.contains(rule)) << rule.toStdString() << " present in\n"
                                      << text.toStdString();
}

// Stops after the first declaration with the brace still open, so the rest of the rule can change
// without breaking the cases.
const QString sheetsTestRenkooRule = ".outgoingItem .myBubble{margin-right:40px !important;";
// The two bubble texts are alternatives: the Paper and Plastic cases expect one and forbid the
// other, which also catches a block that holds both.
const QString sheetsTestBorderedBubble =
    "background:#ffffff !important;color:#66809b !important;border:2px solid #708aa8 !important;";
const QString sheetsTestPlainBubble = "background:#66809b !important;color:#ffffff !important;"
                                      "border:1px solid rgba(72, 98, 125, .32) !important;";

// Variant names match in either letter case and as part of a longer name: "Names ALTERNATING" and
// "names alt Green" both bring the alternating rule, plain "Blue" does not. The id matters as
// well, since an unrelated style with the variant "Alternating Borders" gets no !important rule at
// all. The two Juice cases differ in the width declaration, which the second must not contain.
INSTANTIATE_TEST_SUITE_P(
    Styles, AdiumMessageStyleSheetsFixes,
    testing::Values(
        SheetsFixCase{"renkoo_alternating_variant",
                      AdiumOutsideStyles::renkooIds[0],
                      "Alternating Blue",
                      {sheetsTestRenkooRule, ".outgoingItem .myBubble::after{content: \"\"; "
                                             "display: block; clear: both;}"},
                      {}},
        SheetsFixCase{"older_renkoo_names_alternating",
                      AdiumOutsideStyles::renkooIds[1],
                      "Names ALTERNATING",
                      {sheetsTestRenkooRule},
                      {}},
        SheetsFixCase{"renkoo_names_alt",
                      AdiumOutsideStyles::renkooIds[0],
                      "names alt Green",
                      {sheetsTestRenkooRule},
                      {}},
        SheetsFixCase{"renkoo_plain_variant",
                      AdiumOutsideStyles::renkooIds[0],
                      "Blue",
                      {},
                      {sheetsTestRenkooRule}},
        SheetsFixCase{"renkoo_without_variant",
                      AdiumOutsideStyles::renkooIds[0],
                      std::nullopt,
                      {},
                      {sheetsTestRenkooRule}},
        SheetsFixCase{"paper_and_plastic_borders",
                      AdiumOutsideStyles::paperAndPlasticId,
                      "With BORDERS",
                      {sheetsTestBorderedBubble, "img.Borders{display:none"},
                      {sheetsTestPlainBubble}},
        SheetsFixCase{"paper_and_plastic_other_variant",
                      AdiumOutsideStyles::paperAndPlasticId,
                      "Blue",
                      {sheetsTestPlainBubble},
                      {sheetsTestBorderedBubble}},
        SheetsFixCase{"paper_and_plastic_without_variant",
                      AdiumOutsideStyles::paperAndPlasticId,
                      std::nullopt,
                      {sheetsTestPlainBubble},
                      {sheetsTestBorderedBubble}},
        SheetsFixCase{"juice_background_with_width",
                      AdiumOutsideStyles::juiceId,
                      std::nullopt,
                      {"html, body{width:100% !important;min-height:100% !important;margin:0 "
                       "!important;}",
                       "body{background-size:cover !important;"},
                      {}},
        SheetsFixCase{"even_more_juice_background_without_width",
                      AdiumOutsideStyles::evenMoreJuiceId,
                      std::nullopt,
                      {"html, body{min-height:100% !important;}", "body{background-size:cover"},
                      {"width:100%"}},
        SheetsFixCase{"other_style_alternating_variant",
                      "com.example.alternating.style",
                      "Alternating Borders",
                      {},
                      {sheetsTestRenkooRule, "!important"}}),
    [](const testing::TestParamInfo<SheetsFixCase> &row) { return row.param.name; });

// A sheet that is no usable file is left out, main sheet, variant and import alike; one over the
// cap too.
TEST(AdiumMessageStyleSheetsFlattening, RefusedSheetsAreLeftOut) {
  // main.css stays valid throughout while its import and the variant are replaced, so "a{}" must
  // survive each refusal.
  SheetsTestStyle fixture;
  fixture.add("main.css", "@import 'x.css';a{}");
  fixture.add("Variants/Blue.css", "b{}");
  const auto flattened = [&fixture] {
    return AdiumMessageStyleSheets::flattenedStyleText(fixture.style, QString("Blue"));
  };
  const QString resources = fixture.style.resourcesURL;

  // A file of exactly the cap is still accepted. Its spaces are kept as they are, so the expected
  // size is the cap plus the eight characters of "a{}\nb{}\n" and the clearing rule.
  fixture.add("x.css", QByteArray(MessageStyleFiles::pageFileCap, ' '));
  EXPECT_EQ(flattened().size(), MessageStyleFiles::pageFileCap + qsizetype(strlen("a{}\nb{}\n")) +
                                    qsizetype(strlen(sheetsTestClearing)))
      << "at the cap";
  // Both sheets go bad at once, and each must have its own warning with its path. What remains is
  // "a{}", the line break before the empty variant and the one before the clearing rule.
  for (const auto &[kind, name] : messagestylefixture::hostileKinds()) {
    SCOPED_TRACE(name);
    for (const char *sheet : {"/x.css", "/Variants/Blue.css"})
      messagestylefixture::placeHostile(resources + sheet, kind);
    // Made anew in each round, so a warning from an earlier kind cannot satisfy the checks of this
    // one.
    messagestylefixture::WarningLog warnings;
    EXPECT_EQ(flattened(), QString("a{}\n\n") + sheetsTestClearing);
    EXPECT_TRUE(warnings.has({resources + "/x.css"}));
    EXPECT_TRUE(warnings.has({resources + "/Variants/Blue.css"}));
  }
}

// What a style's sheets add up to is bounded as a whole, each sheet and import counted as often
// as it is inlined: the block holds the sheets in order, each whole, up to the first that does
// not fit, which is refused with a warning; the block ends where it would have begun. Each style
// would take seconds and many megabytes without the bound.
TEST(AdiumMessageStyleSheetsFlattening, TheSheetsAreBoundedAsAWhole) {
  using AdiumMessageStyleSheets::flattenedCharactersCap;
  using AdiumMessageStyleSheets::flattenedImportsCap;
  using AdiumMessageStyleSheets::flattenedReferencesCap;
  // Two such sheets take four fifths of the cap and fit; a third would make six fifths and is the
  // one refused.
  const QByteArray large(flattenedCharactersCap * 2 / 5, 'x');
  // Writes the pattern count times with each capital N replaced by the index from 0. A pattern
  // without an N comes out the same each time.
  const auto repeated = [](const QByteArray &pattern, qsizetype count) {
    QByteArray text;
    for (qsizetype i = 0; i < count; ++i)
      text += QByteArray(pattern).replace("N", QByteArray::number(i));
    return text;
  };
  const struct {
    const char *name;
    // Writes the sheets of the case into a fresh fixture, which the loop makes.
    std::function<void(const SheetsTestStyle &)> write;
    QString kept;    // main.css flattened ("{url:p.png}": its URL); empty: only bounded
    QString refused; // the sheet the warning names
  } cases[] = {
      {"a_sheet_imported_twice_at_every_level_stops_doubling",
       [](const SheetsTestStyle &style) {
         // The number of copies doubles with each level: l1.css is wanted twice, l2.css four times
         // and l16.css 65,536 times, which at 2,000 characters would be about 131 million.
         style.add("main.css", "@import 'l1.css';@import 'l1.css';");
         for (int level = 1; level < 16; ++level)
           style.add(QString("l%1.css").arg(level),
                     QString("l%1{}@import 'l%2.css';@import 'l%2.css';")
                         .arg(level)
                         .arg(level + 1)
                         .toUtf8());
         style.add("l16.css", QByteArray(2000, 'z'));
       },
       {},
       "l14.css"}, // the target of the first import past the bound, in the block's order
      {"distinct_sheets_add_up",
       [&large](const SheetsTestStyle &style) {
         // After a.css and b.css the third import is refused, and that ends the block: "m{}"
         // behind it and the variant are left out too, although they are tiny and would fit.
         style.add("main.css", "@import 'a.css';@import 'b.css';@import 'c.css';m{}");
         for (const char *name : {"a.css", "b.css", "c.css"})
           style.add(name, QByteArray(name, 1) + large);
         style.add("Variants/Blue.css", "v{}");
       },
       "a" + QString::fromLatin1(large) + "b" + QString::fromLatin1(large), "c.css"},
      {"imports_add_up_remote_or_missing",
       [&repeated](const SheetsTestStyle &style) {
         // Remote and missing imports add no text but still count. They use up half the import
         // cap, so the sheets s0 up to cap/2 - 1 fit and number cap/2 is the first refused.
         style.add("main.css",
                   "m{}" +
                       repeated("@import 'https://example.com/N.css';", flattenedImportsCap / 4) +
                       repeated("@import 'gone.css';", flattenedImportsCap / 4) +
                       repeated("@import 'sN.css';", flattenedImportsCap));
         // One file for each numbered import, so the refused one is missing from the block because
         // of the count and not because it cannot be found.
         for (int i = 0; i < flattenedImportsCap; ++i)
           style.add(QString("s%1.css").arg(i), "s{}");
       },
       "m{}" + QString("s{}").repeated(flattenedImportsCap / 2),
       QString("s%1.css").arg(flattenedImportsCap / 2)},
      {"references_add_up",
       [](const SheetsTestStyle &style) {
         // The reference in main.css is the first, so the full cap of references in refs.css makes
         // one too many. References to a fragment count although they stay as written.
         style.add("main.css", "m{b:url(p.png)}@import 'refs.css';");
         style.add("refs.css", QByteArray("a{b:url(#f)}").repeated(flattenedReferencesCap));
       },
       "m{b:url('{url:p.png}')}", "refs.css"},
      {"references_made_absolute_count_as_written",
       [&large](const SheetsTestStyle &style) {
         // The two large sheets take four fifths of the characters and the padding a seventh more,
         // which leaves little room for longer URLs. The number of references stays eight below
         // its own cap, so the character bound is what refuses the sheet.
         style.add("main.css", "m{}@import 'a.css';@import 'b.css';@import 'refs.css';");
         style.add("a.css", large);
         style.add("b.css", large);
         // Fits as written, not with its references made absolute.
         style.add("refs.css",
                   QByteArray(flattenedCharactersCap / 7, ' ') +
                       QByteArray("a{b:url(p.png)}").repeated(flattenedReferencesCap - 8));
       },
       "m{}" + QString::fromLatin1(large + large), "refs.css"},
  };
  // The variant is asked for in each case, though only one writes its sheet, to show that nothing
  // follows the refused sheet.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SheetsTestStyle fixture;
    c.write(fixture);
    messagestylefixture::WarningLog warnings;
    const QString text =
        AdiumMessageStyleSheets::flattenedStyleText(fixture.style, QString("Blue"));
    // The extra 100 leaves room for the line breaks and the clearing rule, which are added even
    // when the cap has been reached.
    if (c.kept.isEmpty())
      EXPECT_LE(text.size(), flattenedCharactersCap + 100);
    else // the variant's sheet is left out
      EXPECT_EQ(text, QString(c.kept).replace("{url:p.png}", fixture.url("p.png")) + "\n\n" +
                          sheetsTestClearing);
    // The message must name the refused sheet as well as the bound, so stopping at a different
    // sheet fails even if the size is right.
    EXPECT_TRUE(warnings.has({fixture.style.resourcesURL + "/" + c.refused, "more than"}))
        << warnings.messages().join("\n").left(2000).toStdString();
    // Reaching the bound warns once, not once per sheet left out; remote and missing imports add
    // no warnings either.
    EXPECT_EQ(warnings.messages().size(), 1);
  }
}

// Builds the expected block from flattenedStyleText, so this test is about the wrapper and its
// position and leaves the CSS itself to the others.
TEST(AdiumMessageStyleSheetsInjection, GoesBeforeTheFirstHeadEndOrInFront) {
  SheetsTestStyle fixture;
  fixture.add("main.css", "m{}");
  // importsEnd must come before the style's text, because the engine takes no import after it; one
  // left in the sheets then has no effect.
  const QString block = QString("<style id=\"quorvex-flattened-messageview-css\">\n") +
                        AdiumMessageStyleSheets::importsEnd + "\n" +
                        AdiumMessageStyleSheets::flattenedStyleText(fixture.style, std::nullopt) +
                        "\n</style>\n";
  const auto inject = [&](const QString &document) {
    return AdiumMessageStyleSheets::injectingFlattenedCSS(document, fixture.style, std::nullopt);
  };
  // The end tag is found in either letter case and kept as written. The block goes behind the
  // style element already in the head, so its rules come later in the cascade, and the second end
  // tag in the body is left alone.
  EXPECT_EQ(inject("<html><head><style id=\"quorvex-font-defaults\"></style></HEAD><body>"
                   "</head></body>"),
            "<html><head><style id=\"quorvex-font-defaults\"></style>" + block +
                "</HEAD><body></head></body>");
  // Without a head end the block goes in front of everything, even the doctype.
  EXPECT_EQ(inject("<!doctype html><div id=\"Chat\"></div>"),
            block + "<!doctype html><div id=\"Chat\"></div>");
}

// Every byte read for the block counts, comments too, as often as a sheet is read: a sheet of
// comments imported over and over, or many distinct ones, is read only up to the bound.
TEST(AdiumMessageStyleSheetsFlattening, EveryByteReadCounts) {
  // Comes to 60 bytes below the file cap, which leaves room for an import rule in front, so no
  // single sheet is refused for its own size.
  const QByteArray comment = "/*" + QByteArray(MessageStyleFiles::pageFileCap - 64, ' ') + "*/";
  const struct {
    const char *name;
    std::function<void(const SheetsTestStyle &)> write;
  } cases[] = {
      {"one_sheet_of_comments_imported_255_times",
       [&comment](const SheetsTestStyle &style) {
         // The same file counts again for each import; counting distinct files would see just two
         // here.
         style.add("main.css", QByteArray("@import 'c.css';").repeated(255));
         style.add("c.css", comment);
       }},
      {"a_chain_of_distinct_sheets_of_comments",
       [&comment](const SheetsTestStyle &style) {
         // Writes main.css and c1.css to c11.css, each importing the next; the last import names a
         // file that does not exist.
         for (int i = 0; i < 12; ++i)
           style.add(i ? QString("c%1.css").arg(i) : QString("main.css"),
                     QString("@import 'c%1.css';").arg(i + 1).toUtf8() + comment);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SheetsTestStyle fixture;
    c.write(fixture);
    messagestylefixture::WarningLog warnings;
    QString text;
    const testsupport::TurnCost cost = testsupport::costOf(
        [&] { text = AdiumMessageStyleSheets::flattenedStyleText(fixture.style, std::nullopt); });
    // Comments leave no text behind, so a bound on the characters written would not stop these
    // styles. The count of bytes read has to, as the warning below confirms.
    EXPECT_EQ(text, QString("\n") + sheetsTestClearing);
    EXPECT_TRUE(warnings.has({"more than", "bytes read"}))
        << warnings.messages().join("\n").left(2000).toStdString();
    EXPECT_LE(cost.workMs, 1000);
  }
}

// A sheet that starts an import or a reference over and over and never completes one, the
// character that would complete it far away: the text is read once, not once per start (each took
// seconds at this size).
TEST(AdiumMessageStyleSheetsFlattening, UnfinishedRulesCostWhatTheirTextCosts) {
  for (const char *start : {"@import ", "@import url(", "@import \"", "url("}) {
    SCOPED_TRACE(start);
    SheetsTestStyle fixture;
    // About 128 KB of unfinished starts, for example 32,768 times "url(". The closing characters
    // stand at the very end, so a scan that looks ahead from each start would cross the rest of
    // the text each time.
    const QByteArray sheet =
        "a{}" + QByteArray(start).repeated(128 * 1024 / qstrlen(start)) + "\"{;)";
    fixture.add("main.css", sheet);
    QString text;
    const testsupport::TurnCost cost = testsupport::costOf(
        [&] { text = AdiumMessageStyleSheets::flattenedStyleText(fixture.style, std::nullopt); });
    // Rules that are not complete stay in the text unchanged, so the quick run cannot come from
    // dropping the sheet.
    EXPECT_EQ(text, QString::fromLatin1(sheet) + "\n" + sheetsTestClearing);
    EXPECT_LE(cost.workMs, 250);
  }
}

// Sets the file's modification time well into the past, as a style's files are once installed.
void sheetsTestSettle(const QString &path) {
  // ReadWrite opens the file without truncating it, and setFileTime needs an open file. An hour
  // back keeps the old time clear of the test's own later writes, so these show up as a change.
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                               QFileDevice::FileModificationTime));
}

// A style at the bounds of the block: 250 imports and 2,000 url() references.
void sheetsTestAtTheBounds(const SheetsTestStyle &fixture) {
  // Eight references in each of 250 sheets make the 2,000, and the padding brings the whole to
  // about a megabyte, enough for the first flattening to take measurable time. The numbered rule,
  // such as s7{}, tells later checks which sheet they are looking at.
  QByteArray main;
  for (int i = 0; i < 250; ++i) {
    main += "@import 'sub/s" + QByteArray::number(i) + ".css';";
    fixture.add(QString("sub/s%1.css").arg(i), "s" + QByteArray::number(i) + "{}" +
                                                   QByteArray("a{b:url(../p.png)}\n").repeated(8) +
                                                   QByteArray(4000, ' '));
  }
  fixture.add("main.css", main);
  fixture.add("Variants/Blue.css", "v{}");
}

// The block is written once per style, variant and state of its files: writing it again for
// the next page costs next to nothing, and any change to a file it read, or to one it looked for,
// is in the next block.
TEST(AdiumMessageStyleSheetsFlattening, TheBlockIsFlattenedOnceUntilAFileChanges) {
  // The order matters: write the files, age them, measure a first and a second call, then change
  // one file after another.
  SheetsTestStyle fixture;
  sheetsTestAtTheBounds(fixture);
  fixture.add("sub/gone.css", "gone{}");
  // Puts two more imports in front of the existing ones, one of a sheet not yet written. The old
  // main.css is read while the argument is built, before add truncates the file.
  fixture.add(
      "main.css", "@import 'sub/gone.css';@import 'sub/later.css';" + [&] {
        QFile main(fixture.style.resourcesURL + "/main.css");
        EXPECT_TRUE(main.open(QIODevice::ReadOnly));
        return main.readAll();
      }());
  // Runs after the last write, as a file added later would keep a fresh time. The subfolders are
  // included because most of the sheets are in "sub".
  QDirIterator files(fixture.style.resourcesURL, QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext())
    sheetsTestSettle(files.next());
  const auto flattened = [&fixture](const std::optional<QString> &variant = std::nullopt) {
    return AdiumMessageStyleSheets::flattenedStyleText(fixture.style, variant);
  };
  QString first;
  const testsupport::TurnCost firstCost = testsupport::costOf([&] { first = flattened(); });
  // The last numbered sheet is present, so no bound cut the block short and the timing covers the
  // full work.
  ASSERT_TRUE(first.contains("s249{}"));
  QString again;
  const testsupport::TurnCost againCost = testsupport::costOf([&] { again = flattened(); });
  EXPECT_EQ(again, first);
  // A tenth of the first, whatever the machine's pace: the first reads and flattens 250 files,
  // again only looks at them.
  EXPECT_LE(againCost.workMs * 10, firstCost.workMs + 10)
      << "the first took " << firstCost.workMs << " ms, again " << againCost.workMs << " ms";

  // The changes build on one another in this order, and after each one the next call must already
  // show it.
  const struct {
    const char *name;
    std::function<void()> change;
    QString present;
    QString absent;
  } changes[] = {
      {"an_imported_sheet_edited", [&] { fixture.add("sub/s7.css", "t7{}"); }, "t7{}", "s7{}"},
      {"an_imported_sheet_removed",
       [&] { QFile::remove(fixture.style.resourcesURL + "/sub/gone.css"); },
       {},
       "gone{}"},
      {"a_missing_sheet_written", [&] { fixture.add("sub/later.css", "later{}"); }, "later{}", {}},
      {"the_same_size_written_within_the_same_tick",
       [&] {
         // Flattening between the two writes makes the block with "u8{}" the latest one. The
         // second write has the same length and perhaps the same file time, so size and time alone
         // may not reveal it.
         fixture.add("sub/s8.css", "u8{}");
         EXPECT_TRUE(flattened().contains("u8{}"));
         fixture.add("sub/s8.css", "w8{}");
       },
       "w8{}", "u8{}"},
  };
  for (const auto &c : changes) {
    SCOPED_TRACE(c.name);
    c.change();
    const QString text = flattened();
    // A row can leave one side empty, and an empty string is contained in every text, so the check
    // for absence would fail without this guard.
    if (!c.present.isEmpty()) {
      EXPECT_TRUE(text.contains(c.present));
    }
    if (!c.absent.isEmpty()) {
      EXPECT_FALSE(text.contains(c.absent));
    }
  }
  // Asking with the variant and then without it shows that the two blocks are kept apart: the
  // second call must not return the first one's text.
  EXPECT_TRUE(flattened(QString("Blue")).contains("\nv{}"));
  EXPECT_FALSE(flattened().contains("\nv{}"));
}

// A sheet the page itself asks for is served flattened within the same bounds, beginning with
// the rule after which the engine takes no import.
TEST(AdiumMessageStyleSheetsFlattening, ASheetThePageAsksForIsServedFlattened) {
  // The tree doubles at each level as in the bounds test but starts from l1.css, so l16.css would
  // be wanted 32,768 times.
  SheetsTestStyle fixture;
  fixture.add("l1.css", "@import url(x.css) screen;l1{}@import 'l2.css';@import 'l2.css';");
  for (int level = 2; level < 16; ++level)
    fixture.add(
        QString("l%1.css").arg(level),
        QString("l%1{}@import 'l%2.css';@import 'l%2.css';").arg(level).arg(level + 1).toUtf8());
  fixture.add("l16.css", QByteArray(2000, 'z'));
  fixture.add("x.css", "x{}");
  messagestylefixture::WarningLog warnings;
  const std::optional<QByteArray> served = AdiumMessageStyleSheets::servedSheet(
      fixture.style.resourcesURL + "/l1.css", fixture.style.resourcesURL);
  ASSERT_TRUE(served);
  // The import under a media list applies within it.
  EXPECT_TRUE(served->startsWith(QByteArray(AdiumMessageStyleSheets::importsEnd) +
                                 "\n@media screen{x{}}l1{}l2{}"));
  // The allowance of 1,024 covers what is added around the sheets, such as the opening rule.
  EXPECT_LE(served->size(), AdiumMessageStyleSheets::flattenedCharactersCap + 1024);
  // Imports past the bound are removed as well; one left in would send the page back for another
  // sheet.
  EXPECT_EQ(served->count("@import"), 0);
  EXPECT_TRUE(warnings.has({"more than"}));
  // The sheet exists, so the empty result comes from its place outside the folder given as the
  // second argument.
  EXPECT_FALSE(AdiumMessageStyleSheets::servedSheet(
      fixture.dir.filePath("Bob's Styles/outside.css"), fixture.style.resourcesURL));
}

} // namespace
