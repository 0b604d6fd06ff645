/*
 * Feeds sample texts to TranscriptLinkDetector::links and compares what it finds with a list
 * written out by hand. Each link comes back as a start, a length and a URL; the test cuts the
 * written text out of the sample by the first two, so a wrong offset shows up as wrong text. Each
 * row runs as a test of its own.
 */
#include "transcript/TranscriptLinkDetector.h"

#include <gtest/gtest.h>

namespace {

// Each case: a text and the links found in it, as (start, written text, URL).
struct LinkDetectorCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  std::string name;
  QString text;
  QList<std::tuple<qsizetype, QString, QString>> links;
};

// GoogleTest finds this by argument type, so it must stay in the namespace of LinkDetectorCase.
void PrintTo(const LinkDetectorCase &c, std::ostream *out) {
  *out << c.name;
}

class TranscriptLinkDetectorCases : public testing::TestWithParam<LinkDetectorCase> {};

TEST_P(TranscriptLinkDetectorCases, FindsLinks) {
  QList<std::tuple<qsizetype, QString, QString>> found;
  for (const TranscriptLinkDetector::Link &link : TranscriptLinkDetector::links(GetParam().text))
    found.append(
        {link.start, GetParam().text.sliced(link.start, link.length), link.url.toString()});
  // Compares whole lists in order: a missing, extra or misplaced link fails, and an empty list
  // demands that nothing is found.
  EXPECT_EQ(found, GetParam().links);
}

INSTANTIATE_TEST_SUITE_P(
    TranscriptLinkDetector, TranscriptLinkDetectorCases,
    testing::Values(
        LinkDetectorCase{"SentencePunctuationEndsTheLink",
                         "see https://example.org/a, or https://example.org/b.",
                         {{4, "https://example.org/a", "https://example.org/a"},
                          {30, "https://example.org/b", "https://example.org/b"}}},
        LinkDetectorCase{"BracketsTheLinkOpened",
                         "(http://example.org/a_(b))",
                         {{1, "http://example.org/a_(b)", "http://example.org/a_(b)"}}},
        LinkDetectorCase{"CountedInUtf16AfterAnEmoji",
                         "\U0001F44D HTTPS://Example.org/x:P",
                         {{3, "HTTPS://Example.org/x:P", "https://example.org/x:P"}}},
        LinkDetectorCase{
            "MailLinks",
            "write to mailto:ann@example.org?subject=hi!",
            {{9, "mailto:ann@example.org?subject=hi", "mailto:ann@example.org?subject=hi"}}},
        LinkDetectorCase{
            "OnlyWebAndMailLinks",
            "ftp://example.org file:///etc/passwd javascript:alert(1) quorvex-media://local/x "
            "ftp://www.example.org",
            {}},
        LinkDetectorCase{"BareWwwIsAWebLink",
                         "at WWW.example.org/a?b=1. or www. or ann@www.example.org",
                         {{3, "WWW.example.org/a?b=1", "http://www.example.org/a?b=1"}}},
        LinkDetectorCase{
            "NoLinkWithoutAHostOrInsideAWord", "http:// mailto: xhttp://example.org", {}}),
    [](const testing::TestParamInfo<LinkDetectorCase> &row) { return row.param.name; });

} // namespace
