#include "app/CharacterPalette.h"

#include "transcript/EmojiCatalog.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

constexpr int characterPaletteWidth = 320;
constexpr int characterPaletteHeight = 280;
constexpr int characterPaletteCell = 34;
constexpr int characterPaletteEmojiPixels = 22;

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
  for (qsizetype category = 0; category < EmojiCatalog::categoryCount; ++category)
    for (const QString &emoji : EmojiCatalog::emoji(category))
      list_->addItem(emoji);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(list_);

  connect(list_, &QListWidget::itemClicked, this,
          [this](const QListWidgetItem *item) { type(item->text()); });
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
    if (now && now->window() != this)
      target_ = now;
  });
}

void CharacterPalette::orderFront() {
  // The window's own focus widget: the application's is none while the window is not active.
  QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
  target_ = QApplication::focusWidget() ? QApplication::focusWidget()
                                        : owner ? owner->focusWidget() : nullptr;
  if (!isVisible() && owner) {
    const QRect frame = owner->frameGeometry();
    move(frame.right() + 1, frame.top());
  }
  show();
  raise();
}

void CharacterPalette::type(const QString &emoji) {
  if (!target_ || !target_->isEnabled())
    return;
  QInputMethodEvent typed;
  typed.setCommitString(emoji);
  QCoreApplication::sendEvent(target_, &typed);
}
