#include "preferences/PreferencesLook.h"

#include <QLabel>
#include <QPalette>
#include <QWidget>
#include <array>

namespace {

struct PreferencesTextSize {
  PreferencesLook::TextStyle style;
  int pixels;
};

constexpr std::array<PreferencesTextSize, 7> preferencesTextSizes{{
    {PreferencesLook::TextStyle::title2, 22},
    {PreferencesLook::TextStyle::title3, 20},
    {PreferencesLook::TextStyle::headline, 13},
    {PreferencesLook::TextStyle::body, 13},
    {PreferencesLook::TextStyle::callout, 12},
    {PreferencesLook::TextStyle::caption, 11},
    {PreferencesLook::TextStyle::caption2, 10},
}};

} // namespace

namespace PreferencesLook {

int pixelSize(TextStyle style) {
  for (const PreferencesTextSize &size : preferencesTextSizes)
    if (size.style == style)
      return size.pixels;
  return 13;
}

QLabel *plainLabel(const QString &text, TextStyle style, QFont::Weight weight,
                   const QString &objectName) {
  auto *label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  QFont font = label->font();
  font.setPixelSize(pixelSize(style));
  font.setWeight(style == TextStyle::headline && weight == QFont::Normal ? QFont::DemiBold
                                                                         : weight);
  label->setFont(font);
  if (!objectName.isEmpty())
    label->setObjectName(objectName);
  return label;
}

void setTextColour(QLabel *label, const QColor &colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

QLabel *secondary(QLabel *label) {
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

QColor secondaryColour(const QWidget *widget) {
  return widget->palette().color(QPalette::PlaceholderText);
}

QColor primaryColour(const QWidget *widget, qreal opacity) {
  return withOpacity(widget->palette().color(QPalette::WindowText), opacity);
}

QColor withOpacity(QColor colour, qreal opacity) {
  colour.setAlphaF(colour.alphaF() * opacity);
  return colour;
}

bool darkAppearance(const QWidget *widget) {
  return widget->palette().color(QPalette::Window).lightness() < 128;
}

QString mnemonicSafe(QString text) {
  return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

QString plainToolTip(const QString &text) {
  if (!Qt::mightBeRichText(text))
    return text;
  return QStringLiteral("<span>") + text.toHtmlEscaped() + QStringLiteral("</span>");
}

} // namespace PreferencesLook
