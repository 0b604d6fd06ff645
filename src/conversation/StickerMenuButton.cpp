#include "conversation/StickerMenuButton.h"

#include "conversation/PictureLoader.h"
#include "conversation/Popover.h"
#include "conversation/StickerFeed.h"
#include "conversation/StickerGrid.h"
#include "conversation/StickerPickerView.h"
#include "core/SymbolIcon.h"

#include <QHideEvent>

namespace {

constexpr auto stickerButtonSymbol = "square.stack.3d.up";
constexpr int stickerButtonFontSize = 12;
constexpr int stickerSymbolSide = 14;
constexpr int stickerPreviewPixels = 2 * StickerGridView::previewSide;

} // namespace

StickerMenuButton::StickerMenuButton(TelegramSession &session, Choose choose, QWidget *parent)
    : QPushButton(parent), feed_(new StickerFeed(session, this)), choose_(std::move(choose)),
      popover_(new Popover(this)),
      pictures_(new PictureLoader(QSize(stickerPreviewPixels, stickerPreviewPixels), this)) {
  setObjectName(QStringLiteral("stickerMenuButton"));
  setText(tr("Stickers"));
  setToolTip(tr("Browse Telegram stickers"));
  setAccessibleName(tr("Stickers"));
  QFont font = this->font();
  font.setPixelSize(stickerButtonFontSize);
  font.setWeight(QFont::Medium);
  setFont(font);
  setIcon(SymbolIcon::icon(QString::fromLatin1(stickerButtonSymbol), stickerSymbolSide,
                           palette().color(QPalette::Highlight)));
  setFixedSize(frameWidth, frameHeight);
  popover_->setObjectName(QStringLiteral("stickerPopover"));
  // A closed popover loads nothing: its picker, with its pending load, goes.
  connect(popover_, &Popover::closed, this, [this] {
    if (picker_)
      picker_->deleteLater();
  });
  connect(this, &QPushButton::clicked, this, &StickerMenuButton::toggle);
}

StickerMenuButton::~StickerMenuButton() = default;

void StickerMenuButton::setSession(TelegramSession &session) {
  // The picker that is open keeps its feed until it closes; the next opening uses this one.
  StickerFeed *previous = feed_;
  feed_ = new StickerFeed(session, this);
  if (picker_)
    connect(picker_, &QObject::destroyed, previous, &QObject::deleteLater);
  else
    previous->deleteLater();
}

bool StickerMenuButton::isPopoverShown() const {
  return popover_->isVisible();
}

void StickerMenuButton::toggle() {
  if (popover_->isVisible()) {
    popover_->close();
    return;
  }
  // Every opening starts over: an empty search, "all", and a load 250 ms after it shows.
  QPointer<StickerMenuButton> self(this);
  auto *picker = new StickerPickerView(*feed_, *pictures_, [self](const StickerChoice &sticker) {
    if (!self)
      return;
    if (self->choose_)
      self->choose_(sticker);
    self->popover_->close();
  });
  picker_ = picker;
  popover_->setContent(picker, 0);
  popover_->open();
}

void StickerMenuButton::hideEvent(QHideEvent *event) {
  QPushButton::hideEvent(event);
  // A button the composer takes away (a Jabber or IRC chat) closes its popover.
  popover_->close();
}
