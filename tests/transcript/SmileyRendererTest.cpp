/*
 * Checks how chat text with shortcuts such as ":)" is turned into system emoji or pack images, and
 * how the result is escaped as HTML. A fixture writes a small emoticon pack into a temporary
 * folder and builds a manager whose preference is "unicode", "plain" or the pack's own name. The
 * tests then pass text with that manager to both outputs, the list of segments and the finished
 * HTML. PrintTo overloads make segments and table rows readable in failure messages.
 */
#include "transcript/SmileyRenderer.h"
#include "EmoticonPackFixture.h"
#include "core/HtmlEscaping.h"
#include "support/TestSupport.h"
#include "transcript/EmoticonPackManager.h"

#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

using namespace emoticonfixture;

namespace SmileyRenderer {
// Found by argument-dependent lookup, so it lives in the segment's namespace.
void PrintTo(const Segment &segment, std::ostream *out) {
  // An image is shown by its file name alone, as the folder in front of it is temporary and
  // differs from run to run.
  if (segment.kind == Segment::Kind::text)
    *out << "text(\"" << segment.text.toStdString() << "\")";
  else
    *out << "image(" << QFileInfo(segment.image.toLocalFile()).fileName().toStdString() << ", \""
         << segment.original.toStdString() << "\")";
}
} // namespace SmileyRenderer

namespace {

using SmileySegment = SmileyRenderer::Segment;

// A manager over a store of the test's own, with one pack that has images only for ":)" and
// for the emoji 👍, one for "<3" and one for an alias with an apostrophe and an ampersand.
struct SmileyFixture {
  // The order of these three members matters: they are constructed from the top down, and the
  // manager's initializer uses both the store and the preferences.
  QTemporaryDir store;
  testsupport::TempPreferences preferences;
  EmoticonPackManager manager;

  // The comma operator stores the selection before the preferences are handed over, and the lambda
  // fills the folder before returning its path, so both are ready when the manager's constructor
  // starts.
  explicit SmileyFixture(const QString &selection)
      : manager((preferences->setString("emoticonPack", selection), *preferences), [this] {
          writePack(store.filePath("Pack"), {{"smile.png", {":)"}},
                                             {"thumb.png", {"\U0001F44D"}},
                                             {"quote.png", {"&'"}},
                                             {"heart.png", {"<3"}}});
          return store.path();
        }()) {}

