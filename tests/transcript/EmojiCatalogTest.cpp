#include "transcript/EmojiCatalog.h"

#include <QSet>
#include <gtest/gtest.h>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

namespace {

// Grapheme clusters counted by ICU's own break iterator, independently of the Qt boundary
// finder the rest of the application uses.
int emojiCatalogTestClusters(const QString &text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaks(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  EXPECT_TRUE(U_SUCCESS(status));
  if (!U_SUCCESS(status))
    return -1;
  const icu::UnicodeString unicode(reinterpret_cast<const UChar *>(text.utf16()),
                                   static_cast<int32_t>(text.size()));
  breaks->setText(unicode);
  int count = 0;
  breaks->first();
  while (breaks->next() != icu::BreakIterator::DONE)
    ++count;
  return count;
}

TEST(EmojiCatalog, HoldsTheSevenCategoriesInPickerOrder) {
  const QList<std::pair<QString, qsizetype>> expected = {
      {"Faces", 111},        {"People & gestures", 92},    {"Animals & nature", 143},
      {"Food & drink", 114}, {"Travel & activities", 151}, {"Objects & symbols", 188},
      {"Flags", 60}};
  ASSERT_EQ(EmojiCatalog::categories().size(), expected.size());
  qsizetype total = 0;
  QSet<QString> seen;
  for (qsizetype index = 0; index < expected.size(); ++index) {
    const QStringList emoji = EmojiCatalog::emoji(index);
    EXPECT_EQ(EmojiCatalog::categories().at(index).title, expected.at(index).first);
    EXPECT_EQ(emoji.size(), expected.at(index).second) << expected.at(index).first.toStdString();
    EXPECT_EQ(emoji.join(QLatin1Char(' ')), EmojiCatalog::categories().at(index).emoji)
        << "single spaces, none leading or trailing";
    total += emoji.size();
    for (const QString &one : emoji) {
      EXPECT_EQ(emojiCatalogTestClusters(one), 1) << one.toStdString() << " is one picture";
      EXPECT_FALSE(seen.contains(one)) << one.toStdString() << " listed twice";
      seen.insert(one);
    }
  }
  EXPECT_EQ(total, 859);
  EXPECT_EQ(EmojiCatalog::emoji(0).first(), QStringLiteral("😀"));
  EXPECT_EQ(EmojiCatalog::emoji(6).last(), QStringLiteral("🇪🇺"));
}

TEST(EmojiCatalog, AnswersNothingOutsideTheCatalog) {
  for (const qsizetype index : {-1, 7, 100})
    EXPECT_TRUE(EmojiCatalog::emoji(index).isEmpty()) << index;
}

// Each sequence is exactly these scalars: the joiners that make it one picture, the variation
// selectors where the sequence has them.
TEST(EmojiCatalog, KeepsJoinedSequencesWhole) {
  const QList<std::pair<qsizetype, QString>> sequences = {
      {0, QStringLiteral("\u2639\uFE0F")},
      {1, QStringLiteral("\U0001F469\u200D\u2695\uFE0F")},
      {1, QStringLiteral("\U0001F468\u200D\U0001F373")},
      {1, QStringLiteral("\U0001F469\u200D\U0001F393")},
      {1, QStringLiteral("\U0001F468\u200D\U0001F3EB")},
      {1, QStringLiteral("\U0001F469\u200D\U0001F4BB")},
      {1, QStringLiteral("\U0001F468\u200D\U0001F680")},
      {5, QStringLiteral("\u2764\uFE0F\u200D\U0001F525")},
      {6, QStringLiteral("\U0001F3F3\uFE0F\u200D\U0001F308")},
      {6, QStringLiteral("\U0001F3F3\uFE0F\u200D\u26A7\uFE0F")},
      {6, QStringLiteral("\U0001F3F4\u200D\u2620\uFE0F")},
      {6, QStringLiteral("\U0001F1EC\U0001F1E7")},
  };
  for (const auto &[category, sequence] : sequences)
    EXPECT_TRUE(EmojiCatalog::emoji(category).contains(sequence)) << sequence.toStdString();
  qsizetype joiners = 0;
  for (const EmojiCatalog::Category &category : EmojiCatalog::categories())
    joiners += category.emoji.count(QChar(0x200D));
  EXPECT_EQ(joiners, 10) << "no joiner elsewhere";
}

} // namespace
