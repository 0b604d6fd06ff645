// The chat list's drafts against the sessions' publications: what the user wrote stands until
// the session publishes it back; a draft nobody here wrote is someone else's and is taken.
#include "core/UnconfirmedDrafts.h"

#include <gtest/gtest.h>

namespace {

struct PublicationCase {
  const char *name;
  QStringList handedOver; // drafts handed to the session after the user wrote "new"
  QStringList published;  // what the session publishes, in order
  QStringList shown;      // the draft the chat shows after each publication
};

void PrintTo(const PublicationCase &c, std::ostream *out) {
  *out << c.name;
}

const PublicationCase publicationCases[] = {
    {"StalePublicationsKeepTheUsersDraft", {}, {"old", "old"}, {"new", "new"}},
    {"TheSessionCatchesUpThenRulesAgain",
     {"new"},
     {"old", "new", "other"},
     {"new", "new", "other"}},
    {"EarlierHandedOverDraftsAreStaleToo",
     {"ne", "new"},
     {"ne", "old", "new"},
     {"new", "new", "new"}},
    {"ADraftChangedElsewhereIsTaken", {"new"}, {"from my phone", "old"}, {"from my phone", "old"}},
};

class UnconfirmedDraftsPublications : public ::testing::TestWithParam<PublicationCase> {};

} // namespace

TEST_P(UnconfirmedDraftsPublications, ShowTheRightDraft) {
  const PublicationCase &c = GetParam();
  UnconfirmedDrafts drafts;
  drafts.wrote("7", "n", "old");
  drafts.wrote("7", "new", "n");
  for (const QString &text : c.handedOver)
    drafts.handedOver("7", text);
  QStringList shown;
  for (const QString &published : c.published)
    shown << drafts.reconciled("7", published);
  EXPECT_EQ(shown, c.shown);
  // Other chats are never touched.
  EXPECT_EQ(drafts.reconciled("8", "theirs"), "theirs");
}

INSTANTIATE_TEST_SUITE_P(Cases, UnconfirmedDraftsPublications,
                         ::testing::ValuesIn(publicationCases),
                         [](const auto &test) { return std::string(test.param.name); });
