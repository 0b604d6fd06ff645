#include "irc/IRCChannelState.h"
#include "irc/IRCNames.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

using Role = IRCMember::Role;

QStringList names(const IRCRoom &room) {
  QStringList result;
  for (const IRCMember &member : room.members)
    result.append(member.nickname);
  return result;
}

// The member rules read one entry at a time: the member of the same folded nickname is
// replaced where it stands, otherwise the entry is appended, and the list is sorted stably.
void addOneByOne(QList<IRCMember> &members, const QString &entry) {
  const std::optional<IRCMember> member = IRCMember::fromNamesEntry(entry);
  if (!member)
    return;
  const auto same = std::find_if(members.begin(), members.end(), [&](const IRCMember &m) {
    return IRCNames::folded(m.nickname) == IRCNames::folded(member->nickname);
  });
  if (same != members.end())
    *same = *member;
  else
    members.append(*member);
  IRCMember::sort(members);
}

// Listings merged a line at a time give the list the one-entry-at-a-time rules give, whatever
// the mix of roles, spellings, repeats and members already present.
TEST(IRCChannelState, NamesLinesGiveTheMembersTheEntryRulesGive) {
  QRandomGenerator random(7);
  static const char *prefixes[] = {"", "", "", "+", "@", "%", "~", "&", "@+"};
  static const char *stems[] = {"ann", "Ann",  "bob",          "b[o]b", "B{O}B", "zed",
                                "_x",  "carl", "\xC3\xA9mile", "Zoe",   "zoe2",  "al"};
  for (int round = 0; round < 20; ++round) {
    IRCChannelState state;
    state.join(u"#tea"_qs);
    QList<IRCMember> expected;
    // A JOIN before the listing, which the listing's first line clears.
    state.addMember(u"#tea"_qs, u"early"_qs, IRCMemberPrefixes());
    for (int line = 0; line < 4; ++line) {
      QStringList entries;
      for (int n = int(random.bounded(8)); n >= 0; --n)
        entries.append(QString::fromUtf8(prefixes[random.bounded(int(std::size(prefixes)))]) +
                       QString::fromUtf8(stems[random.bounded(int(std::size(stems)))]) +
                       QString::number(random.bounded(3)));
      state.addNames(u"#tea"_qs, entries, IRCMemberPrefixes());
      for (const QString &entry : entries)
        addOneByOne(expected, entry);
      ASSERT_EQ(state.rooms().size(), 1);
      ASSERT_EQ(state.rooms().first().members, expected) << "round " << round;
      ASSERT_EQ(state.memberCount(u"#tea"_qs), expected.size());
    }
    state.endNames(u"#tea"_qs);
    // Later single changes keep to the same rules.
    state.addMember(u"#tea"_qs, u"@Ann0"_qs, IRCMemberPrefixes());
    addOneByOne(expected, u"@Ann0"_qs);
    EXPECT_EQ(state.rooms().first().members, expected);
  }
}

TEST(IRCChannelState, OperationsSayWhetherAnythingChanged) {
  IRCChannelState state;
  const IRCMemberPrefixes prefixes;
  EXPECT_TRUE(state.join(u"#Tea"_qs));
  EXPECT_FALSE(state.join(u"#tea"_qs));
  EXPECT_TRUE(state.addNames(u"#tea"_qs, {u"@ann"_qs, u"bob"_qs}, prefixes));
  EXPECT_FALSE(state.addNames(u"#tea"_qs, {u"@"_qs}, prefixes)); // no nickname, no member
  EXPECT_TRUE(state.endNames(u"#tea"_qs));
  EXPECT_FALSE(state.endNames(u"#tea"_qs));

  EXPECT_TRUE(state.rename(u"BOB"_qs, u"rob"_qs));
  EXPECT_FALSE(state.rename(u"nobody"_qs, u"x"_qs));
  EXPECT_EQ(names(state.rooms().first()), (QStringList{u"ann"_qs, u"rob"_qs}));
  EXPECT_TRUE(state.removeMember(u"#TEA"_qs, u"Rob"_qs));
  EXPECT_FALSE(state.removeMember(u"#tea"_qs, u"rob"_qs));
  EXPECT_FALSE(state.removeEverywhere(u"rob"_qs));
  EXPECT_TRUE(state.removeEverywhere(u"ANN"_qs));

  EXPECT_FALSE(state.setTopic(u"#other"_qs, u"x"_qs)); // not joined
  EXPECT_TRUE(state.setTopic(u"#tea"_qs, u"green"_qs));
  EXPECT_TRUE(state.clearTopic(u"#TEA"_qs));
  EXPECT_FALSE(state.clearTopic(u"#tea"_qs));

  EXPECT_TRUE(state.addRedirect(u"#full"_qs, u"#Tea"_qs));
  EXPECT_FALSE(state.addRedirect(u"#full"_qs, u"#tea"_qs));
  EXPECT_TRUE(state.addRedirect(u"#FULL"_qs, u"#tea"_qs)); // kept as the server wrote it
  EXPECT_TRUE(state.countsAsJoined(u"#full"_qs));

  EXPECT_TRUE(state.suppress(u"#Gone"_qs));
  EXPECT_FALSE(state.suppress(u"#gone"_qs));
  EXPECT_TRUE(state.isSuppressed(u"#GONE"_qs));

  EXPECT_TRUE(state.leave(u"#tea"_qs));
  EXPECT_FALSE(state.leave(u"#tea"_qs));
  EXPECT_FALSE(state.countsAsJoined(u"#full"_qs));

  // A connection's end keeps what the user deleted and where the server forwarded.
  state.join(u"#a"_qs);
  EXPECT_TRUE(state.reset());
  EXPECT_FALSE(state.reset());
  EXPECT_TRUE(state.isSuppressed(u"#gone"_qs));
  EXPECT_EQ(state.redirects().value(u"#tea"_qs), (QStringList{u"#full"_qs, u"#FULL"_qs}));
}

