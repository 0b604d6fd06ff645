/*
 * Fills the About content once, in the constructor, as a single column. The icon gets its shadow
 * there, while the text lines below it all come from one helper that sets their font and colour.
 */
#include "app/QuorvexAboutView.h"

#include "core/QuorvexBuildInfo.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int aboutSpacing = 10;
constexpr int aboutSideMargin = 28;
constexpr int aboutNameSize = 28;
constexpr int aboutVersionSize = 12;
constexpr int aboutTaglineSize = 13;
constexpr int aboutNoticeSize = 11;
constexpr int aboutShadowBlur = 10;
constexpr int aboutShadowOffset = 5;
constexpr double aboutShadowOpacity = 0.14;
// The palette has no tertiary text colour: the secondary one, lighter still.
constexpr double aboutTertiaryOpacity = 0.6;

// Makes one line of text. The colour of the given palette role is stored as the label's own
// WindowText, the role a QLabel draws its text with.
QLabel *aboutLabel(const QString &name, const QString &text, int pointSize, bool bold,
                   QPalette::ColorRole role, double opacity = 1.0) {
  auto *label = new QLabel(text);
  label->setObjectName(name);
  // Without this the label would guess from the text whether it is markup.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  QFont font = label->font();
  font.setPointSize(pointSize);
  font.setBold(bold);
  label->setFont(font);
  QPalette palette = label->palette();
  QColor colour = palette.color(role);
  // The alpha is replaced, not multiplied: a translucent role colour becomes fully opaque at 1.0
  // and 60 percent opaque at 0.6.
  colour.setAlphaF(opacity);
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

} // namespace

QuorvexAboutView::QuorvexAboutView(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("aboutView"));
  auto *layout = new QVBoxLayout(this);
  layout->setSpacing(aboutSpacing);
  layout->setContentsMargins(aboutSideMargin, 0, aboutSideMargin, 0);
  // This stretch and the one at the end share the spare height, which keeps the column in the
  // middle.
  layout->addStretch();

  auto *icon = new QLabel;
  icon->setObjectName(QStringLiteral("aboutIcon"));
  icon->setAlignment(Qt::AlignCenter);
  icon->setPixmap(QApplication::windowIcon().pixmap(iconSize, iconSize));
  // An icon without a large enough image gives a smaller pixmap; the row keeps its height all the
  // same.
  icon->setFixedHeight(iconSize);
  auto *shadow = new QGraphicsDropShadowEffect(icon);
  shadow->setColor(QColor::fromRgbF(0, 0, 0, aboutShadowOpacity));
  shadow->setBlurRadius(aboutShadowBlur);
  shadow->setOffset(0, aboutShadowOffset);
  // The label takes ownership of the effect.
  icon->setGraphicsEffect(shadow);
  layout->addWidget(icon);

  layout->addWidget(aboutLabel(QStringLiteral("aboutName"), QStringLiteral("Quorvex 5"),
                               aboutNameSize, true, QPalette::WindowText));
  layout->addWidget(aboutLabel(QStringLiteral("aboutVersion"), QuorvexBuildInfo::displayVersion(),
                               aboutVersionSize, false, QPalette::PlaceholderText));
  layout->addWidget(aboutLabel(QStringLiteral("aboutTagline"), QLatin1String(tagline),
                               aboutTaglineSize, false, QPalette::PlaceholderText));
  layout->addWidget(aboutLabel(QStringLiteral("aboutNotice"), QString::fromUtf8(notice),
                               aboutNoticeSize, false, QPalette::PlaceholderText,
                               aboutTertiaryOpacity));
  layout->addStretch();
}
