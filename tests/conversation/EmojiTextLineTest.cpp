#include "conversation/EmojiTextLine.h"
#include "conversation/EmojiGlyphCache.h"
#include "support/MainThreadTurns.h"

#include <QApplication>
#include <QFont>
#include <QTextBoundaryFinder>
#include <gtest/gtest.h>

namespace {

const QString ellipsis(QChar(0x2026));

} // namespace

// A line shows its text whole where it fits, and otherwise the longest start of whole characters
// that fits with the ellipsis after it; however long the text, only what the width can show is
// laid out.
TEST(EmojiTextLine, ShowsWhatFitsAndCutsAfterAWholeCharacter) {
  const QFont font = QApplication::font();
  const QString grin = QString::fromUtf8("\U0001F600");
  const QString flag = QString::fromUtf8("\U0001F3F3\uFE0F\u200D\U0001F308");
  const qreal grinWidth = EmojiGlyphCache::instance().advance(grin, font);
  const struct {
    const char *name;
    QString text;
    qreal width;
    bool cut;
    bool hasEmoji;
  } cases[] = {
      {"plain text that fits", QStringLiteral("hello"), 400, false, false},
      {"emoji that fit", QStringLiteral("hi ") + grin + flag, 400, false, true},
      {"emoji past the width", grin.repeated(60), 200, true, true},
      {"sequences past the width", flag.repeated(60), 200, true, true},
      {"letters then emoji past the width", QString(40, u'x') + grin.repeated(40), 300, true, true},
      {"a million emoji", grin.repeated(1'000'000), 200, true, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const testsupport::TurnCost cost = testsupport::costOf([&] {
      const EmojiTextLine line(c.text, font, c.width);
      EXPECT_EQ(line.hasEmoji(), c.hasEmoji);
      EXPECT_LE(line.width(), c.width);
      const QString shown = line.shownText();
      if (!c.cut) {
        EXPECT_EQ(shown, c.text);
        return;
      }
      ASSERT_TRUE(shown.endsWith(ellipsis)) << shown.toStdString();
      const QString start = shown.chopped(1);
      EXPECT_TRUE(c.text.startsWith(start));
      // Cut after a whole character, no more than one emoji's width short of the edge.
      QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, c.text);
      characters.setPosition(int(start.size()));
      EXPECT_TRUE(characters.isAtBoundary());
      EXPECT_GT(line.width(), c.width - 2 * grinWidth - 4);
    });
    EXPECT_LT(cost.workMs, 200) << cost.text();
  }
}
