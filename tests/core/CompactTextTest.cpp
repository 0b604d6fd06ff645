/*
 * Checks that CompactText gives back the text it was built from, and that its size, emptiness,
 * equality and hash agree with it. One test runs once for each text in the table and also compares
 * that text with all the others.
 */
#include "core/CompactText.h"

#include <gtest/gtest.h>

namespace {

struct TextCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits, without
  // spaces.
  const char *name;
  QString text;
};

// Texts of every form: each comes back exactly, equal only to itself, hashed as itself.
const TextCase textCases[] = {
    {"Empty", QString()},
    {"Ascii", QStringLiteral("an ordinary message")},
    {"Latin1", QString::fromUtf8("caf\xc3\xa9 \xc3\xbf")},
    {"Emoji", QString::fromUtf8("hi \xf0\x9f\x98\x80")},
    {"UnpairedSurrogate", QString(QChar(0xD800)) + QStringLiteral("x")},
    {"Nul", QString(QChar(0)) + QStringLiteral("after")},
};

class CompactTextTest : public testing::TestWithParam<TextCase> {};

INSTANTIATE_TEST_SUITE_P(Forms, CompactTextTest, testing::ValuesIn(textCases),
                         [](const testing::TestParamInfo<TextCase> &instance) {
                           return std::string(instance.param.name);
                         });

TEST_P(CompactTextTest, GivesBackExactlyTheTextItWasGiven) {
  const QString &text = GetParam().text;
  const CompactText compact(text);
  EXPECT_EQ(compact.toString(), text);
  EXPECT_EQ(compact.toString().size(), text.size());
  EXPECT_EQ(compact.isEmpty(), text.isEmpty());
  EXPECT_EQ(compact.size(), text.size());
  EXPECT_TRUE(compact == text);
  for (const TextCase &other : textCases) {
    // Skips the text itself, which must of course compare equal.
    if (other.text == text)
      continue;
    EXPECT_FALSE(compact == CompactText(other.text)) << other.name;
    EXPECT_FALSE(compact == other.text) << other.name;
  }
  // The second text is rebuilt from its characters into a buffer of its own, so the hash must come
  // from the contents. Both sides use the seed 7, as hashes are comparable only under one seed.
  EXPECT_EQ(qHash(compact, 7), qHash(CompactText(QString(text.constData(), text.size())), 7));
}

} // namespace
