/*
 * Checks conversation search in two parts: which messages a query finds, and how the selected
 * match moves. A table of queries runs against one fixed chat and compares the ids found. The
 * stepping tests pass match counts in by hand, since the search object keeps an index and takes
 * the number of matches with each call.
 */
#include "conversation/ConversationSearch.h"
#include "ConversationPaneFixture.h"

#include <gtest/gtest.h>

namespace {

using panetest::message;

// "hello" stands in the texts of 1, 2 and 4. The pairs café/cafe and the double blank in 7 tell
// exact matching from folded letters or squeezed blanks.
Chat searchChat() {
  Chat made;
  made.id = QStringLiteral("100");
  made.messages = {message("1", "Hello there"),  message("2", "HELLO again"),
                   message("3", "nothing here"), message("4", "say hello"),
                   message("5", "café au lait"), message("6", "a cafe nearby"),
                   message("7", "two  spaces")};
  // Index 2 is message "3", whose text lacks "hello"; it would turn up only if names were searched
  // too.
  made.messages[2].sender.name = QStringLiteral("hello-sender");
  made.messages[2].documentName = QStringLiteral("hello.pdf");
  return made;
}

// ids holds the expected message ids joined by commas, in chat order; an empty string means no
// match.
struct MatchCase {
  const char *name;
  const char *query;
  const char *ids;
};

// GoogleTest finds this by argument-dependent lookup, so it stays in MatchCase's namespace;
// failures then show the case's name instead of raw bytes.
void PrintTo(const MatchCase &c, std::ostream *out) {
  *out << c.name;
}

class ConversationSearchMatches : public testing::TestWithParam<MatchCase> {};

TEST_P(ConversationSearchMatches, FindTheTrimmedQueryInMessageTextsOnly) {
  QStringList ids;
  for (const Message &found : ConversationSearch::matches(searchChat(), GetParam().query))
    ids << found.id;
  EXPECT_EQ(ids.join(','), QString::fromUtf8(GetParam().ids));
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Queries, ConversationSearchMatches,
    testing::Values(MatchCase{"empty", "", ""}, MatchCase{"only_blanks", "  \n\t ", ""},
                    MatchCase{"any_letter_case_in_order", "hello", "1,2,4"},
                    MatchCase{"trimmed_before_matching", "  hello\n", "1,2,4"},
                    MatchCase{"inner_blanks_kept", "two  spaces", "7"},
                    MatchCase{"plain_letter_misses_the_accented", "cafe", "6"},
                    MatchCase{"accented_letter_misses_the_plain", "CAFÉ", "5"},
                    MatchCase{"sender_and_file_names_not_searched", "sender", ""},
                    MatchCase{"nothing_found", "zebra", ""}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST(ConversationSearch, StepsWrapAroundAndTypingOrClosingStartsOver) {
  ConversationSearch search;
  search.toggle();
  ASSERT_TRUE(search.isSearching());
  search.setText(QStringLiteral("hello"));
  EXPECT_EQ(search.countText(3), "1 of 3");
  search.move(1, 3);
  search.move(1, 3);
  EXPECT_EQ(search.countText(3), "3 of 3");
  search.move(1, 3);
  EXPECT_EQ(search.countText(3), "1 of 3");
  search.move(-1, 3);
  EXPECT_EQ(search.countText(3), "3 of 3");

  // No matches: stepping changes nothing and the label says so.
  search.move(1, 0);
  // The index is still 2 from the step back before, so a count of zero neither moves nor resets
  // it.
  EXPECT_EQ(search.selectedIndex(), 2);
  EXPECT_EQ(search.countText(0), "0 results");

  // Starts from index 2, which makes the reset to 0 visible.
  search.setText(QStringLiteral("hello!"));
  EXPECT_EQ(search.selectedIndex(), 0);
  // Moves to index 1 first, so that closing has something to reset.
  search.move(1, 3);
  search.toggle();
  EXPECT_FALSE(search.isSearching());
  EXPECT_EQ(search.text(), "");
  EXPECT_EQ(search.selectedIndex(), 0);
}

// After the matches shrank under the selection (another chat, messages that left the window),
// nothing is selected and the count never names a match that is not there.
TEST(ConversationSearch, AnIndexBeyondTheMatchesSelectsNothingUntilTheNextStep) {
  const Chat chat = searchChat();
  ConversationSearch search;
  search.toggle();
  search.setText(QStringLiteral("hello"));
  search.move(1, 3);
  search.move(1, 3);
  ASSERT_EQ(search.selectedMessageID(search.matches(chat)), "4");

  // Keeps messages "1" and "2" while the index stays at 2, one past the end.
  const QList<Message> fewer = search.matches(chat).mid(0, 2);
  EXPECT_EQ(search.selectedMessageID(fewer), std::nullopt);
  EXPECT_EQ(search.countText(2), "0 of 2");
  // From a stale index the step lands on the first match. Plain wrapping would give (2 + 1) % 2 =
  // 1, message "2".
  search.move(1, 2);
  EXPECT_EQ(search.selectedMessageID(fewer), "1");
  EXPECT_EQ(search.countText(2), "1 of 2");

  // Three steps over two matches go from index 0 to 1, 0 and 1, which is out of range once a
  // single match is left.
  search.move(1, 2);
  search.move(1, 2);
  search.move(1, 2);
  ASSERT_EQ(search.countText(2), "2 of 2");
  EXPECT_EQ(search.countText(1), "0 of 1");
  // Stepping back from a stale index also returns to a real match, here the only one.
  search.move(-1, 1);
  EXPECT_EQ(search.countText(1), "1 of 1");
}

} // namespace
