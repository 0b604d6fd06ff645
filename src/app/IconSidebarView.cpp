/*
 * Builds a vertical strip of custom-painted buttons above a stretch: a round avatar first, then
 * one button per entry of items(). Clicks go out through the callbacks given to the constructor,
 * and the selected state is read back through selection_.get at each paint, so the owner must call
 * selectionChanged() to make a change visible. The avatar follows the preference store: a changed
 * path starts a load in FilledPicture, whose loaded signal repaints the button.
 */
#include "app/IconSidebarView.h"

#include "app/WindowColors.h"
#include "core/AvatarView.h"
#include "core/FilledPicture.h"
#include "core/SymbolIcon.h"
#include "core/SystemColors.h"
#include "platform/Preferences.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int stackSpacing = 14;
constexpr int verticalPadding = 20;
constexpr int symbolSize = 21;
constexpr qreal selectedRadius = 13;
constexpr qreal selectedFillAlpha = 0.11;
constexpr qreal dotSide = 11;
constexpr qreal dotRing = 2;

// The profile picture with its green dot.
class ProfileButton : public QAbstractButton {
public:
  ProfileButton(const IconSidebarView &drawer, QWidget *parent)
      : QAbstractButton(parent), drawer_(drawer) {
    setFixedSize(IconSidebarView::avatarSide, IconSidebarView::avatarSide);
    setCursor(Qt::PointingHandCursor);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QString path = drawer_.profileAvatarPath();
    const QRectF frame(0, 0, IconSidebarView::avatarSide, IconSidebarView::avatarSide);
    QFont font = this->font();
    font.setPixelSize(qRound(IconSidebarView::avatarSide * AvatarView::textScale));
    font.setWeight(QFont::DemiBold);
    const QString monogram = QString::fromLatin1(IconSidebarView::monogram);
    // An empty path draws the placeholder symbol. With a path set, the picture is passed even when
    // it is still empty, which leaves the monogram to stand in for it.
    if (path.isEmpty())
      AvatarView::paint(painter, frame, monogram,
                        QString::fromLatin1(IconSidebarView::noPictureSymbol), std::nullopt, font);
    else
      AvatarView::paint(painter, frame, monogram, std::nullopt, drawer_.profilePicture(), font);
    // The dot sits in the bottom right corner: with a side of 46 and a dot of 11, it starts at 35
    // on both axes.
    const QRectF dot(frame.right() - dotSide, frame.bottom() - dotSide, dotSide, dotSide);
    painter.setPen(QPen(Qt::white, dotRing));
    painter.setBrush(SystemColors::green);
    // The pen is centred on the ellipse's edge, so half its width is taken off each side; the
    // 11-pixel box holds an ellipse 9 across whose ring reaches exactly to the box.
    painter.drawEllipse(dot.adjusted(dotRing / 2, dotRing / 2, -dotRing / 2, -dotRing / 2));
  }

private:
  const IconSidebarView &drawer_;
};

// One destination: its symbol, blue on a faint blue square while selected.
class DestinationButton : public QAbstractButton {
public:
  DestinationButton(QString symbol, std::function<bool()> selected, QWidget *parent)
      : QAbstractButton(parent), symbol_(std::move(symbol)), selected_(std::move(selected)) {
    setFixedSize(IconSidebarView::buttonSide, IconSidebarView::buttonSide);
    setCursor(Qt::PointingHandCursor);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Asked anew at each paint rather than stored, so the button can't disagree with the owner,
    // but it needs an update() to show a change.
    const bool selected = selected_();
    if (selected) {
      QPainterPath square;
      square.addRoundedRect(QRectF(rect()), selectedRadius, selectedRadius);
      painter.fillPath(square, WindowColors::withAlpha(SystemColors::blue, selectedFillAlpha));
    }
    const QColor color = WindowColors::withAlpha(palette().color(QPalette::WindowText),
                                                 WindowColors::secondaryAlpha);
    SymbolIcon::paint(painter, QRectF(rect()), symbol_, symbolSize, QFont::Medium,
                      selected ? SystemColors::blue : color);
  }

private:
  QString symbol_;
  std::function<bool()> selected_;
};

} // namespace

