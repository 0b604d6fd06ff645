/*
 * Builds the pane once and then keeps it in step with the preferences through one function,
 * refresh(). A control only writes its preference; the store's change signal leads back to
 * refresh(), which reads all four settings again and updates the switches, pickers, dimming and
 * status card together. Changes made elsewhere take the same path. The cards must be built before
 * the first refresh(), because it uses the widget pointers they fill in without checking them.
 */
#include "preferences/NightShiftSettingsView.h"

#include "core/RoundedPlate.h"
#include "core/SystemColors.h"
#include "platform/Preferences.h"
#include "preferences/PreferencesLook.h"
#include "preferences/SymbolTile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int nightShiftPadding = 24;
constexpr int nightShiftSpacing = 20;
constexpr int nightShiftHeaderSpacing = 5;
constexpr int nightShiftCardPadding = 16;
constexpr qreal nightShiftToggleRadius = 14;
constexpr qreal nightShiftToggleTint = 0.04;
constexpr qreal nightShiftCardRadius = 15;
constexpr qreal nightShiftCardTint = 0.035;
constexpr int nightShiftRowSpacing = 14;
constexpr int nightShiftRowIconWidth = 28;
constexpr int nightShiftPickerWidth = 125;
constexpr int nightShiftDividerIndent = 54;
constexpr int nightShiftStatusSide = 46;
constexpr qreal nightShiftStatusRadius = 12;
constexpr qreal nightShiftStatusSymbolSize = 22;
constexpr qreal nightShiftStatusTileOpacity = 0.12;
constexpr int nightShiftStatusLineSpacing = 3;
constexpr int nightShiftHours = 24;

// A widget holds one graphics effect and owns it, so the effect is created on the first call and
// adjusted on later ones. The opacity covers the widget with all its children, which lets one call
// dim a whole card.
void nightShiftDim(QWidget *widget, bool dimmed) {
  auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(effect);
  }
  effect->setOpacity(dimmed ? NightShiftSettingsView::dimmedOpacity : 1.0);
}

} // namespace

NightShiftSettingsView::NightShiftSettingsView(Preferences &preferences, NightShift::Clock clock,
                                               QWidget *parent)
    : QScrollArea(parent), preferences_(preferences), clock_(std::move(clock)) {
  // The name must be set before scrollingColumn(), which derives the content widget's name from
  // it: "nightShiftPaneContent".
  setObjectName(QStringLiteral("nightShiftPane"));
  QVBoxLayout *column =
      PreferencesLook::scrollingColumn(this, nightShiftPadding, nightShiftSpacing);
  column->addLayout(PreferencesLook::paneHeader(
      tr("Night Shift"),
      tr("Give Quorvex a comfortable dark appearance automatically in the evening."),
      nightShiftHeaderSpacing));

  enabled_ = new QCheckBox(tr("Enable Night Shift"));
  // Named before the card is made, since the card takes its own name from the toggle:
  // "enabledToggleCard".
  enabled_->setObjectName(QStringLiteral("enabledToggle"));
  column->addWidget(toggleCard(enabled_));
  alwaysOn_ = new QCheckBox(tr("Always On"));
  alwaysOn_->setObjectName(QStringLiteral("alwaysOnToggle"));
  // This card is kept in a member because refresh() disables and dims it; the card of the main
  // switch is not, as that switch stays usable while night shift is off.
  alwaysOnCard_ = toggleCard(alwaysOn_);
  column->addWidget(alwaysOnCard_);
  column->addWidget(scheduleCard());
  column->addWidget(statusCard());
  QLabel *footnote = PreferencesLook::plainLabel(
      tr("This changes the appearance of Quorvex 5 only. It does not alter your computer’s "
         "display colour or the individual design of your selected Chat View."),
      PreferencesLook::TextStyle::caption, QFont::Normal, QStringLiteral("footnoteLabel"));
  footnote->setWordWrap(true);
  column->addWidget(PreferencesLook::secondary(footnote));
  column->addStretch();

  // toggled also fires when code changes the box, so refresh() has to block it while it shows
  // stored values.
  connect(enabled_, &QCheckBox::toggled, this,
          [this](bool on) { preferences_.setBool(QLatin1String(NightShift::enabledKey), on); });
  connect(alwaysOn_, &QCheckBox::toggled, this,
          [this](bool on) { preferences_.setBool(QLatin1String(NightShift::alwaysOnKey), on); });
  // One matching key is enough, since refresh() reads all the settings; other preferences are
  // ignored. Having this pane as the context ends the connection when the pane is destroyed, while
  // the store may live on.
  connect(&preferences_, &Preferences::valueChanged, this, [this](const QString &key) {
    for (const char *watched : {NightShift::enabledKey, NightShift::alwaysOnKey,
                                NightShift::startHourKey, NightShift::endHourKey})
      if (key == QLatin1String(watched))
        return refresh();
  });
  // Shows the stored values at the start, before any change has been signalled.
  refresh();
}

