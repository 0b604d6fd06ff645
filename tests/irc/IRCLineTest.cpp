/*
 * Checks how a raw IRC line is split into prefix, command and parameters, how its tags are looked
 * up, and how a nickname is taken from the prefix. The splitting runs as a table of named cases,
 * each pairing a text with the expected line or with none where the text holds no command; tags
 * and nicknames have tests of their own.
 */
#include "irc/IRCLine.h"
#include "IRCSessionTestFixture.h"

#include <gtest/gtest.h>

namespace {

struct ParseCase {
  const char *name;
  QString text;
  std::optional<IRCLine> expected;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const ParseCase &c, std::ostream *os) {
  *os << c.name;
}

class IRCLineParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(IRCLineParse, GivesPrefixCommandAndParameters) {
  const ParseCase &c = GetParam();
  const std::optional<IRCLine> parsed = IRCLine::parse(c.text);
  // Must stop the test on a mismatch, because the comparisons below dereference parsed whenever a
  // line is expected.
  ASSERT_EQ(parsed.has_value(), c.expected.has_value());
  if (c.expected) {
    EXPECT_EQ(parsed->prefix, c.expected->prefix);
    EXPECT_EQ(parsed->command, c.expected->command);
    EXPECT_EQ(parsed->params, c.expected->params);
  }
}

// The command is upper-cased whatever the sender wrote. A parameter starting with a colon takes
// the rest of the line verbatim, so " a :b " keeps its spaces and second colon, and a colon with
// nothing after it still gives one empty parameter.
INSTANTIATE_TEST_SUITE_P(
    Lines, IRCLineParse,
    ::testing::Values(
        ParseCase{"UserMessageLowerCaseCommand", u":nick!user privmsg #chan :hello there"_qs,
                  IRCLine{u"nick!user"_qs, u"PRIVMSG"_qs, {u"#chan"_qs, u"hello there"_qs}}},
        ParseCase{"TagsAreDropped",
                  u"@time=2024-01-01T00:00:00Z;msgid=x :irc.example.net 001 me :Welcome home"_qs,
                  IRCLine{u"irc.example.net"_qs, u"001"_qs, {u"me"_qs, u"Welcome home"_qs}}},
        ParseCase{"RepeatedSpacesCountAsOne", u"MODE   #c    +o   nick"_qs,
                  IRCLine{{}, u"MODE"_qs, {u"#c"_qs, u"+o"_qs, u"nick"_qs}}},
        ParseCase{"EmptyTrailingParameter", u":a!b@c TOPIC #c :"_qs,
                  IRCLine{u"a!b@c"_qs, u"TOPIC"_qs, {u"#c"_qs, QString()}}},
        ParseCase{"TrailingKeepsColonsAndSpaces", u"PING : a :b "_qs,
                  IRCLine{{}, u"PING"_qs, {u" a :b "_qs}}},
        ParseCase{"CommandAlone", u"  quit  "_qs, IRCLine{{}, u"QUIT"_qs, {}}},
        ParseCase{"LoneLineFeedStaysInside", u"PRIVMSG #c :a\nb"_qs,
                  IRCLine{{}, u"PRIVMSG"_qs, {u"#c"_qs, u"a\nb"_qs}}},
        ParseCase{"Empty", QString(), std::nullopt},
        ParseCase{"OnlyTags", u"@a=b"_qs, std::nullopt},
        ParseCase{"TagsThenNothing", u"@a=b "_qs, std::nullopt},
        ParseCase{"OnlyPrefix", u":server.example"_qs, std::nullopt},
        ParseCase{"PrefixAndSpace", u":server.example "_qs, std::nullopt},
        ParseCase{"OnlySpaces", u"   "_qs, std::nullopt}),
    irctest::CaseName());

// A tag's value is unescaped; a tag without a value reads empty, a missing one as none.
TEST(IRCLine, TagsAreReadByKey) {
  const std::optional<IRCLine> line =
      IRCLine::parse(u"@label=qv7;batch=a\\sb\\:c\\\\d\\x;solo;end=\\ :s PRIVMSG #c :hi"_qs);
  ASSERT_TRUE(line);
  const struct {
    const char *key;
    std::optional<QString> value;
  } tags[] = {
      {"label", u"qv7"_qs}, {"batch", u"a b;c\\dx"_qs}, {"solo", QString()},
      {"end", QString()},   {"lab", std::nullopt},      {"missing", std::nullopt},
  };
  for (const auto &tag : tags)
    EXPECT_EQ(line->tag(QString::fromLatin1(tag.key)), tag.value) << tag.key;
  EXPECT_EQ(line->params, (QStringList{u"#c"_qs, u"hi"_qs}));
  EXPECT_FALSE(IRCLine::parse(u":s PRIVMSG #c :hi"_qs)->tag(u"label"));
}

// A later bang belongs to the rest of the prefix. Without one the whole prefix is returned, so a
// server's name comes back as it is, and an empty prefix gives an empty nickname.
TEST(IRCLine, NicknameIsThePrefixBeforeTheFirstBang) {
  EXPECT_EQ((IRCLine{u"nick!user@host!x"_qs, {}, {}}).nickname(), u"nick"_qs);
  EXPECT_EQ((IRCLine{u"irc.example.net"_qs, {}, {}}).nickname(), u"irc.example.net"_qs);
  EXPECT_EQ((IRCLine{{}, {}, {}}).nickname(), QString());
}

} // namespace
