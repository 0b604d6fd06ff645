/*
 * Checks where a block lands when it is inserted before a closing tag, by running small HTML
 * documents through HtmlClosingTag::inserting with "@" as the block. Each table row becomes one
 * parameterized test that compares the whole result, so a misplaced marker and any other change to
 * the document both fail. A separate test covers the fallback to the document's end and the empty
 * result of find.
 */
#include "transcript/HtmlClosingTag.h"

#include <gtest/gtest.h>

namespace {

struct HtmlClosingTagCase {
  // Ends the generated test's name, so it must be unique in the table and hold only ASCII letters,
  // digits and underscores.
  const char *name;
  const char *document;
  // The bare tag name, without brackets or slash.
  const char *tag;
  // The document with "@" put where the parser meets the end tag (or at the fallback place).
  const char *expected;
};

class HtmlClosingTagTest : public ::testing::TestWithParam<HtmlClosingTagCase> {};

TEST_P(HtmlClosingTagTest, TheBlockGoesWhereTheParserMeetsTheEndTag) {
  const HtmlClosingTagCase &each = GetParam();
  // With the fallback at the start, looking for head in "<body>x</body>" must give
  // "@<body>x</body>".
  EXPECT_EQ(HtmlClosingTag::inserting(QString::fromUtf8(each.document), QStringLiteral("@"),
                                      QLatin1String(each.tag), /*atStartWhenMissing=*/true),
            QString::fromUtf8(each.expected));
}

// Some rows turn on HTML's parsing rules: "</script >" does end a script, so the quoted "</body>"
// after it counts, and "<!-->" and "<!--->" are complete comments that hide nothing after them. An
// unclosed script or comment swallows the rest, which leaves only the fallback.
const HtmlClosingTagCase htmlClosingTagCases[] = {
    {"plain", "<head><title>t</title></head><body>x</body>", "body",
     "<head><title>t</title></head><body>x@</body>"},
    {"any_case", "<HEAD></HEAD><BODY></BODY>", "body", "<HEAD></HEAD><BODY>@</BODY>"},
    {"in_a_script_string", "<body><script>var a = '</BODY>';</script></body>", "body",
     "<body><script>var a = '</BODY>';</script>@</body>"},
    {"in_a_head_script", "<head><script>x = \"</head>\"</script></head><body></body>", "head",
     "<head><script>x = \"</head>\"</script>@</head><body></body>"},
    {"script_end_tag_with_spaces", "<script>a</script >'</body>'</body>", "body",
     "<script>a</script >'@</body>'</body>"},
    {"in_a_comment", "<!-- </body> --><body></body>", "body", "<!-- </body> --><body>@</body>"},
    {"empty_comments", "<!--><!---></body>", "body", "<!--><!--->@</body>"},
    {"in_an_attribute", "<body><a title=\"</body>\" href='</body>'>a</a></body>", "body",
     "<body><a title=\"</body>\" href='</body>'>a</a>@</body>"},
    {"in_a_style", "<head><style>a::after{content:'</head>'}</style></head>", "head",
     "<head><style>a::after{content:'</head>'}</style>@</head>"},
    {"in_a_title", "<head><title></head></title></head>", "head",
     "<head><title></head></title>@</head>"},
    {"in_a_textarea", "<textarea></body></textarea></body>", "body",
     "<textarea></body></textarea>@</body>"},
    {"a_longer_name_is_another_tag", "</bodyx></body>", "body", "</bodyx>@</body>"},
    {"doctype_and_instruction", "<!doctype html><?xml x?></head>", "head",
     "<!doctype html><?xml x?>@</head>"},
    {"a_bare_less_than_is_text", "a < b </body>", "body", "a < b @</body>"},
    {"the_first_of_two", "</body></body>", "body", "@</body></body>"},
    {"missing", "<body>x</body>", "head", "@<body>x</body>"},
    {"only_inside_a_script", "<script>'</body>'</script>", "body", "@<script>'</body>'</script>"},
    {"unclosed_script", "<script>'</body>'", "body", "@<script>'</body>'"},
    {"unclosed_comment", "<!-- </body>", "body", "@<!-- </body>"},
    {"after_plaintext", "<plaintext></body>", "body", "@<plaintext></body>"},
};

// Without the name generator, failures would show a row's index instead of its name.
INSTANTIATE_TEST_SUITE_P(HtmlClosingTag, HtmlClosingTagTest,
                         ::testing::ValuesIn(htmlClosingTagCases),
                         [](const auto &instance) { return std::string(instance.param.name); });

TEST(HtmlClosingTagEnd, WithoutTheTagTheBlockCanGoAtTheEnd) {
  EXPECT_EQ(HtmlClosingTag::inserting(QStringLiteral("<p>x"), QStringLiteral("@"),
                                      QLatin1String("body"), /*atStartWhenMissing=*/false),
            QStringLiteral("<p>x@"));
  // The end tag of another element must not count as a match.
  EXPECT_EQ(HtmlClosingTag::find(QStringLiteral("<p>x</p>"), QLatin1String("body")), std::nullopt);
}

} // namespace
