/*
 * Builds the pane that shows, replaces and removes the user's avatar. A choice runs from
 * chooseImage() through the chooser's callback to install(), is written on ProfileAvatar's worker
 * thread and comes back to installed(). Success, removal and a change of the stored path all lead
 * to refresh(), which reads the path, starts loading the picture and shows or hides the Remove
 * button. The circle paints from the same FilledPicture that refresh() loads into, so the end of a
 * load only has to trigger a repaint.
 */
#include "preferences/ProfileAvatarSettingsView.h"

#include "core/FilledPicture.h"
#include "core/PlainLabel.h"
#include "core/SymbolIcon.h"
#include "core/SystemColors.h"
#include "platform/Preferences.h"
#include "preferences/PreferencesLook.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int avatarPanePadding = 36;
constexpr int avatarPaneSpacing = 24;
constexpr int avatarHeaderSpacing = 6;
constexpr int avatarButtonSpacing = 10;
constexpr int avatarFootnoteWidth = 430;
constexpr qreal avatarPlaceholderSize = 68;
constexpr qreal avatarRingWidth = 3;
constexpr qreal avatarRingOpacity = 0.8;
constexpr qreal avatarCyanOpacity = 0.75;
constexpr qreal avatarShadowOpacity = 0.2;
constexpr qreal avatarShadowBlur = 18;
constexpr qreal avatarShadowOffset = 8;
constexpr int avatarButtonSymbolSide = 14;

// The circle: gradient, picture or placeholder, white ring.
class AvatarCircle : public QWidget {
public:
  // Keeps a reference, not a copy, so each paint uses what the pane's FilledPicture holds at that
  // moment. That object has to stay alive for as long as this widget can paint.
  explicit AvatarCircle(const FilledPicture &picture) : picture_(picture) {
    setObjectName(QStringLiteral("avatarPicture"));
    setFixedSize(ProfileAvatarSettingsView::pictureSide, ProfileAvatarSettingsView::pictureSide);
  }

protected:
  // Paints from back to front: the gradient, then the picture or the symbol, then the ring, which
  // has to come last to lie over the picture's edge.
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(rect());
    QPainterPath circle;
    circle.addEllipse(area);
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0, PreferencesLook::withOpacity(Qt::cyan, avatarCyanOpacity));
    gradient.setColorAt(1, Qt::blue);
    painter.fillPath(circle, gradient);
    if (const std::optional<QImage> &picture = picture_.picture()) {
      painter.save();
      // The image is drawn over the whole square and cut to the circle by the clip. drawImage()
      // stretches it to the area, so one that is not square would be distorted. The save and
      // restore around it keep the clip from applying to the ring.
      painter.setClipPath(circle);
      painter.drawImage(area, *picture);
      painter.restore();
    } else {
      SymbolIcon::paint(painter, area, QStringLiteral("person.fill"), avatarPlaceholderSize,
                        QFont::Medium, Qt::white);
    }
    // A pen is centred on its outline, so half of it would fall outside the widget. With a width
    // of 3 the inset is 1.5: in the 164 wide square the outline runs from 1.5 to 162.5, and the
    // ring covers exactly the outer 3.
    const qreal inset = avatarRingWidth / 2;
    painter.setPen(
        QPen(PreferencesLook::withOpacity(Qt::white, avatarRingOpacity), avatarRingWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(area.adjusted(inset, inset, -inset, -inset));
  }

private:
  const FilledPicture &picture_;
};

} // namespace

