#include "conversation/EmojiPicker.h"
#include "../transcript/EmoticonPackFixture.h"
#include "ComposerFixture.h"
#include "conversation/ComposerTextField.h"
#include "conversation/EmojiGrid.h"
#include "conversation/EmojiInsertion.h"
#include "conversation/FullEmojiPicker.h"
#include "conversation/Popover.h"
#include "transcript/EmojiCatalog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace composertest;

namespace {

const QString packID = QStringLiteral("Grins.QuorvexEmojis");

struct EmojiPickerFixture : ComposerFixture {
  EmojiPickerFixture() {
    emoticonfixture::writePack(packFolder.filePath(packID),
                               {{"smile.png", {":-)", ":)", "(smile)"}},
                                {"wink.png", {";)"}},
                                {"a1.png", {":a1:"}},
                                {"a2.png", {":a2:"}},
                                {"a3.png", {":a3:"}},
                                {"a4.png", {":a4:"}},
                                {"a5.png", {":a5:"}},
                                {"a6.png", {":a6:"}},
                                {"a7.png", {":a7:"}}});
    packs.reload();
  }
  EmojiPicker &picker() { return composer->emojiPicker(); }
  EmojiGridView &grid() { return picker().grid(); }
  void openPicker() {
    if (!composer->isShowingEmojiPicker())
      find<QToolButton>("emojiButton")->click();
  }
  void clickCell(EmojiGridView &view, int row) {
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.cellRect(row).center());
  }
  QLabel *title() { return picker().findChild<QLabel *>("emojiPickerTitle"); }
  QComboBox *categories() { return picker().findChild<QComboBox *>("emojiCategory"); }
};

} // namespace

// Built-in mode: a click appends the emoji alone and the popover stays; the chosen category
// outlives closing the popover.
TEST(EmojiPicker, BuiltInEmojiAppendAndTheCategoryStays) {
  EmojiPickerFixture f;
  f.packs.setSelection("plain");
  f.openPicker();
  EXPECT_TRUE(f.composer->isShowingEmojiPicker());
  EXPECT_FALSE(f.picker().isPackMode());
  EXPECT_EQ(f.title()->text(), "Emoji");
  EXPECT_TRUE(f.categories()->isVisible());
  EXPECT_EQ(f.categories()->currentText(), "Faces");
  EXPECT_EQ(f.categories()->count(), 7);
  const QStringList faces = EmojiCatalog::emoji(0);
  EXPECT_EQ(f.grid().model()->rowCount(), faces.size());

  f.viewModel.setComposerText("hi");
  for (int row : {0, 1, 0})
    f.clickCell(f.grid(), row);
  EXPECT_EQ(f.viewModel.composerText(), "hi" + faces[0] + faces[1] + faces[0]);
  EXPECT_TRUE(f.composer->isShowingEmojiPicker());

  f.categories()->setCurrentIndex(6);
  emit f.categories()->activated(6);
  EXPECT_EQ(f.grid().model()->rowCount(), EmojiCatalog::emoji(6).size());
  f.find<QToolButton>("emojiButton")->click();
  EXPECT_FALSE(f.composer->isShowingEmojiPicker());
  f.openPicker();
  EXPECT_EQ(f.categories()->currentText(), "Flags");
  EXPECT_EQ(f.grid().model()->index(0, 0).data(EmojiGridModel::InsertTextRole).toString(),
            EmojiCatalog::emoji(6).first());
}

struct PackInsertCase {
  const char *name;
  QString before;
  QString after;
};

void PrintTo(const PackInsertCase &c, std::ostream *out) {
  *out << c.name;
}

class EmojiPackInsertion : public testing::TestWithParam<PackInsertCase> {};

