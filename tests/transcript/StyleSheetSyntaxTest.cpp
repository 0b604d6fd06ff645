/*
 * Checks how style sheet text is scanned for imports and url() references, and how comments are
 * stripped from it. Both readings run over the same text, and their pieces are flattened into
 * strings for comparison.
 */
#include "transcript/StyleSheetSyntax.h"

#include <gtest/gtest.h>

namespace {

// What each reading finds, written "start-end:target|condition;" per piece.
template <typename Reading> QString styleSheetSyntaxFound(const QString &css) {
  // Target and condition go into one arg() call, so a "%4" inside a target is not taken for a
  // placeholder.
  QString found;
  Reading reading(css);
  while (const std::optional<StyleSheetSyntax::Found> piece = reading.next())
    found += QString("%1-%2:%3|%4;")
                 .arg(piece->start)
                 .arg(piece->end)
                 .arg(piece->target.toString(), piece->condition.toString());
  return found;
}

// Offsets count from 0 and the end is exclusive: the first import takes characters 0 to 29,
// semicolon included. Spaces before a target are dropped, those after a bare one kept.
TEST(StyleSheetSyntax, ImportsAndReferencesAsTheEngineReadsThem) {
  const struct {
    const char *name;
    const char *css;
    const char *imports;
    const char *urls;
  } cases[] = {
      {"three_ways_to_name_a_sheet",
       "@import url( 'a.css' ) screen;@IMPORT \"b.css\";@import c.css print ;",
       "0-30:a.css|screen;30-46:b.css|;46-67:c.css|print ;", "8-22:a.css|;"},
      {"a_url_whose_quotes_differ_is_a_bare_word", "@import url(\"a.css');", "0-21:url|(\"a.css');",
       ""},
      {"a_rule_without_its_semicolon_is_none", "@import 'a.css' {;} @import b.css", "", ""},
      {"an_import_inside_another_ones_string", "@import \"@import 'x.css';", "9-25:x.css|;", ""},
      {"bare_and_spaced_references", "a{b:URL( x y.png );c:url( );d:url()}", "",
       "4-18:x y.png |;21-27: |;"},
      {"unfinished_references_leave_later_ones", "url(\"a) url('b') url(c\"", "", "8-16:b|;"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(styleSheetSyntaxFound<StyleSheetSyntax::Imports>(c.css), c.imports);
    EXPECT_EQ(styleSheetSyntaxFound<StyleSheetSyntax::Urls>(c.css), c.urls);
  }
}

TEST(StyleSheetSyntax, CommentsEndAtTheFirstEndAndAnUnendedOneStays) {
  EXPECT_EQ(StyleSheetSyntax::withoutComments("a/* x /* y */b/**/c/*/d"), "abc/*/d");
  EXPECT_EQ(StyleSheetSyntax::withoutComments("/*/"), "/*/");
}

} // namespace
