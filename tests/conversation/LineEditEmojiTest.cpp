#include "conversation/LineEditEmoji.h"
#include "conversation/EmojiGlyphCache.h"
#include "support/TestSupport.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

bool colourful(const QColor &pixel) {
  return pixel.hsvSaturationF() > 0.5 && pixel.valueF() > 0.4;
}

// The columns of a field's image that hold colour, and those that hold grey ink (darker than the
// field's background) without colour, within its frame.
struct Columns {
  QList<int> colour;
  QList<int> grey;
};

Columns columnsOf(const QImage &image) {
  Columns columns;
  const qreal background = image.pixelColor(image.width() - 4, 4).valueF();
  constexpr int frame = 3;
  for (int x = frame; x < image.width() - frame; ++x) {
    bool colour = false;
    bool grey = false;
    for (int y = frame; y < image.height() - frame; ++y) {
      const QColor pixel = image.pixelColor(x, y);
      colour = colour || colourful(pixel);
      grey = grey || (!colourful(pixel) && background - pixel.valueF() > 0.3);
    }
    if (colour)
      columns.colour.append(x);
    else if (grey)
      columns.grey.append(x);
  }
  return columns;
}

QImage drawn(QLineEdit &field) {
  QTest::qWait(0);
  QCoreApplication::processEvents();
  return field.grab().toImage();
}

} // namespace

// The emoji lie in the blank space the field leaves for them: between the letters before and
// after, touching neither, where the field starts at its text and where it shows the end of a
// text too long for it.
TEST(LineEditEmoji, EmojiAreDrawnInTheSpaceTheFieldLeavesForThem) {
  const QString emoji = QString::fromUtf8("\U0001F600");
  const struct {
    const char *name;
    QString text;
  } cases[] = {
      {"a short text", QStringLiteral("ab") + emoji + QStringLiteral("cd")},
      {"the end of a long text",
       QString(300, u'.') + QStringLiteral("ab") + emoji + QStringLiteral("cd")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QLineEdit field;
    field.resize(240, 34);
    LineEditEmoji::install(&field);
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    field.setText(c.text);
    field.end(false);
    // Without the caret, which blinks.
    field.clearFocus();
    const Columns columns = columnsOf(drawn(field));
    ASSERT_FALSE(columns.colour.isEmpty());
    const int left = columns.colour.first();
    const int right = columns.colour.last();
    QList<int> before, after;
    for (int x : columns.grey)
      (x < left ? before : after).append(x);
    ASSERT_FALSE(before.isEmpty());
    ASSERT_FALSE(after.isEmpty());
    EXPECT_GT(after.first(), right);
    // Next to the letters either side, as the field spaces its characters.
    EXPECT_LT(left - before.last(), 4) << left << " " << before.last();
    EXPECT_LT(after.first() - right, 4) << right << " " << after.first();
  }
}

// A field of many emoji, drawn again and again, decodes each sequence once per size: the colour
// emoji font measures and draws each one once, whatever the count of its occurrences and paints.
TEST(LineEditEmoji, EachSequenceIsDecodedOncePerSize) {
  const QString sequences[] = {QString::fromUtf8("\U0001F9D1\u200D\U0001F680"),
                               QString::fromUtf8("\u2764\uFE0F\u200D\U0001F525"),
                               QString::fromUtf8("3\uFE0F\u20E3")};
  QString text;
  for (int i = 0; i < 200; ++i)
    text += sequences[i % 3];
  QLineEdit field;
  // A size nothing else in the process draws emoji in: their images are the field's own.
  QFont font = field.font();
  font.setPixelSize(27);
  field.setFont(font);
  field.resize(400, 44);
  LineEditEmoji::install(&field);
  field.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
  const qsizetype before = EmojiGlyphCache::instance().decodings();
  field.setText(text);
  for (int paint = 0; paint < 5; ++paint) {
    field.setCursorPosition(paint * 37);
    EXPECT_GT(testsupport::colourfulPixels(drawn(field)), 100);
  }
  // An image for each, and a measure for each.
  const qsizetype decodings = EmojiGlyphCache::instance().decodings() - before;
  EXPECT_GE(decodings, 3);
  EXPECT_LE(decodings, 2 * 3);
}

// Selected emoji lie on the selection's background alone: the field draws its selected text in
// the selection's colour of text, and the stand-ins' glyphs (boxes, or the digit of a keycap,
// where the plain font has them, reaching past their own space where their spacing is less than
// nothing) must not show around the emoji drawn over them.
TEST(LineEditEmoji, SelectedEmojiLieOnTheSelectionAlone) {
  QLineEdit field;
  // A colour of selected text that no emoji drawn here holds.
  QPalette palette = field.palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Highlight, QColor(0, 0, 128));
    palette.setColor(group, QPalette::HighlightedText, QColor(0, 255, 0));
  }
  field.setPalette(palette);
  field.resize(360, 34);
  LineEditEmoji::install(&field);
  field.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
  const auto selectedTextPixels = [](const QImage &image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor pixel = image.pixelColor(x, y);
        count += pixel.green() > 160 && pixel.red() < 100 && pixel.blue() < 100;
      }
    return count;
  };
  field.setText(QString::fromUtf8("\U0001F600\u2764\uFE0F\u200D\U0001F525 1\uFE0F\u20E3"
                                  "\U0001F469\U0001F3FE\u200D\u2695\uFE0F\U0001F600"));
  field.setFocus();
  QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
  ASSERT_EQ(field.selectedText(), field.text());
  const QImage selected = drawn(field);
  EXPECT_GT(testsupport::colourfulPixels(selected), 100);
  EXPECT_EQ(selectedTextPixels(selected), 0);
  // Selected in part: the last three.
  QTest::keyClick(&field, Qt::Key_End);
  for (int key = 0; key < 3; ++key)
    QTest::keyClick(&field, Qt::Key_Left, Qt::ShiftModifier);
  ASSERT_TRUE(field.hasSelectedText());
  EXPECT_EQ(selectedTextPixels(drawn(field)), 0);
}
