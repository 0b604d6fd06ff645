#include "transcript/EmojiFontFace.h"

#include <gtest/gtest.h>

namespace {

// Message text as HTML: its emoji marked for the colour emoji font, a character followed by the
// emoji selector or the keycap mark with them, everything else escaped as it was.
TEST(EmojiFontFace, MarksTheEmojiOfMessageText) {
  const auto marked = [](const char *emoji) {
    return "<span class=\"quorvex-emoji\">" + QString::fromUtf8(emoji) + "</span>";
  };
  struct Case {
    const char *text;
    QString html;
  };
  const Case cases[] = {
      {"plain <text> & 12 # *", "plain &lt;text&gt; &amp; 12 # *"},
      {"a \U0001F60E\U0001F609 b", "a " + marked("\U0001F60E\U0001F609") + " b"},
      {"1\uFE0F\u20E3#\uFE0F\u20E3 and 2\u20E3",
       marked("1\uFE0F\u20E3#\uFE0F\u20E3") + " and " + marked("2\u20E3")},
      {"\u00A9\uFE0F \u00AE\uFE0F\u2122\uFE0F",
       marked("\u00A9\uFE0F") + " " + marked("\u00AE\uFE0F\u2122\uFE0F")},
      {"\u00A9 \u00AE \u2122 alone", QString::fromUtf8("\u00A9 \u00AE \u2122 alone")},
      {"<\uFE0F", marked("&lt;\uFE0F")},
      {"\U0001F469\u200D\U0001F4BB!", marked("\U0001F469\u200D\U0001F4BB") + "!"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EmojiFontFace::html(QString::fromUtf8(c.text)), c.html);
  }
}

} // namespace
