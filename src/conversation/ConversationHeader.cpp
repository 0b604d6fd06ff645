/*
 * Shows a chat's avatar, title and subtitle beside buttons for search, audio, video and a menu for
 * photos and files. The header does none of these actions itself: each click is passed on as one
 * of its own signals. setChat() fills in the chat and may be called repeatedly, while
 * updateAppearance() redraws the icons in the palette's colours, once at the end of construction
 * and again on each palette change.
 */
#include "conversation/ConversationHeader.h"

#include "conversation/ConversationViewSupport.h"
#include "core/AvatarView.h"
#include "core/MenuButton.h"
#include "core/PlainLabel.h"
#include "core/SymbolIcon.h"
#include "core/SystemColors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int headerSpacing = 12;
constexpr int headerTextSpacing = 2;
constexpr int headerControlSpacing = 2;
constexpr int headerMenuSymbolSize = 16;
// The ultra-thin material: the window's colour, a little see-through.
constexpr qreal headerMaterialOpacity = 0.7;

// The header's symbol buttons by the symbols they show.
constexpr auto headerSearchSymbol = "magnifyingglass";
constexpr auto headerAudioSymbol = "phone";
constexpr auto headerVideoSymbol = "video";
constexpr auto headerMoreSymbol = "ellipsis";
constexpr auto headerPhotoSymbol = "photo";
constexpr auto headerDocumentSymbol = "doc";

} // namespace

using namespace ConversationViewSupport;

ConversationHeader::ConversationHeader(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("conversationHeader"));
  setFixedHeight(height);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(horizontalInset, 0, horizontalInset, 0);
  row->setSpacing(headerSpacing);

  // The avatar starts empty and stays so until the first setChat().
  avatar_ = new AvatarView(QString(), std::nullopt, std::nullopt, avatarSize);
  avatar_->setObjectName(QStringLiteral("headerAvatar"));
  row->addWidget(avatar_, 0, Qt::AlignVCenter);

  auto *texts = new QVBoxLayout;
  texts->setSpacing(headerTextSpacing);
  titleLabel_ = PlainLabel::named(QStringLiteral("headerTitle"), headlineSize, QFont::DemiBold);
  subtitleLabel_ = PlainLabel::named(QStringLiteral("headerSubtitle"), captionSize);
  PlainLabel::setTextColour(subtitleLabel_, SystemColors::accentBlue);
  // Long titles give way to the controls, never the other way round.
  titleLabel_->setMinimumWidth(0);
  // Ignored drops the label's size hint, so the length of a title has no say in the header's
  // width. The labels get what the avatar and the controls leave over, through the stretch of 1
  // given to their layout.
  titleLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  subtitleLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // The stretches above and below keep the texts centred vertically, also when the subtitle is
  // hidden and the title stands alone.
  texts->addStretch();
  texts->addWidget(titleLabel_);
  texts->addWidget(subtitleLabel_);
  texts->addStretch();
  row->addLayout(texts, 1);

  auto *controls = new QHBoxLayout;
  controls->setSpacing(headerControlSpacing);
  searchButton_ = symbolButton(QLatin1String(headerSearchSymbol), QStringLiteral("searchButton"),
                               tr("Search"), buttonSide, symbolSize);
  audioButton_ = symbolButton(QLatin1String(headerAudioSymbol), QStringLiteral("audioButton"),
                              tr("Attach audio"), buttonSide, symbolSize);
  audioButton_->setToolTip(tr("Attach audio"));
  videoButton_ = symbolButton(QLatin1String(headerVideoSymbol), QStringLiteral("videoButton"),
                              tr("Attach video"), buttonSide, symbolSize);
  videoButton_->setToolTip(tr("Attach video"));
  // Two pointers refer to the same button: more keeps the MenuButton type for setMenu(), and
  // moreButton_ serves the code that treats the header's buttons alike.
  auto *more = new MenuButton;
  moreButton_ = symbolButton(more, QLatin1String(headerMoreSymbol), QStringLiteral("moreButton"),
                             tr("More"), buttonSide, symbolSize);
  moreMenu_ = new QMenu(moreButton_);
  moreMenu_->setObjectName(QStringLiteral("moreMenu"));
  // The order of these two actions matters, because updateAppearance() finds them by position:
  // photo at 0, file at 1. An action inserted before them would take the wrong icon.
  QAction *photo = moreMenu_->addAction(tr("Send Photo…"));
  photo->setObjectName(QStringLiteral("sendPhotoAction"));
  QAction *document = moreMenu_->addAction(tr("Send File…"));
  document->setObjectName(QStringLiteral("sendFileAction"));
  more->setMenu(moreMenu_);
  for (QToolButton *button : {searchButton_, audioButton_, videoButton_, moreButton_})
    controls->addWidget(button);
  row->addLayout(controls);

  connect(searchButton_, &QToolButton::clicked, this, &ConversationHeader::searchClicked);
  connect(audioButton_, &QToolButton::clicked, this, &ConversationHeader::audioClicked);
  connect(videoButton_, &QToolButton::clicked, this, &ConversationHeader::videoClicked);
  connect(photo, &QAction::triggered, this, &ConversationHeader::photoClicked);
  connect(document, &QAction::triggered, this, &ConversationHeader::documentClicked);
  // Must come last, since it uses the four buttons and both menu actions, and the actions have no
  // icons before it.
  updateAppearance();
}