struct StatusTargetCase {
  const char *name;
  QString target;
  std::optional<QString> channel; // none: no joined channel fits
};

// Failure messages name the case instead of dumping a 20 KB target.
void PrintTo(const StatusTargetCase &c, std::ostream *os) {
  *os << c.name;
}

class StatusTarget : public ::testing::TestWithParam<StatusTargetCase> {};

// Joined: "#tea", "&tea" (whose "&" is also a status prefix), "#ops", "@#ops" and "#[x]"; the
// status prefixes are "&@+".
TEST_P(StatusTarget, FindsTheLongestJoinedChannelAfterSomePrefixes) {
  IRCChannelState state;
  for (const QString &channel : {u"#tea"_qs, u"&tea"_qs, u"#ops"_qs, u"@#ops"_qs, u"#[x]"_qs})
    state.join(channel);
  EXPECT_EQ(state.statusTarget(GetParam().target, u"&@+"), GetParam().channel);
}

const QString manyPrefixes = QString(20000, u'&');

INSTANTIATE_TEST_SUITE_P(
    Targets, StatusTarget,
    ::testing::Values(
        StatusTargetCase{"Channel", u"#TEA"_qs, u"#TEA"_qs},
        StatusTargetCase{"OnePrefix", u"@#tea"_qs, u"#tea"_qs},
        StatusTargetCase{"SeveralPrefixes", u"+@&#tea"_qs, u"#tea"_qs},
        StatusTargetCase{"PrefixThatBeginsAChannel", u"&tea"_qs, u"&tea"_qs},
        StatusTargetCase{"PrefixBeforeAChannelBeginningWithOne", u"@&tea"_qs, u"&tea"_qs},
        StatusTargetCase{"LongestChannelFirst", u"@@#ops"_qs, u"@#ops"_qs},
        StatusTargetCase{"FoldedAfterThePrefixes", u"@#[X]"_qs, u"#[X]"_qs},
        StatusTargetCase{"NotAPrefix", u"%#tea"_qs, std::nullopt},
        StatusTargetCase{"NotJoined", u"@#else"_qs, std::nullopt},
        StatusTargetCase{"PartOfAChannelName", u"@tea"_qs, std::nullopt},
        StatusTargetCase{"OnlyPrefixes", u"@@&"_qs, std::nullopt},
        StatusTargetCase{"Empty", QString(), std::nullopt},
        StatusTargetCase{"TwentyKilobytesOfPrefixes", manyPrefixes + u"#tea"_qs, u"#tea"_qs},
        StatusTargetCase{"TwentyKilobytesOfPrefixesBeforeAPrefixedChannel",
                         manyPrefixes + u"&tea"_qs, u"&tea"_qs},
        StatusTargetCase{"TwentyKilobytesOfPrefixesAlone", manyPrefixes, std::nullopt}),
    [](const ::testing::TestParamInfo<StatusTargetCase> &instance) {
      return std::string(instance.param.name);
    });

// Under the ASCII rule the brackets are characters of their own; leaving the channel and the
// connection's end forget it.
TEST(IRCChannelState, StatusTargetsFollowTheRuleAndTheJoins) {
  IRCChannelState state;
  state.setCaseMapping(IRCNames::CaseMapping::ascii);
  state.join(u"#[x]"_qs);
  state.join(u"#y"_qs);
  EXPECT_EQ(state.statusTarget(u"@#[X]"_qs, u"@"), u"#[X]"_qs);
  EXPECT_EQ(state.statusTarget(u"@#{x}"_qs, u"@"), std::nullopt);
  state.leave(u"#[x]"_qs);
  EXPECT_EQ(state.statusTarget(u"@#[x]"_qs, u"@"), std::nullopt);
  EXPECT_EQ(state.statusTarget(u"@#y"_qs, u"@"), u"#y"_qs);
  state.reset();
  EXPECT_EQ(state.caseMapping(), IRCNames::CaseMapping::rfc1459);
  EXPECT_EQ(state.statusTarget(u"@#y"_qs, u"@"), std::nullopt);
}

} // namespace