ProfileAvatarSettingsView::ProfileAvatarSettingsView(Preferences &preferences,
                                                     const QString &folder,
                                                     ImageChooser chooseImage, QWidget *parent)
    : QWidget(parent), preferences_(preferences), avatar_(preferences, folder),
      chooser_(std::move(chooseImage)), picture_(new FilledPicture(this)) {
  setObjectName(QStringLiteral("avatarPane"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(avatarPanePadding, avatarPanePadding, avatarPanePadding,
                             avatarPanePadding);
  column->setSpacing(avatarPaneSpacing);

  auto *header = new QVBoxLayout;
  header->setSpacing(avatarHeaderSpacing);
  header->addWidget(PreferencesLook::plainLabel(tr("Your Avatar"),
                                                PreferencesLook::TextStyle::title2, QFont::Bold,
                                                QStringLiteral("titleLabel")),
                    0, Qt::AlignHCenter);
  header->addWidget(
      PreferencesLook::secondary(PreferencesLook::plainLabel(
          tr("Choose the picture displayed at the top of the Quorvex 5 sidebar."),
          PreferencesLook::TextStyle::callout, QFont::Normal, QStringLiteral("introLabel"))),
      0, Qt::AlignHCenter);
  column->addLayout(header);

  pictureView_ = new AvatarCircle(*picture_);
  // A load ends after refresh() has already returned, so the circle needs this second repaint to
  // show the result. qOverload<>() picks the update() without arguments, since the name is
  // overloaded.
  connect(picture_, &FilledPicture::loaded, pictureView_, qOverload<>(&QWidget::update));
  // The effect takes its shape from what the widget paints, so the shadow is that of the circle
  // and not of the square around it. The widget takes ownership of the effect.
  auto *shadow = new QGraphicsDropShadowEffect(pictureView_);
  shadow->setColor(PreferencesLook::withOpacity(Qt::blue, avatarShadowOpacity));
  shadow->setBlurRadius(avatarShadowBlur);
  shadow->setOffset(0, avatarShadowOffset);
  pictureView_->setGraphicsEffect(shadow);
  column->addWidget(pictureView_, 0, Qt::AlignHCenter);

  auto *buttons = new QHBoxLayout;
  buttons->setSpacing(avatarButtonSpacing);
  auto *choose = new QPushButton(tr("Choose Image…"));
  choose->setObjectName(QStringLiteral("chooseImageButton"));
  // A push button inside a dialog is an auto-default button unless told otherwise, and could then
  // be pressed by Return.
  choose->setAutoDefault(false);
  choose->setIcon(
      SymbolIcon::icon(QStringLiteral("photo"), avatarButtonSymbolSide, SystemColors::blue));
  remove_ = new QPushButton(tr("Remove Image"));
  remove_->setObjectName(QStringLiteral("removeImageButton"));
  remove_->setAutoDefault(false);
  remove_->setIcon(
      SymbolIcon::icon(QStringLiteral("trash"), avatarButtonSymbolSide, SystemColors::red));
  buttons->addStretch();
  buttons->addWidget(choose);
  buttons->addWidget(remove_);
  buttons->addStretch();
  column->addLayout(buttons);

  error_ = PreferencesLook::plainLabel({}, PreferencesLook::TextStyle::callout, QFont::Normal,
                                       QStringLiteral("errorLabel"));
  error_->setWordWrap(true);
  error_->setAlignment(Qt::AlignHCenter);
  PlainLabel::setTextColour(error_, SystemColors::red);
  // A hidden widget takes no room in the layout, so the error line leaves no gap until there is a
  // message.
  error_->setVisible(false);
  column->addWidget(error_);

  QLabel *footnote = PreferencesLook::secondary(PreferencesLook::plainLabel(
      tr("The image is copied into Quorvex 5’s private application folder. Your original file "
         "is left untouched."),
      PreferencesLook::TextStyle::caption, QFont::Normal, QStringLiteral("footnoteLabel")));
  footnote->setWordWrap(true);
  footnote->setAlignment(Qt::AlignHCenter);
  footnote->setMaximumWidth(avatarFootnoteWidth);
  // Centred by stretches, not by an alignment, which would keep the label at one line's height.
  auto *footnoteRow = new QHBoxLayout;
  footnoteRow->addStretch();
  // The label's stretch of 1 against the spacers' 0 lets it take the width first, up to its
  // maximum of 430. Only what is left beyond that goes to the two sides.
  footnoteRow->addWidget(footnote, 1);
  footnoteRow->addStretch();
  column->addLayout(footnoteRow);
  column->addStretch();

  connect(choose, &QPushButton::clicked, this, &ProfileAvatarSettingsView::chooseImage);
  connect(remove_, &QPushButton::clicked, this, &ProfileAvatarSettingsView::removeImage);
  // Catches changes of the path whoever makes them, including ProfileAvatar itself, which stores
  // the path before it reports success.
  connect(&preferences_, &Preferences::valueChanged, this, [this](const QString &key) {
    if (key == QLatin1String(ProfileAvatar::preferenceKey))
      refresh();
  });
  // Has to come after the widgets are built, because refresh() uses remove_ and pictureView_
  // without checking them.
  refresh();
}

// Does nothing when the pane was built without a chooser. The answer arrives through the callback,
// so this may return before anything has been chosen.
void ProfileAvatarSettingsView::chooseImage() {
  if (!chooser_)
    return;
  // The panel is this pane's child: when the pane goes first, so does the panel and its answer.
  chooser_(this, [this](const std::optional<QString> &chosen) { install(chosen); });
}

// An empty value means that the panel was cancelled. It returns before the count goes up, so an
// error message from an earlier choice stays as it is.
void ProfileAvatarSettingsView::install(const std::optional<QString> &chosen) {
  if (!chosen)
    return;
  // A count and not a flag, because a second choice can be made while the first is still being
  // written. With two under way, the first to finish leaves 1 and isBusy() stays true.
  ++installing_;
  // The write can outlast the pane, since its watcher belongs to the preferences. The QPointer is
  // null by then and the result is dropped here, while the picture and its path are stored all the
  // same.
  avatar_.install(*chosen, [pane = QPointer(this)](const std::optional<QString> &failure) {
    if (pane)
      pane->installed(failure);
  });
}

// Runs once for each install() that got past the cancel check, which keeps the count balanced.
// Passing the result on as it is also clears an older message on success. After a failure the
// picture shown stays, as neither the file nor the path has changed.
void ProfileAvatarSettingsView::installed(const std::optional<QString> &failure) {
  --installing_;
  setErrorMessage(failure);
  // The stored path is the same text after a second choice: read the new picture here.
  if (!failure)
    refresh();
}

// Also clears the message of an earlier failed choice, which would otherwise stay beside the
// placeholder.
void ProfileAvatarSettingsView::removeImage() {
  avatar_.remove();
  setErrorMessage(std::nullopt);
  refresh();
}

// Keeps the value that errorMessage() returns and the visible label in step, so the message should
// be changed only through here.
void ProfileAvatarSettingsView::setErrorMessage(const std::optional<QString> &message) {
  errorMessage_ = message;
  error_->setText(message.value_or(QString()));
  error_->setVisible(message.has_value());
}

const std::optional<QImage> &ProfileAvatarSettingsView::picture() const {
  return picture_->picture();
}

// Covers both halves of a choice: the count while the file is written, then the load that
// refresh() starts. installed() lowers the count and starts that load within one call, so the
// event loop does not run between the two.
bool ProfileAvatarSettingsView::isBusy() const {
  return installing_ > 0 || picture_->isLoading();
}

void ProfileAvatarSettingsView::refresh() {
  const QString path = avatar_.path();
  // The size is asked for in device pixels: 164 on a 1x screen, 328 on a 2x screen, which is
  // exactly ProfileAvatar::storedSide. Fractional ratios are rounded, so 1.25 gives 205.
  picture_->load(path, qRound(pictureSide * devicePixelRatioF()));
  remove_->setVisible(!path.isEmpty());
  pictureView_->update();
}