QWidget *NightShiftSettingsView::toggleCard(QCheckBox *toggle) {
  return PreferencesLook::toggleCard(toggle, nightShiftToggleRadius, nightShiftToggleTint,
                                     nightShiftCardPadding);
}

// Builds one line of the schedule: symbol, title and hour picker. The picker is handed back
// through the last parameter, so that the caller can name it and refresh() can set it. The key is
// captured as a bare pointer and must outlive the row, as the constants passed in do.
QWidget *NightShiftSettingsView::scheduleRow(const QString &title, const QString &icon,
                                             const char *key, QComboBox **picker) {
  auto *row = new QWidget;
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(nightShiftCardPadding, nightShiftCardPadding, nightShiftCardPadding,
                             nightShiftCardPadding);
  layout->setSpacing(nightShiftRowSpacing);
  // The symbol takes three quarters of the tile's width, 21 of 28.
  auto *symbol = new SymbolTile(nightShiftRowIconWidth, 0, nightShiftRowIconWidth * 0.75);
  symbol->setSymbol(icon);
  symbol->setColours(SystemColors::blue, Qt::transparent);
  layout->addWidget(symbol);
  layout->addWidget(
      PreferencesLook::plainLabel(title, PreferencesLook::TextStyle::body, QFont::Medium));
  layout->addStretch();
  auto *hours = new QComboBox;
  hours->setAccessibleName(title);
  hours->setFixedWidth(nightShiftPickerWidth);
  // Each entry carries its hour as data next to the label. Reading and selecting go by that data,
  // so neither depends on the wording of the locale.
  for (int hour = 0; hour < nightShiftHours; ++hour)
    hours->addItem(NightShift::hourLabel(hour, clock_.locale), hour);
  // activated fires only when the user picks an entry, not when refresh() sets the index, so the
  // pickers need no signal blocker.
  connect(hours, &QComboBox::activated, this, [this, hours, key](int index) {
    preferences_.setInt(QLatin1String(key), hours->itemData(index).toInt());
  });
  layout->addWidget(hours);
  *picker = hours;
  return row;
}