// Pack mode: the first alias goes at the end with the spacing rules, and the popover closes.
TEST_P(EmojiPackInsertion, AppendsTheFirstAliasAndCloses) {
  const PackInsertCase &c = GetParam();
  EmojiPickerFixture f;
  ASSERT_TRUE(f.packs.apply(packID));
  f.viewModel.setComposerText(c.before);
  f.openPicker();
  ASSERT_TRUE(f.picker().isPackMode());
  // Items sort by first alias: ":)" (shortest of the smile's aliases) comes before ";)".
  const QModelIndex smile = f.grid().model()->index(0, 0);
  EXPECT_EQ(smile.data(EmojiGridModel::InsertTextRole).toString(), ":)");
  f.clickCell(f.grid(), 0);
  EXPECT_EQ(f.viewModel.composerText(), c.after);
  EXPECT_FALSE(f.composer->isShowingEmojiPicker());
}

INSTANTIATE_TEST_SUITE_P(Spacing, EmojiPackInsertion,
                         testing::Values(PackInsertCase{"empty", "", ":) "},
                                         PackInsertCase{"letter", "ok", "ok :) "},
                                         PackInsertCase{"space", "ok ", "ok :) "},
                                         PackInsertCase{"newLine", "ok\n", "ok\n:) "}),
                         [](const testing::TestParamInfo<PackInsertCase> &row) {
                           return std::string(row.param.name);
                         });

TEST(EmojiPicker, PackModeShowsThePackInEightColumns) {
  EmojiPickerFixture f;
  ASSERT_TRUE(f.packs.apply(packID));
  f.openPicker();
  EXPECT_EQ(f.title()->text(), "Grins");
  EXPECT_FALSE(f.categories()->isVisible());
  EmojiGridView &grid = f.grid();
  ASSERT_EQ(grid.model()->rowCount(), 9);
  // Eight to a row: the ninth cell starts the second row.
  EXPECT_EQ(grid.cellRect(7).top(), grid.cellRect(0).top());
  EXPECT_GT(grid.cellRect(8).top(), grid.cellRect(0).top());
  EXPECT_EQ(grid.cellRect(8).left(), grid.cellRect(0).left());
  const QModelIndex smile = grid.model()->index(0, 0);
  EXPECT_EQ(smile.data(Qt::ToolTipRole).toString(), ":)  :-)  (smile)");
  EXPECT_EQ(smile.data(Qt::AccessibleTextRole).toString(), ":)");
  // A change of the emoticon choice shows at the next opening.
  f.find<QToolButton>("emojiButton")->click();
  f.packs.setSelection("unicode");
  f.openPicker();
  EXPECT_EQ(f.title()->text(), "Emoji");
}

// "All emoji & skin tones…" closes the popover (in both modes) and opens our full picker, whose
// toned emoji append and leave it open.
TEST(EmojiPicker, AllEmojiOpensTheFullPickerWithSkinTones) {
  EmojiPickerFixture f;
  for (const QString &selection : {QString("unicode"), packID}) {
    f.packs.setSelection(selection);
    f.openPicker();
    f.picker().findChild<QPushButton *>("allEmojiButton")->click();
    EXPECT_FALSE(f.composer->isShowingEmojiPicker());
    EXPECT_TRUE(f.composer->fullEmojiPopover().isVisible());
    f.composer->fullEmojiPopover().close();
  }
  FullEmojiPicker &full = f.composer->fullEmojiPicker();
  qsizetype all = 0;
  for (qsizetype category = 0; category < EmojiCatalog::categoryCount; ++category)
    all += EmojiCatalog::emoji(category).size();
  EXPECT_EQ(full.grid().model()->rowCount(), all);

  f.composer->fullEmojiPopover().open();
  full.findChild<QToolButton *>("skinTone2")->click();
  // The first people emoji is the waving hand, which takes a tone.
  const QStringList people = EmojiCatalog::emoji(1);
  const int wave = int(EmojiCatalog::emoji(0).size());
  f.viewModel.setComposerText({});
  QTest::mouseClick(full.grid().viewport(), Qt::LeftButton, {},
                    full.grid().cellRect(wave).center());
  EXPECT_EQ(f.viewModel.composerText(), people[0] + QString::fromUcs4(U"\U0001F3FC"));
  EXPECT_TRUE(f.composer->fullEmojiPopover().isVisible());
}

