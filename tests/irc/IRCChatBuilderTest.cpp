#include "irc/IRCChatBuilder.h"

#include <gtest/gtest.h>

namespace {

// A sender's initials are the first two characters as a reader sees them, upper-cased: a mark
// that joins a letter stays with it, also when it follows the second one.
TEST(IRCChatBuilder, SendersInitialsAreTheirFirstTwoCharactersAsRead) {
  const struct {
    QString nickname;
    QString initials;
  } cases[] = {
      {u"ann"_qs, u"AN"_qs},
      {u"a"_qs, u"A"_qs},
      {QString(), QString()},
      {u"[m]x"_qs, u"[M"_qs},
      {u"b2_"_qs, u"B2"_qs},
      {u"a\u0301bc"_qs, u"A\u0301B"_qs},
      {u"ab\u0301c"_qs, u"AB\u0301"_qs},
      {u"\u00e9mile"_qs, u"\u00c9M"_qs},
      {u"\r\nab"_qs, u"\r\nA"_qs},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.nickname.toStdString());
    IRCStoredMessage stored;
    stored.id = u"0F6E3C6A-0C38-4C55-A1B4-9C1C7F2C4E21"_qs;
    stored.nickname = c.nickname;
    stored.date = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    EXPECT_EQ(makeIRCMessage(stored).sender.initials, c.initials);
  }
}

} // namespace