// The plate itself has no margins or spacing: each row brings its own padding, and the divider
// between them can run to the card's right edge.
QWidget *NightShiftSettingsView::scheduleCard() {
  schedule_ = new RoundedPlate(nightShiftCardRadius, RoundedPlate::tint(nightShiftCardTint));
  schedule_->setObjectName(QStringLiteral("scheduleCard"));
  auto *column = new QVBoxLayout(schedule_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(scheduleRow(tr("Turn on"), QStringLiteral("moon.fill"),
                                NightShift::startHourKey, &startPicker_));
  startPicker_->setObjectName(QStringLiteral("startHourPicker"));
  // The layout exists only to give the divider its left indent.
  auto *indented = new QHBoxLayout;
  indented->setContentsMargins(nightShiftDividerIndent, 0, 0, 0);
  indented->addWidget(PreferencesLook::divider());
  column->addLayout(indented);
  column->addWidget(scheduleRow(tr("Turn off"), QStringLiteral("sun.max.fill"),
                                NightShift::endHourKey, &endPicker_));
  endPicker_->setObjectName(QStringLiteral("endHourPicker"));
  return schedule_;
}

// Icon and texts start out empty; the first refresh() at the end of the constructor fills them in.
QWidget *NightShiftSettingsView::statusCard() {
  auto *card = new RoundedPlate(nightShiftCardRadius, RoundedPlate::tint(nightShiftCardTint));
  card->setObjectName(QStringLiteral("statusCard"));
  auto *row = new QHBoxLayout(card);
  row->setContentsMargins(nightShiftCardPadding, nightShiftCardPadding, nightShiftCardPadding,
                          nightShiftCardPadding);
  row->setSpacing(nightShiftRowSpacing);
  statusIcon_ =
      new SymbolTile(nightShiftStatusSide, nightShiftStatusRadius, nightShiftStatusSymbolSize);
  statusIcon_->setObjectName(QStringLiteral("statusIcon"));
  row->addWidget(statusIcon_);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(nightShiftStatusLineSpacing);
  statusTitle_ = PreferencesLook::plainLabel({}, PreferencesLook::TextStyle::body, QFont::DemiBold,
                                             QStringLiteral("statusTitle"));
  statusDescription_ = PreferencesLook::secondary(PreferencesLook::plainLabel(
      {}, PreferencesLook::TextStyle::caption, QFont::Normal, QStringLiteral("statusDescription")));
  statusDescription_->setWordWrap(true);
  texts->addWidget(statusTitle_);
  texts->addWidget(statusDescription_);
  // The texts take all the width beside the icon, which gives the wrapped description its room.
  row->addLayout(texts, 1);
  return card;
}

// Reads the settings once, so that every part of the pane shows the same set of values.
void NightShiftSettingsView::refresh() {
  const NightShift::Settings settings = NightShift::Settings::read(preferences_);
  // Without the two blockers, setChecked() would emit toggled and write the value just read back
  // to the store. They last until the function returns.
  const QSignalBlocker blockEnabled(enabled_);
  const QSignalBlocker blockAlwaysOn(alwaysOn_);
  enabled_->setChecked(settings.enabled);
  alwaysOn_->setChecked(settings.alwaysOn);
  // Disabling the card disables the switch inside it. The switch still shows its stored state,
  // which counts again once night shift is enabled.
  alwaysOnCard_->setEnabled(settings.enabled);
  nightShiftDim(alwaysOnCard_, !settings.enabled);
  // The hours matter only while night shift is on and not always on; in the other cases the card
  // is disabled and dimmed, but its pickers still show the stored hours.
  const bool scheduled = settings.enabled && !settings.alwaysOn;
  schedule_->setEnabled(scheduled);
  nightShiftDim(schedule_, !scheduled);
  // A stored hour outside the day matches no entry: the picker then shows none.
  startPicker_->setCurrentIndex(startPicker_->findData(settings.startHour));
  endPicker_->setCurrentIndex(endPicker_->findData(settings.endHour));

  // The clock is asked once, so icon, title and description cannot disagree when the hour turns
  // during the update.
  const int hour = clock_.hour();
  const bool active = NightShift::isActiveAt(settings, hour);
  statusIcon_->setSymbol(active ? QStringLiteral("moon.stars.fill")
                                : QStringLiteral("sun.max.fill"));
  // One colour serves both parts: full strength for the symbol and 12 percent of its opacity for
  // the tile behind it.
  const QColor tint = active ? SystemColors::indigo : SystemColors::orange;
  statusIcon_->setColours(tint, PreferencesLook::withOpacity(tint, nightShiftStatusTileOpacity));
  statusTitle_->setText(NightShift::statusTitle(settings, hour));
  statusDescription_->setText(NightShift::statusDescription(settings, hour, clock_.locale));
}