TEST(EmojiInsertion, SkinTonesOnlyForEmojiThatTakeThem) {
  const std::tuple<const char32_t *, int, const char32_t *> cases[] = {
      {U"\U0001F44D", 1, U"\U0001F44D\U0001F3FB"},
      {U"\u261D\uFE0F", 5, U"\u261D\U0001F3FF"},
      {U"\U0001F600", 3, U"\U0001F600"},
      {U"\U0001F44D", 0, U"\U0001F44D"},
      {U"\U0001F1EB\U0001F1F7", 2, U"\U0001F1EB\U0001F1F7"},
  };
  for (const auto &[emoji, tone, toned] : cases)
    EXPECT_EQ(EmojiInsertion::withSkinTone(QString::fromUcs4(emoji), tone),
              QString::fromUcs4(toned))
        << tone;
}

// Emoji are painted in colour where the picker shows them and where they land in the text field,
// as the transcript shows them.
TEST(EmojiPicker, EmojiArePaintedInColourInThePickerAndTheTextField) {
  EmojiPickerFixture f;
  f.packs.setSelection("unicode");
  f.openPicker();
  constexpr int colourfulEnough = 50;
  EXPECT_GT(testsupport::colourfulPixels(f.grid().viewport()->grab().toImage()), colourfulEnough);
  f.clickCell(f.grid(), 0);
  f.clickCell(f.grid(), 1);
  auto *field = f.find<ComposerTextField>("composerTextField");
  ASSERT_EQ(field->text(), f.viewModel.composerText());
  EXPECT_GT(testsupport::colourfulPixels(field->viewport()->grab().toImage()), colourfulEnough);
}

// Emoji sequences (keycaps, a flag and a heart joined after the emoji selector) in the cells of
// both pickers, drawn whole and in colour: as wide as as many pictographs. In pieces each spilled
// over the cells beside it.
TEST(EmojiPicker, EmojiSequencesAreDrawnWholeInColourInBothPickers) {
  EmojiPickerFixture f;
  f.packs.setSelection("unicode");
  f.openPicker();
  f.picker().findChild<QPushButton *>("allEmojiButton")->click();
  for (EmojiGridView *grid : {&f.grid(), &f.composer->fullEmojiPicker().grid()}) {
    SCOPED_TRACE(grid->objectName().toStdString());
    // One cell for each emoji of the text.
    testsupport::expectEmojiSequencesDrawnWhole([grid](const QString &text) {
      QList<EmojiGridModel::Cell> cells;
      for (const QString &emoji : text.split(u' '))
        cells.append({emoji, {}, {}});
      grid->gridModel().setCells(cells);
      grid->doItemsLayout();
      return grid->viewport()->grab().toImage();
    });
  }
}

// The full picker opens over the composer of a window near the window's right edge: it stays
// inside the window.
TEST(EmojiPicker, TheFullPickerStaysInsideTheWindow) {
  EmojiPickerFixture f;
  QWidget window;
  window.setGeometry(100, 60, 560, 760);
  f.composer->setParent(&window);
  f.composer->setGeometry(0, 560, 560, 200);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  f.openPicker();
  f.picker().findChild<QPushButton *>("allEmojiButton")->click();
  Popover &popover = f.composer->fullEmojiPopover();
  ASSERT_TRUE(popover.isVisible());
  ASSERT_TRUE(testsupport::letTheLoopTurn(3));
  const QRect button(f.find<QToolButton>("emojiButton")->mapToGlobal(QPoint(0, 0)),
                     f.find<QToolButton>("emojiButton")->size());
  // Near the edge: centred on the button, the picker would hang past it.
  ASSERT_GT(button.center().x() + popover.width() / 2, window.geometry().right());
  EXPECT_TRUE(window.geometry().contains(popover.geometry()))
      << popover.geometry().x() << "," << popover.geometry().y() << " "
      << popover.geometry().width() << "x" << popover.geometry().height();
  popover.close();
  f.composer->setParent(nullptr);
}
