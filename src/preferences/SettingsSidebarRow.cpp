/*
 * Lays out one sidebar row and switches it between its selected and its plain look. The
 * constructor takes the texts and symbol from the SettingsSections table and ends with
 * setSelected(false), so the colours of the icon and subtitle are chosen in one place for both
 * states. The plate behind them is coloured by the callback given to CardButton, which chooses by
 * the selected flag it is passed.
 */
#include "preferences/SettingsSidebarRow.h"

#include "core/PlainLabel.h"
#include "core/SystemColors.h"
#include "preferences/PreferencesLook.h"
#include "preferences/SymbolTile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr qreal sidebarRowRadius = 12;
constexpr qreal sidebarRowSelectedFill = 0.14;
constexpr int sidebarRowHorizontalPadding = 10;
constexpr int sidebarRowVerticalPadding = 8;
constexpr int sidebarRowSpacing = 12;
constexpr int sidebarRowTextSpacing = 2;
constexpr int sidebarIconSide = 34;
constexpr qreal sidebarIconRadius = 9;
constexpr qreal sidebarIconSymbolSize = 17;
constexpr qreal sidebarIconFillOpacity = 0.1;
constexpr qreal sidebarSelectedSubtitleOpacity = 0.82;
} // namespace

SettingsSidebarRow::SettingsSidebarRow(SettingsSection section, QWidget *parent)
    : CardButton(
          sidebarRowRadius,
          [](const QWidget *, bool selected) {
            return selected
                       ? PreferencesLook::withOpacity(SystemColors::blue, sidebarRowSelectedFill)
                       : QColor(Qt::transparent);
          },
          {}, parent),
      section_(section) {
  const QString title = SettingsSections::title(section);
  // The title goes in unchanged, spaces included, as in "sidebarRow-Chat Views", so renaming a
  // section renames this object too.
  setObjectName(QStringLiteral("sidebarRow-") + title);
  setAccessibleName(title);
  // The fixed vertical policy keeps a row at its own height when the sidebar has room to spare.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(sidebarRowHorizontalPadding, sidebarRowVerticalPadding,
                          sidebarRowHorizontalPadding, sidebarRowVerticalPadding);
  row->setSpacing(sidebarRowSpacing);
  icon_ = new SymbolTile(sidebarIconSide, sidebarIconRadius, sidebarIconSymbolSize);
  icon_->setSymbol(SettingsSections::symbol(section));
  row->addWidget(icon_);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(sidebarRowTextSpacing);
  texts->addWidget(PreferencesLook::plainLabel(title, PreferencesLook::TextStyle::body,
                                               QFont::DemiBold, QStringLiteral("titleLabel")));
  // Shown whole: a subtitle wider than the sidebar's text column goes on to a second line.
  subtitle_ = new QLabel(SettingsSections::subtitle(section));
  subtitle_->setObjectName(QStringLiteral("subtitleLabel"));
  subtitle_->setAccessibleName(subtitle_->text());
  // Without this a QLabel guesses the format and could read text that looks like markup as rich
  // text.
  subtitle_->setTextFormat(Qt::PlainText);
  subtitle_->setWordWrap(true);
  QFont caption2 = subtitle_->font();
  caption2.setPixelSize(PreferencesLook::pixelSize(PreferencesLook::TextStyle::caption2));
  subtitle_->setFont(caption2);
  texts->addWidget(subtitle_);
  // The stretch gives the texts all the width beside the tile, which decides where the subtitle
  // wraps.
  row->addLayout(texts, 1);
  setSelected(false);
}

// The highlight has to change together with the colours, because isSelected() reads it back from
// CardButton.
void SettingsSidebarRow::setSelected(bool selected) {
  setHighlighted(selected);
  if (selected) {
    icon_->setColours(Qt::white, SystemColors::blue);
    // The foreground role names the palette entry the text is drawn in. It is set to WindowText
    // here so that it does not depend on what the plain state left behind.
    subtitle_->setForegroundRole(QPalette::WindowText);
    PlainLabel::setTextColour(
        subtitle_, PreferencesLook::withOpacity(Qt::white, sidebarSelectedSubtitleOpacity));
  } else {
    icon_->setColours(SystemColors::blue,
                      PreferencesLook::withOpacity(SystemColors::blue, sidebarIconFillOpacity));
    // An empty palette drops the label's own colours and lets it inherit again; otherwise the pale
    // text of the selected state could remain. It comes before secondary() so that it cannot undo
    // what that sets.
    subtitle_->setPalette(QPalette());
    PreferencesLook::secondary(subtitle_);
  }
}
