#include "irc/IRCNames.h"

#include <gtest/gtest.h>

namespace {

QString u(const char *utf8) {
  return QString::fromUtf8(utf8);
}

TEST(IRCNames, FoldsCaseAndTheFourBracketCharacters) {
  const struct {
    QString name, folded;
  } cases[] = {
      {u("#Foo[Bar]"), u("#foo{bar}")},
      {u("Nick^Name\\"), u("nick~name|")},
      {u(""), u("")},
      {u("ÄÖÜ"), u("äöü")},
      {u("\xC4\xB0"), u("i\xCC\x87")}, // the full mapping: one letter may become two scalars
      {u(" #A "), u(" #a ")},
      {u("{}|~"), u("{}|~")},
      // A bracket carrying a combining mark is another character and keeps its bracket.
      {u("[\xCC\x81]"), u("[\xCC\x81}")},
  };
  for (const auto &c : cases)
    EXPECT_EQ(IRCNames::folded(c.name), c.folded) << c.name.toStdString();

  EXPECT_EQ(IRCNames::folded(u("#a[b")), IRCNames::folded(u("#A{B")));
  EXPECT_EQ(IRCNames::folded(u("Ärger")), IRCNames::folded(u("äRGER")));
}

// The rule a server announces decides which characters are the same; RFC 1459 is the default
// and the only one that folds beyond ASCII.
TEST(IRCNames, FoldsByTheAnnouncedRule) {
  using IRCNames::CaseMapping;
  const struct {
    const char *announced;
    CaseMapping mapping;
    QString name, folded;
  } cases[] = {
      {"rfc1459", CaseMapping::rfc1459, u("[M]\\^Ä"), u("{m}|~ä")},
      {"strict-rfc1459", CaseMapping::strictRfc1459, u("[M]\\^Ä"), u("{m}|^Ä")},
      {"ascii", CaseMapping::ascii, u("[M]\\^Ä"), u("[m]\\^Ä")},
      {"ascii", CaseMapping::ascii, u("{M}|~"), u("{m}|~")},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(IRCNames::caseMapping(QString::fromLatin1(c.announced)), c.mapping) << c.announced;
    EXPECT_EQ(IRCNames::caseMappingName(c.mapping), std::string(c.announced));
    EXPECT_EQ(IRCNames::folded(c.name, c.mapping), c.folded) << c.announced;
  }
  EXPECT_EQ(IRCNames::folded(u("[M]")), IRCNames::folded(u("[M]"), CaseMapping::rfc1459));
  for (const char *unknown : {"rfc7613", "ASCII", ""})
    EXPECT_FALSE(IRCNames::caseMapping(QString::fromLatin1(unknown))) << unknown;
}

// ASCII names take a shortcut; a leading non-ASCII letter sends the same text down the general
// rule, and both must agree on every ASCII character, CR LF included.
TEST(IRCNames, AsciiNamesFoldAsTheGeneralRuleDoes) {
  QString everyCharacter;
  for (char16_t c = 1; c < 0x80; ++c)
    everyCharacter += QChar(c);
  for (const QString &name : {everyCharacter, u("Nick[1]^\\x"), u("a\r\n[b]"), u("plain")})
    EXPECT_EQ(IRCNames::folded(name), IRCNames::folded(u("\xC3\xA9") + name).mid(1))
        << name.toStdString();
}

// ASCII channel names are judged on a shortcut too; an "é" at the end sends the same name down
// the general rule without changing its validity.
TEST(IRCNames, AsciiChannelNamesAreJudgedAsTheGeneralRuleJudgesThem) {
  for (char16_t c = 1; c < 0x80; ++c)
    for (const QString &name : {QString(QChar(c)) + u("ab"), u("#a") + QChar(c) + u("b")})
      EXPECT_EQ(IRCNames::validChannel(name), IRCNames::validChannel(name + u("\xC3\xA9")))
          << int(c);
}

TEST(IRCNames, TellsUsableChannelNames) {
  const QString name200 = u("#") + QString(199, u'a');
  const struct {
    QString name;
    bool valid;
  } cases[] = {
      {u(""), false},
      {u("#"), false},
      {u("foo"), false},
      {u("#a b"), false},
      {u("#a,b"), false},
      {u("#a:b"), false},
      {u("#a\tb"), false},
      {u("#a\x07"), false},
      {u("#a\x7F"), false},
      {u("#a\xC2\xA0"), false},     // no-break space
      {u("#a\xE2\x80\xA8"), false}, // line separator
      {u(" #a"), false},
      {name200 + u("a"), false},                          // 201 bytes
      {u("#") + QString(99, QChar(0xE9)) + u("a"), true}, // 200 bytes in two-byte letters
      {u("#") + QString(100, QChar(0xE9)), false},        // 201 bytes
      {u("#\xCC\x81"), false}, // "#" with a combining accent is one character
      {u("#\xCC\x81"
         "abc"),
       false}, // and not a prefix
      {u("#a"), true},
      {u("##"), true},
      {u("&a"), true},
      {u("+a"), true},
      {u("!a"), true},
      {u("#Größe"), true},
      {u("#Foo[]\\^@x"), true},
      {name200, true},
  };
  for (const auto &c : cases)
    EXPECT_EQ(IRCNames::validChannel(c.name), c.valid) << c.name.toStdString();
}

TEST(IRCNames, ReadsTheChannelField) {
  const struct {
    QString field;
    QStringList channels;
  } cases[] = {
      {u("foo, #Bar  &baz,#FOO"), {u("#foo"), u("#Bar"), u("&baz")}},
      {u(""), {}},
      {u(" ,, \t\n\r\n,"), {}},
      {u("#a:b"), {u("#a:b")}}, // not checked for validity
      {u("#[x] #{X}"), {u("#[x]")}},
      {u("a\r\nb\xE2\x80\xA9"
         "c\xC2\x85"
         "d"),
       {u("#a"), u("#b"), u("#c"), u("#d")}},
      {u("+x !y &z"), {u("+x"), u("!y"), u("&z")}},
      {u("#\xCC\x81"), {u("##\xCC\x81")}}, // "#" with a mark is no prefix
  };
  for (const auto &c : cases)
    EXPECT_EQ(IRCNames::channels(c.field), c.channels) << c.field.toStdString();
}

TEST(IRCNames, OnlyNulCarriageReturnAndLineFeedAreUnsafe) {
  EXPECT_FALSE(IRCNames::safe(u("a\r\nb")));
  EXPECT_FALSE(IRCNames::safe(u("a\nb")));
  EXPECT_FALSE(IRCNames::safe(u("\rb")));
  EXPECT_FALSE(IRCNames::safe(QString(QChar(0)) + u("b")));
  EXPECT_TRUE(IRCNames::safe(u("")));
  EXPECT_TRUE(IRCNames::safe(u("a\tb\x0B\x0C")));
  EXPECT_TRUE(IRCNames::safe(u("a\xE2\x80\xA8"
                               "b")));
}

} // namespace