  // Segments are compared by whole URL, so symbolic links on the way to the temporary folder are
  // resolved here. canonicalFilePath() is empty for a file that does not exist, so name has to be
  // one the constructor wrote.
  QUrl image(const QString &name) const {
    return QUrl::fromLocalFile(QFileInfo(store.filePath("Pack/" + name)).canonicalFilePath());
  }
  QString html(const QString &text) const {
    return SmileyRenderer::html(text, manager, HtmlEscaping::html);
  }
};

TEST(SmileyRenderer, HasTheAliasTable) {
  const auto &aliases = SmileyRenderer::aliases();
  EXPECT_EQ(aliases.size(), 66);
  QSet<QString> shortcuts;
  for (const auto &alias : aliases)
    shortcuts.insert(alias.first);
  EXPECT_EQ(shortcuts.size(), 66) << "no shortcut is listed twice";
}

// The name becomes part of the test's name, so it must be unique and hold only letters and digits.
// The html is the expected result after escaping.
struct SmileyCase {
  std::string name;
  QString text;
  QString html;
};

void PrintTo(const SmileyCase &c, std::ostream *out) {
  *out << c.name;
}

class SmileyRendererSystemEmoji : public testing::TestWithParam<SmileyCase> {};

TEST_P(SmileyRendererSystemEmoji, WritesHtml) {
  const SmileyFixture fixture("unicode");
  EXPECT_EQ(fixture.html(GetParam().text), GetParam().html);
  // Without pack images the whole text stays one segment, even when it is empty. That segment
  // holds unescaped text, so escaping it must give the same result as html().
  const QList<SmileySegment> segments = SmileyRenderer::segments(GetParam().text, fixture.manager);
  ASSERT_EQ(segments.size(), 1);
  EXPECT_EQ(HtmlEscaping::html(segments.first().text), GetParam().html);
}

// Shortcuts are found in the raw text: "<3" becomes a heart, whereas a search after escaping would
// meet "&lt;3". In ":P:P" the first is replaced, but the second follows the letter P and stays. In
// ">:-)" the longer shortcut wins over the ":-)" inside it.
INSTANTIATE_TEST_SUITE_P(
    SmileyRenderer, SmileyRendererSystemEmoji,
    testing::Values(
        SmileyCase{"Hyphenated", ":-)", "\U0001F642"},
        SmileyCase{"LetterOrDigitOrUnderscoreAround", "x:) :)x 1:) a_:)", "x:) :)x 1:) a_:)"},
        SmileyCase{"AfterParenthesisOrSpace", "(:) ok :(", "(\U0001F642 ok \U0001F641"},
        SmileyCase{"LetterShortcutAfterSpace", "cool B-)", "cool \U0001F60E"},
        SmileyCase{"LetterShortcutAfterLetter", "AB-)", "AB-)"},
        SmileyCase{"LongestWins", ">:-) >:( O:)", "\U0001F608 \U0001F620 \U0001F607"},
        SmileyCase{"SecondTouchesTheFirstsLetter", ":P:P", "\U0001F61B:P"},
        SmileyCase{"Escaped", "<3 & </3 \"<b>'",
                   "\u2764\uFE0F &amp; \U0001F494 &quot;&lt;b&gt;&#39;"},
        SmileyCase{"Backslash", "hm :\\", "hm \U0001F615"},
        SmileyCase{"InsideAWebAddress", "https://example.com/a:P", "https://example.com/a:P"},
        SmileyCase{"BesideAWebAddress", "https://example.com/a :P",
                   "https://example.com/a \U0001F61B"},
        SmileyCase{"InsideAMailLink", "mailto:a@example.com?subject=:P",
                   "mailto:a@example.com?subject=:P"},
        SmileyCase{"OtherSchemesAreNoLinks", "ftp://example.com/:P",
                   "ftp://example.com/\U0001F61B"},
        SmileyCase{"InsideCodeSpans", "`:)` :) ```a :( b``` :(",
                   "`:)` \U0001F642 ```a :( b``` \U0001F641"},
        SmileyCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<SmileyCase> &row) { return row.param.name; });

TEST(SmileyRenderer, PlainTextLeavesShortcuts) {
  const SmileyFixture fixture("plain");
  EXPECT_EQ(fixture.html(":) <3 & (y)"), ":) &lt;3 &amp; (y)");
  EXPECT_EQ(SmileyRenderer::segments(":) <3", fixture.manager),
            QList<SmileySegment>{SmileySegment::textSegment(":) <3")});
  // Empty text still gives one empty segment here, while with a pack selected it gives none.
  EXPECT_EQ(SmileyRenderer::segments("", fixture.manager),
            QList<SmileySegment>{SmileySegment::textSegment("")});
  EXPECT_EQ(fixture.html(""), "");
}

// A pack's images stand for its aliases and for emoji typed as such that one of them names;
// other shortcuts become system emoji.
TEST(SmileyRenderer, PackImagesAndSystemEmoji) {
  const SmileyFixture fixture("Pack");
  ASSERT_TRUE(fixture.manager.selected());
  const QUrl smile = fixture.image("smile.png");
  const QUrl thumb = fixture.image("thumb.png");
  const QUrl heart = fixture.image("heart.png");
  // A skin tone or a joined sequence makes a different emoji, so the thumb with U+1F3FD and the
  // heart joined to a flame stay text. "(y)" becomes a system emoji although the pack has an image
  // for that same emoji, since the pack does not list "(y)" itself. Replaced shortcuts are
  // segments of their own, so "(y) ;)" gives three text segments, not one.
  const struct {
    QString text;
    QList<SmileySegment> segments;
  } cases[] = {
      {"hi :) there",
       {SmileySegment::textSegment("hi "), SmileySegment::imageSegment(smile, ":)"),
        SmileySegment::textSegment(" there")}},
      {"\U0001F642\U0001F60A \u263A \u263A\uFE0F",
       {SmileySegment::imageSegment(smile, "\U0001F642"),
        SmileySegment::imageSegment(smile, "\U0001F60A"), SmileySegment::textSegment(" "),
        SmileySegment::imageSegment(smile, "\u263A"), SmileySegment::textSegment(" "),
        SmileySegment::imageSegment(smile, "\u263A\uFE0F")}},
      {"ok\U0001F44D",
       {SmileySegment::textSegment("ok"), SmileySegment::imageSegment(thumb, "\U0001F44D")}},
      {"\U0001F44D\U0001F3FD", {SmileySegment::textSegment("\U0001F44D\U0001F3FD")}},
      {"(y) ;)",
       {SmileySegment::textSegment("\U0001F44D"), SmileySegment::textSegment(" "),
        SmileySegment::textSegment("\U0001F609")}},
      {"x:) `:)`", {SmileySegment::textSegment("x:) `:)`")}},
      {"<3 \u2764 \u2764\uFE0F",
       {SmileySegment::imageSegment(heart, "<3"), SmileySegment::textSegment(" "),
        SmileySegment::imageSegment(heart, "\u2764"), SmileySegment::textSegment(" "),
        SmileySegment::imageSegment(heart, "\u2764\uFE0F")}},
      {"\u2764\uFE0F\u200D\U0001F525",
       {SmileySegment::textSegment("\u2764\uFE0F\u200D\U0001F525")}},
      {"", {}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(SmileyRenderer::segments(c.text, fixture.manager), c.segments)
        << c.text.toStdString();
}

TEST(SmileyRenderer, PackImagesAreInlinedAsDataURLs) {
  const SmileyFixture fixture("Pack");
  const std::optional<EmoticonPack> pack = fixture.manager.selected();
  ASSERT_TRUE(pack);
  // The alt text is inserted as it is, so callers pass it already escaped.
  const auto img = [&](const QString &file, const QString &alt) {
    return "<img class='quorvex-emoticon' src='" + pack->dataURLs.value(fixture.image(file)) +
           "' alt='" + alt + "' title='" + alt +
           "' style='height:1.5em;max-width:3em;object-fit:contain;vertical-align:middle'>";
  };
  // value() gives an empty string for an unknown key, so this makes sure that the expected markup
  // really carries image data.
  EXPECT_TRUE(img("smile.png", "").contains("src='data:image/png;base64,"));
  EXPECT_EQ(fixture.html("a<:) (y)"), "a&lt;" + img("smile.png", ":)") + " \U0001F44D");
  // The alias is matched as typed and escaped only when written out; the attributes are in single
  // quotes, which a bare apostrophe would end early.
  EXPECT_EQ(fixture.html("&'"), img("quote.png", "&amp;&#39;"));
  EXPECT_EQ(fixture.html(""), "");
}

} // namespace
