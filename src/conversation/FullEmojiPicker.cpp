/*
 * Shows the emoji catalog as one grid below a row of skin tone buttons. The tone is applied when
 * the cells are built, so the grid hands out emoji that are already toned, and a click only has to
 * put them into the composer text. Choosing another tone therefore builds every cell anew.
 */
#include "conversation/FullEmojiPicker.h"

#include "conversation/EmojiGrid.h"
#include "conversation/EmojiInsertion.h"
#include "conversation/PictureLoader.h"
#include "core/ChatViewModel.h"
#include "core/EmojiFont.h"
#include "transcript/EmojiCatalog.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The hand the tone buttons show, toned like the grid.
constexpr auto toneSampleEmoji = "\U0001F44B";
constexpr int fullPickerSpacing = 12;
constexpr int toneButtonPixels = 18;
constexpr int toneButtonSide = 30;

} // namespace

FullEmojiPicker::FullEmojiPicker(ChatViewModel &viewModel, QWidget *parent)
    : QWidget(parent), viewModel_(viewModel), pictures_(new PictureLoader(QSize(1, 1), this)) {
  setObjectName(QStringLiteral("fullEmojiPicker"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(fullPickerSpacing);

  auto *heading = new QLabel(tr(title), this);
  heading->setObjectName(QStringLiteral("fullEmojiTitle"));
  QFont headline = heading->font();
  headline.setBold(true);
  heading->setFont(headline);
  column->addWidget(heading);

  auto *toneRow = new QHBoxLayout;
  tones_ = new QButtonGroup(this);
  for (int tone = 0; tone < EmojiInsertion::skinToneCount; ++tone) {
    auto *button = new QToolButton(this);
    button->setObjectName(QStringLiteral("skinTone%1").arg(tone));
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setFont(emojiFont(button->font(), toneButtonPixels));
    button->setFixedSize(toneButtonSide, toneButtonSide);
    button->setText(EmojiInsertion::withSkinTone(QString::fromUtf8(toneSampleEmoji), tone));
    button->setAccessibleName(tone == 0 ? tr("Default skin tone") : tr("Skin tone %1").arg(tone));
    // The tone doubles as the button's id in the group, which lets idClicked call setSkinTone
    // directly and setSkinTone find the button again.
    tones_->addButton(button, tone);
    toneRow->addWidget(button);
  }
  toneRow->addStretch();
  // Checking a button from code does not send idClicked, so the grid gets its first cells from the
  // call of fill() at the end.
  tones_->button(0)->setChecked(true);
  connect(tones_, &QButtonGroup::idClicked, this, &FullEmojiPicker::setSkinTone);
  column->addLayout(toneRow);

  grid_ = new EmojiGridView(*pictures_, this);
  grid_->setObjectName(QStringLiteral("fullEmojiGrid"));
  connect(grid_, &EmojiGridView::chosen, this, [this](const QString &emoji) {
    // The composer's text is read at each click, so whatever was typed since the last one is kept.
    viewModel_.setComposerText(EmojiInsertion::withEmoji(viewModel_.composerText(), emoji));
  });
  column->addWidget(grid_);
  fill();
}

void FullEmojiPicker::setSkinTone(int tone) {
  tone_ = tone;
  // Needed when the tone is set from code and not by a click. The group gives null for an id it
  // has no button for.
  if (QAbstractButton *button = tones_->button(tone))
    button->setChecked(true);
  fill();
}

void FullEmojiPicker::fill() {
  QList<EmojiGridModel::Cell> cells;
  for (qsizetype category = 0; category < EmojiCatalog::categoryCount; ++category) {
    for (const QString &emoji : EmojiCatalog::emoji(category))
      cells.append({EmojiInsertion::withSkinTone(emoji, tone_), {}, {}});
  }
  grid_->gridModel().setCells(std::move(cells));
}