// The titles do more than label the buttons: choose() writes them into the selection and the paint
// test compares against them, so they must match the strings the owner uses.
const QList<IconSidebarView::Destination> &IconSidebarView::items() {
  static const QList<Destination> table = {
      {"Chats", "bubble.left.fill"},
      {"Contacts", "person.2"},
      {"Groups", "person.3"},
      {settingsTitle, "gearshape"},
  };
  return table;
}

IconSidebarView::IconSidebarView(Selection selection, std::function<void()> onAvatar,
                                 std::function<void()> onSettings, Preferences &preferences,
                                 QWidget *parent)
    : QWidget(parent), selection_(std::move(selection)), onAvatar_(std::move(onAvatar)),
      onSettings_(std::move(onSettings)), preferences_(preferences),
      profilePicture_(new FilledPicture(this)) {
  setObjectName(QStringLiteral("sideDrawer"));
  setAccessibleName(QStringLiteral("Side Drawer"));
  auto *stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, verticalPadding, 0, verticalPadding);
  stack->setSpacing(stackSpacing);

  avatar_ = new ProfileButton(*this, this);
  avatar_->setObjectName(QStringLiteral("profileAvatarButton"));
  avatar_->setToolTip(QString::fromLatin1(avatarTooltip));
  avatar_->setAccessibleName(QString::fromLatin1(avatarTooltip));
  connect(avatar_, &QAbstractButton::clicked, this, [this] {
    if (onAvatar_)
      onAvatar_();
  });
  stack->addWidget(avatar_, 0, Qt::AlignHCenter);
  stack->addSpacing(stackSpacing);

  for (const Destination &item : items()) {
    const QString title = QString::fromLatin1(item.title);
    auto *button = new DestinationButton(
        QString::fromLatin1(item.symbol),
        [this, title] { return selection_.get && selection_.get() == title; }, this);
    button->setObjectName(QStringLiteral("drawer.") + title);
    button->setToolTip(title);
    button->setAccessibleName(title);
    connect(button, &QAbstractButton::clicked, this, [this, title] { choose(title); });
    stack->addWidget(button, 0, Qt::AlignHCenter);
    buttons_.append(button);
  }
  stack->addStretch(1);

  connect(profilePicture_, &FilledPicture::loaded, avatar_, qOverload<>(&QWidget::update));
  connect(&preferences_, &Preferences::changed, this, [this](const QString &key) {
    if (key == QLatin1String(PreferenceKeys::profileAvatarPath))
      readProfilePicture();
  });
  // Runs after the connections are made, so the first load's result also repaints the avatar.
  readProfilePicture();
}

const std::optional<QImage> &IconSidebarView::profilePicture() const {
  return profilePicture_->picture();
}

// The picture is written anew under the same path when another is chosen: any write of the
// preference reads it again.
void IconSidebarView::readProfilePicture() {
  // The size is in device pixels to stay sharp on scaled screens: 46 at a ratio of 1.5 asks for
  // 69.
  profilePicture_->load(profileAvatarPath(), qRound(avatarSide * devicePixelRatioF()));
  // Repaints without waiting for the load, because setting or clearing the path already changes
  // what is drawn.
  avatar_->update();
}

QString IconSidebarView::profileAvatarPath() const {
  return preferences_.stringValue(QLatin1String(PreferenceKeys::profileAvatarPath));
}

void IconSidebarView::selectionChanged() {
  // Repaints all the buttons, since both the one losing the selection and the one gaining it must
  // change.
  for (QAbstractButton *button : std::as_const(buttons_))
    button->update();
}

// The selection is written before onSettings_ runs, so that callback already finds "Settings"
// selected. Choosing the current title again still calls both, as nothing here compares it with
// the old selection.
void IconSidebarView::choose(const QString &title) {
  if (selection_.set)
    selection_.set(title);
  if (title == QLatin1String(settingsTitle) && onSettings_)
    onSettings_();
}
