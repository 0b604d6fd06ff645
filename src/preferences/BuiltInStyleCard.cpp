#include "preferences/BuiltInStyleCard.h"

#include "preferences/PreferencesLook.h"
#include "preferences/StyleMarks.h"
#include "preferences/StylePreview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <array>

namespace {

struct BuiltInStyleDescription {
  MessageViewStyle style;
  const char *text;
};

constexpr std::array<BuiltInStyleDescription, 7> builtInStyleDescriptions{{
    {MessageViewStyle::nightShiftMoonstone, "Lavender and slate, tuned for day or night"},
    {MessageViewStyle::nightShiftEmber, "Warm amber tones that adapt to Night Shift"},
    {MessageViewStyle::nightShiftDeepSea, "Calm aqua and navy with a light daytime mode"},
    {MessageViewStyle::nightShiftSage, "Soft botanical greens with a restful forest night"},
    {MessageViewStyle::nightShiftSolar, "Clear aqua bubbles with a cool ocean-night palette"},
    {MessageViewStyle::nightShiftInkberry, "Retro full-width messages with glossy cyan headers"},
    {MessageViewStyle::adiumMessageStyle, "An installed Adium-compatible message view"},
}};

constexpr qreal builtInCardRadius = 16;
constexpr qreal builtInCardFillOpacity = 0.04;
constexpr qreal builtInCardOutlineOpacity = 0.08;
constexpr int builtInCardPadding = 14;
constexpr int builtInCardSpacing = 12;
constexpr int builtInCardTextSpacing = 3;
constexpr int builtInCardBadgeSpacing = 7;

} // namespace

QString BuiltInStyleCard::description(MessageViewStyle style) {
  for (const BuiltInStyleDescription &entry : builtInStyleDescriptions)
    if (entry.style == style)
      return QString::fromUtf8(entry.text);
  return QStringLiteral("Replaced by a dynamic day and night style");
}

BuiltInStyleCard::BuiltInStyleCard(MessageViewStyle style, QWidget *parent)
    : CardButton(builtInCardRadius, tint(builtInCardFillOpacity),
                 highlightOutline(builtInCardOutlineOpacity), parent),
      style_(style) {
  const QString name = MessageViewStyles::displayName(style);
  setObjectName(QStringLiteral("styleCard-") + selection());
  setAccessibleName(name);

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(builtInCardPadding, builtInCardPadding, builtInCardPadding,
                             builtInCardPadding);
  column->setSpacing(builtInCardSpacing);
  auto *preview = new StylePreview(style);
  preview->setObjectName(QStringLiteral("stylePreview"));
  column->addWidget(preview);

  auto *footer = new QHBoxLayout;
  auto *texts = new QVBoxLayout;
  texts->setSpacing(builtInCardTextSpacing);
  auto *nameRow = new QHBoxLayout;
  nameRow->setSpacing(builtInCardBadgeSpacing);
  nameRow->addWidget(PreferencesLook::plainLabel(name, PreferencesLook::TextStyle::body,
                                                 QFont::DemiBold, QStringLiteral("nameLabel")));
  nameRow->addWidget(new StyleMark(StyleMark::Kind::dynamic));
  nameRow->addStretch();
  texts->addLayout(nameRow);
  QLabel *details =
      PreferencesLook::plainLabel(description(style), PreferencesLook::TextStyle::caption,
                                  QFont::Normal, QStringLiteral("descriptionLabel"));
  details->setWordWrap(true);
  texts->addWidget(PreferencesLook::secondary(details));
  footer->addLayout(texts, 1);
  active_ = new StyleMark(StyleMark::Kind::active);
  active_->setVisible(false);
  footer->addWidget(active_, 0, Qt::AlignRight | Qt::AlignVCenter);
  column->addLayout(footer);
}

void BuiltInStyleCard::setMarks(bool inspected, bool active) {
  setHighlighted(inspected);
  active_->setVisible(active);
}

bool BuiltInStyleCard::isActive() const {
  return !active_->isHidden();
}
