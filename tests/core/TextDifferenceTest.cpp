#include "core/TextDifference.h"
#include "core/EmojiShortcuts.h"

#include <gtest/gtest.h>

namespace {

QString textDifferenceApplied(const QString &a, const QString &b,
                              const QList<TextDifference::Hunk> &hunks) {
  QString result = a;
  for (auto hunk = hunks.crbegin(); hunk != hunks.crend(); ++hunk)
    result.replace(hunk->aStart, hunk->aLength, b.sliced(hunk->bStart, hunk->bLength));
  return result;
}

} // namespace

// The places two texts differ: applied to the first they give the second, a replacement here
// and there across a long text stays one small place each, and no place cuts a pair in two.
TEST(TextDifference, HunksTurnOneTextIntoTheOther) {
  const QString smile = QString::fromUtf8("\U0001F642");
  const QString grin = QString::fromUtf8("\U0001F600");
  const QString beam = QString::fromUtf8("\U0001F601");
  QString longText;
  for (int n = 0; n < 2000; ++n)
    longText += QStringLiteral("line %1 :) of text\n").arg(n);
  QString longReplaced = longText;
  longReplaced.replace(QStringLiteral(":)"), smile);
  struct Case {
    const char *name;
    QString a;
    QString b;
    qsizetype places;
  };
  const Case cases[] = {
      {"equal", "same", "same", 0},
      {"from nothing", "", "new", 1},
      {"to nothing", "old", "", 1},
      {"appended", "abc", "abcd", 1},
      {"one replaced", "hi :) there", "hi " + smile + " there", 1},
      {"two far apart", "a:) and then a long way on :( b",
       "a" + smile + " and then a long way on x b", 2},
      {"a shortcut in every line", longText, longReplaced, 2000},
      {"nothing in common", "abcdefghijklmnopqrstuvwxyz0123456789",
       "ZYXWVUTSRQPONMLKJIHGFEDCBA9876543210", 1},
      {"the low halves differ", "x" + grin + "y", "x" + beam + "y", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QList<TextDifference::Hunk> hunks = TextDifference::hunks(c.a, c.b);
    EXPECT_EQ(textDifferenceApplied(c.a, c.b, hunks), c.b);
    EXPECT_EQ(hunks.size(), c.places);
    for (const TextDifference::Hunk &hunk : hunks) {
      EXPECT_FALSE(hunk.aStart > 0 && c.a[hunk.aStart - 1].isHighSurrogate());
      EXPECT_FALSE(hunk.aStart + hunk.aLength < c.a.size() &&
                   c.a[hunk.aStart + hunk.aLength].isLowSurrogate());
    }
  }
}

// The shortcuts looked for only where a text differs from one that holds none give what the
// whole table gives: across the change's edges, for a deletion that brings a shortcut's halves
// together, and where rows compete for the same characters.
TEST(EmojiShortcuts, TheChangedPartAloneGivesTheWholeTablesResult) {
  struct Case {
    QString before;
    QString after;
  };
  const Case cases[] = {
      {"a:", "a:)"},
      {"x :x) y", "x :) y"},
      {"x :-x) y", "x :-) y"},
      {":part", ":party:"},
      {"say :part and", "say :party: and"},
      {"far off words", "far off words :) with more :( and <3 to end"},
      {"", ":-) :D"},
      {":-) written long ago, then text", ":-) written long ago, then text:"},
      {"abc", ""},
      {"thumbs:thumbsu", "thumbs:thumbsup:"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.after.toStdString());
    const QString shortcutFree = applyEmojiShortcutTable(c.before);
    QString after = c.after;
    // The same change made to the text as the shortcuts left it.
    after.replace(c.before, shortcutFree);
    EXPECT_EQ(applyEmojiShortcutTable(after, shortcutFree), applyEmojiShortcutTable(after));
  }
}