// Brings the header to the given chat. The avatar's parts are compared one by one, so a call that
// changes only the title or the subtitle leaves the picture alone.
void ConversationHeader::setChat(const Chat &chat) {
  // The avatar reads its picture file whenever it is given anything: only a new look is given.
  if (avatar_->text() != chat.avatarText)
    avatar_->setText(chat.avatarText);
  if (avatar_->symbol() != chat.avatarSymbol)
    avatar_->setSymbol(chat.avatarSymbol);
  if (avatar_->path() != chat.avatarPath)
    avatar_->setPath(chat.avatarPath);
  titleLabel_->setText(chat.title);
  subtitleLabel_->setText(chat.subtitle);
  // A hidden label takes no room in the layout, so a chat without a subtitle shows no gap under
  // its title.
  subtitleLabel_->setVisible(!chat.subtitle.isEmpty());
  // Attaching depends on the chat's id alone. Search is left out of the loop and stays as it is in
  // every chat.
  const bool canAttach = ChatIds::isTelegram(chat.id);
  for (QToolButton *button : {audioButton_, videoButton_, moreButton_})
    button->setEnabled(canAttach);
}

void ConversationHeader::paintEvent(QPaintEvent *) {
  paintMaterial(*this, headerMaterialOpacity);
}

void ConversationHeader::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  // Icons are drawn in a colour fixed at that moment and would keep the old theme's colour, for
  // example after a switch from light to dark.
  if (event->type() == QEvent::PaletteChange)
    updateAppearance();
}

void ConversationHeader::updateAppearance() {
  refreshSymbol(searchButton_, QLatin1String(headerSearchSymbol), symbolSize);
  refreshSymbol(audioButton_, QLatin1String(headerAudioSymbol), symbolSize);
  refreshSymbol(videoButton_, QLatin1String(headerVideoSymbol), symbolSize);
  refreshSymbol(moreButton_, QLatin1String(headerMoreSymbol), symbolSize);
  const QColor ink = palette().color(QPalette::WindowText);
  // at() requires a valid index, so the menu must keep at least two actions. Their icons take the
  // header's text colour, not one from the menu's own palette.
  const QList<QAction *> actions = moreMenu_->actions();
  actions.at(0)->setIcon(
      SymbolIcon::icon(QLatin1String(headerPhotoSymbol), headerMenuSymbolSize, ink));
  actions.at(1)->setIcon(
      SymbolIcon::icon(QLatin1String(headerDocumentSymbol), headerMenuSymbolSize, ink));
}
