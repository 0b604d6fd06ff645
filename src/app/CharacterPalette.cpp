/*
 * Shows a grid of emoji in a tool window and sends the clicked one to the widget that has the
 * keyboard focus elsewhere in the application. The window and its list refuse focus, so the text
 * field being edited keeps it during a click. target_ links the two halves: orderFront() and the
 * focusChanged handler set it, and type() delivers to it. The list's items carry the emoji as
 * their text, which serves both for drawing and for sending.
 */
#include "app/CharacterPalette.h"

#include "core/EmojiFont.h"
#include "transcript/EmojiCatalog.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

constexpr int characterPaletteWidth = 320;
constexpr int characterPaletteHeight = 280;
// A 22-pixel emoji centred in a 34-pixel cell leaves about 6 pixels on each side.
constexpr int characterPaletteCell = 34;
constexpr int characterPaletteEmojiPixels = 22;

// A cell of the palette: the item's plate as the style draws it, and its emoji in colour and
// whole, each emoji run in the colour emoji font alone (a list of fonts would draw a sequence
// joined around an emoji selector in pieces, spilling over the cells beside it).
class CharacterPaletteCell : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    QStyleOptionViewItem plate = option;
    initStyleOption(&plate, index);
    const QString emoji = plate.text;
    // With the text taken out, the style draws only the background and selection; otherwise the
    // emoji would be painted twice, once in the style's own way.
    plate.text.clear();
    const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &plate, painter, option.widget);
    painter->save();
    painter->setPen(plate.palette.color(
        plate.state.testFlag(QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
    drawTextLine(*painter, plate.rect, Qt::AlignCenter, emoji, plate.font,
                 emojiFormats(emoji, plate.font));
    painter->restore();
  }
};

} // namespace

CharacterPalette::CharacterPalette(QWidget *window)
    : QFrame(window, Qt::Tool | Qt::WindowDoesNotAcceptFocus) {
  setObjectName(QStringLiteral("characterPalette"));
  setAccessibleName(tr("Emoji & Symbols"));
  setWindowTitle(tr("Emoji & Symbols"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  resize(characterPaletteWidth, characterPaletteHeight);

  list_ = new QListWidget;
  list_->setObjectName(QStringLiteral("characterPaletteList"));
  list_->setAccessibleName(tr("Emoji"));
  list_->setViewMode(QListView::IconMode);
  list_->setUniformItemSizes(true);
  list_->setGridSize(QSize(characterPaletteCell, characterPaletteCell));
  list_->setResizeMode(QListView::Adjust);
  list_->setMovement(QListView::Static);
  list_->setFocusPolicy(Qt::NoFocus);
  QFont font = list_->font();
  font.setPixelSize(characterPaletteEmojiPixels);
  list_->setFont(font);
  list_->setItemDelegate(new CharacterPaletteCell(list_));
  for (qsizetype category = 0; category < EmojiCatalog::categoryCount; ++category)
    for (const QString &emoji : EmojiCatalog::emoji(category))
      list_->addItem(emoji);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(list_);

  connect(list_, &QListWidget::itemClicked, this,
          [this](const QListWidgetItem *item) { type(item->text()); });
  // Focus moving to nothing, as when the application is deactivated, or into the palette itself
  // leaves the last target in place, so the next click still has somewhere to go.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
    if (now && now->window() != this)
      target_ = now;
  });
}

void CharacterPalette::orderFront() {
  // The window's own focus widget: the application's is none while the window is not active.
  QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
  // Read afresh on each call, because focusChanged reports only moves made since the palette was
  // built. With neither a focus widget nor a parent the target is null, and clicks do nothing.
  target_ = QApplication::focusWidget() ? QApplication::focusWidget()
            : owner                     ? owner->focusWidget()
                                        : nullptr;
  // A palette that is already open stays where the user has put it.
  if (!isVisible() && owner) {
    // QRect::right() is the last column inside the frame: a frame at x 100 and 800 wide gives 899,
    // so the palette starts at 900, flush with the window.
    const QRect frame = owner->frameGeometry();
    move(frame.right() + 1, frame.top());
  }
  show();
  raise();
}

void CharacterPalette::type(const QString &emoji) {
  if (!target_ || !target_->isEnabled())
    return;
  // A commit string arrives as finished input-method text, so a sequence of several code points is
  // inserted in one piece. sendEvent() delivers before it returns and does not take ownership,
  // which is why the event can live on the stack.
  QInputMethodEvent typed;
  typed.setCommitString(emoji);
  QCoreApplication::sendEvent(target_, &typed);
}
