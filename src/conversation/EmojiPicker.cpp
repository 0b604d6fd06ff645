/*
 * Fills one grid from two sources, the selected emoticon pack or a built-in category, and appends
 * what is clicked to the composer text held by the view model. refresh() reads the pack selection
 * and sets the mode; insert() then goes by that stored mode, so a change of selection takes effect
 * here only at the next refresh(). The picker closes nothing itself: it emits signals for its
 * owner to act on.
 */
#include "conversation/EmojiPicker.h"

#include "conversation/EmojiGrid.h"
#include "conversation/EmojiInsertion.h"
#include "conversation/PictureLoader.h"
#include "core/ChatViewModel.h"
#include "transcript/EmojiCatalog.h"
#include "transcript/EmoticonPackManager.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Twice the cell's side, which leaves enough pixels for a display scale of 2.
constexpr int packImagePixels = 2 * EmojiGridView::cellSide;
// Separates the pack's aliases in a cell's tooltip.
constexpr auto aliasSeparator = "  ";

} // namespace

EmojiPicker::EmojiPicker(ChatViewModel &viewModel, EmoticonPackManager &packs, QWidget *parent)
    : QWidget(parent), viewModel_(viewModel), packs_(packs),
      pictures_(new PictureLoader(QSize(packImagePixels, packImagePixels), this)) {
  setObjectName(QStringLiteral("emojiPicker"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(contentSpacing);

  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("emojiPickerTitle"));
  title_->setTextFormat(Qt::PlainText);
  QFont headline = title_->font();
  headline.setBold(true);
  title_->setFont(headline);
  column->addWidget(title_);

  categoryChooser_ = new QComboBox(this);
  categoryChooser_->setObjectName(QStringLiteral("emojiCategory"));
  categoryChooser_->setAccessibleName(tr("Category"));
  for (const EmojiCatalog::Category &category : EmojiCatalog::categories())
    categoryChooser_->addItem(tr(qPrintable(category.title)));
  // activated comes only from the user's choice, so the setCurrentIndex() in showCategory()
  // doesn't call back into it.
  connect(categoryChooser_, &QComboBox::activated, this, &EmojiPicker::showCategory);
  column->addWidget(categoryChooser_, 0, Qt::AlignLeft);

  grid_ = new EmojiGridView(*pictures_, this);
  grid_->setObjectName(QStringLiteral("emojiGrid"));
  connect(grid_, &EmojiGridView::chosen, this, &EmojiPicker::insert);
  column->addWidget(grid_);

  // "&" would mark a shortcut letter in a button title; doubled, it shows as itself.
  paletteButton_ =
      new QPushButton(tr(paletteButtonTitle).replace(QLatin1Char('&'), QLatin1String("&&")), this);
  paletteButton_->setObjectName(QStringLiteral("allEmojiButton"));
  paletteButton_->setFlat(true);
  // The request to close goes out before the one for the full picker; with direct connections
  // their slots run in that order.
  connect(paletteButton_, &QPushButton::clicked, this, [this] {
    emit closeRequested();
    emit fullPickerRequested();
  });
  column->addWidget(paletteButton_, 0, Qt::AlignLeft);
  // Comes last because it uses the title, the chooser and the grid made above.
  refresh();
}

void EmojiPicker::refresh() {
  const std::optional<EmoticonPack> pack = packs_.selected();
  packMode_ = pack.has_value();
  categoryChooser_->setVisible(!packMode_);
  if (!packMode_) {
    title_->setText(tr(builtInTitle));
    showCategory(category_);
    return;
  }
  // A pack's name comes from its folder: shown as it is.
  title_->setText(pack->name);
  QList<EmojiGridModel::Cell> cells;
  // An item needs at least one alias: the first is the text a click inserts, and all of them
  // joined make the tooltip.
  for (const EmoticonPack::Item &item : pack->items())
    cells.append({item.aliases.first(), item.image.toLocalFile(),
                  item.aliases.join(QLatin1String(aliasSeparator))});
  grid_->gridModel().setCells(std::move(cells));
}

// The index counts in the catalog's order, which is also the order the chooser was filled in. It
// is kept in category_ so that refresh() can return to it after a pack was shown.
void EmojiPicker::showCategory(int index) {
  category_ = index;
  categoryChooser_->setCurrentIndex(index);
  QList<EmojiGridModel::Cell> cells;
  for (const QString &emoji : EmojiCatalog::emoji(index))
    cells.append({emoji, {}, {}});
  grid_->gridModel().setCells(std::move(cells));
}

void EmojiPicker::insert(const QString &text) {
  if (packMode_) {
    viewModel_.setComposerText(EmojiInsertion::withPackAlias(viewModel_.composerText(), text));
    emit closeRequested();
    return;
  }
  viewModel_.setComposerText(EmojiInsertion::withEmoji(viewModel_.composerText(), text));
}
