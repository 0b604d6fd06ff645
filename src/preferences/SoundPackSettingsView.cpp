/*
 * Shows the sound preferences as a switch and one row for each sound pack. A click on a row or a
 * change of the switch only writes a preference. The marks on the rows are set in refresh() alone,
 * which runs once at the end of construction and again when either key is reported as changed.
 * Titles, descriptions and symbols come from a table here, while the packs' order and stored names
 * come from outside it.
 */
#include "preferences/SoundPackSettingsView.h"

#include "core/RoundedPlate.h"
#include "core/SystemColors.h"
#include "platform/Preferences.h"
#include "preferences/CardButton.h"
#include "preferences/ClassicMacGlyph.h"
#include "preferences/PreferencesLook.h"
#include "preferences/SymbolTile.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>

namespace {

struct SoundPackPresentation {
  SoundPack pack;
  const char *title;
  const char *description;
  const char *symbol; // empty: the Classic Mac glyph
};

// Rows are found by their pack and not by position, so their order here is free. The order on the
// pane is that of allSoundPacks().
constexpr std::array<SoundPackPresentation, 4> soundPackPresentations{{
    {SoundPack::crystal, "Crystal", "Bright, precise glass-like cues", "sparkles"},
    {SoundPack::gentle, "Gentle", "Soft and unobtrusive notifications", "leaf.fill"},
    {SoundPack::classic, "Classic Mac", "Familiar characterful Mac sounds", ""},
    {SoundPack::playful, "Playful", "Warm, lively and expressive", "party.popper.fill"},
}};

// A pack without a row gets the first one, Crystal, so the returned reference is always valid. A
// new pack therefore needs its own row here, or it appears under Crystal's title.
const SoundPackPresentation &soundPackPresentation(SoundPack pack) {
  for (const SoundPackPresentation &entry : soundPackPresentations)
    if (entry.pack == pack)
      return entry;
  return soundPackPresentations.front();
}

constexpr int soundsPadding = 22;
constexpr int soundsSpacing = 18;
constexpr int soundsHeaderSpacing = 5;
constexpr int soundsTogglePadding = 14;
constexpr qreal soundsToggleRadius = 13;
constexpr qreal soundsToggleTint = 0.04;
constexpr int soundsRowPadding = 14;
constexpr int soundsRowSpacing = 14;
constexpr int soundsRowTextSpacing = 3;
constexpr qreal soundsRowRadius = 15;
constexpr qreal soundsRowTint = 0.035;
constexpr qreal soundsRowOutline = 0.08;
constexpr int soundsTileSide = 46;
constexpr qreal soundsTileRadius = 12;
constexpr qreal soundsTileSymbolSize = 21;
constexpr qreal soundsTileTint = 0.1;
constexpr int soundsCheckSide = 22;

} // namespace

QString SoundPackSettingsView::title(SoundPack pack) {
  return QString::fromUtf8(soundPackPresentation(pack).title);
}

QString SoundPackSettingsView::description(SoundPack pack) {
  return QString::fromUtf8(soundPackPresentation(pack).description);
}

SoundPackSettingsView::SoundPackSettingsView(Preferences &preferences, const SoundManager &sounds,
                                             QWidget *parent)
    : QScrollArea(parent), preferences_(preferences), sounds_(sounds) {
  setObjectName(QStringLiteral("soundsPane"));
  QVBoxLayout *column = PreferencesLook::scrollingColumn(this, soundsPadding, soundsSpacing);
  column->addLayout(PreferencesLook::paneHeader(
      tr("Sound Packs"),
      tr("Choose the sounds Quorvex uses for messages, files, connections, and errors."),
      soundsHeaderSpacing));
  enabled_ = new QCheckBox(tr("Play interface sounds"));
  enabled_->setObjectName(QStringLiteral("soundsToggle"));
  column->addWidget(PreferencesLook::toggleCard(enabled_, soundsToggleRadius, soundsToggleTint,
                                                soundsTogglePadding));
  // Follows the toggled signal, so any change of the box's state would be written, not just a
  // click. refresh() blocks the signal for that reason.
  connect(enabled_, &QCheckBox::toggled, this,
          [this](bool on) { preferences_.setBool(QLatin1String(enabledKey), on); });

  // Fills rows_ as it goes, so it has to run before the first refresh(), which marks only the rows
  // found there.
  for (SoundPack pack : allSoundPacks())
    column->addWidget(packRow(pack));

  column->addWidget(PreferencesLook::secondary(PreferencesLook::plainLabel(
      tr("Preview plays the new message sound without changing the selected pack."),
      PreferencesLook::TextStyle::caption, QFont::Normal, QStringLiteral("footnoteLabel"))));
  column->addStretch();

  connect(&preferences_, &Preferences::valueChanged, this, [this](const QString &key) {
    if (key == QLatin1String(enabledKey) || key == QLatin1String(packKey))
      refresh();
  });
  refresh();
}

// Builds the row of one pack and records it in rows_, so it should be called once for each pack.
// The row gets neither highlight nor colours here; refresh() gives it both.
QWidget *SoundPackSettingsView::packRow(SoundPack pack) {
  auto *card = new CardButton(soundsRowRadius, CardButton::tint(soundsRowTint),
                              CardButton::highlightOutline(soundsRowOutline));
  card->setObjectName(QStringLiteral("packRow-") + soundPackName(pack));
  card->setAccessibleName(title(pack));
  auto *row = new QHBoxLayout(card);
  row->setContentsMargins(soundsRowPadding, soundsRowPadding, soundsRowPadding, soundsRowPadding);
  row->setSpacing(soundsRowSpacing);
  auto *icon = new SymbolTile(soundsTileSide, soundsTileRadius, soundsTileSymbolSize);
  icon->setObjectName(QStringLiteral("packIcon"));
  const SoundPackPresentation &presentation = soundPackPresentation(pack);
  // Looks at the first character only, so a table entry may leave the symbol empty but must not
  // make it null.
  if (*presentation.symbol)
    icon->setSymbol(QString::fromUtf8(presentation.symbol));
  else
    icon->setDrawing(&ClassicMacGlyph::paint);
  row->addWidget(icon);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(soundsRowTextSpacing);
  texts->addWidget(PreferencesLook::plainLabel(title(pack), PreferencesLook::TextStyle::body,
                                               QFont::DemiBold, QStringLiteral("titleLabel")));
  texts->addWidget(PreferencesLook::secondary(
      PreferencesLook::plainLabel(description(pack), PreferencesLook::TextStyle::caption,
                                  QFont::Normal, QStringLiteral("descriptionLabel"))));
  // The stretch gives the spare width to the texts and keeps Preview and the checkmark at the
  // right.
  row->addLayout(texts, 1);
  auto *preview = new QPushButton(tr("Preview"));
  preview->setObjectName(QStringLiteral("previewButton"));
  preview->setAutoDefault(false);
  preview->setToolTip(tr("Play this pack's new message sound"));
  // The button handles its own mouse clicks, so a preview does not also click the card around it.
  // The pack is passed along explicitly, which is why the stored choice plays no part.
  connect(preview, &QPushButton::clicked, this,
          [this, pack] { sounds_.play(QuorvexSoundEvent::newMessage, pack); });
  row->addWidget(preview);
  SymbolTile *check = SymbolTile::checkmark(soundsCheckSide);
  row->addWidget(check);
  // Only stores the name. The mark moves when the preferences report the change and refresh()
  // runs.
  connect(card, &CardButton::clicked, this,
          [this, pack] { preferences_.setString(QLatin1String(packKey), soundPackName(pack)); });
  rows_.append({pack, card, icon, check});
  return card;
}

void SoundPackSettingsView::refresh() {
  // Stays in force until the end of the function and keeps setChecked() from writing back. With
  // nothing stored the value reads as true, and the box, unchecked when new, would emit toggled
  // and turn that default into a stored setting.
  const QSignalBlocker block(enabled_);
  enabled_->setChecked(preferences_.boolValue(QLatin1String(enabledKey), true));
  // With nothing stored this gives defaultPack, so the comparison below always has a name to work
  // with.
  const QString stored =
      preferences_.stringValue(QLatin1String(packKey), QLatin1String(defaultPack));
  for (const PackRow &row : std::as_const(rows_)) {
    // Compared as text with the same soundPackName() that a click on the row stores, so no stored
    // value has to be turned back into a pack.
    const bool selected = stored == soundPackName(row.pack);
    row.card->setHighlighted(selected);
    row.icon->setColours(selected ? QColor(Qt::white) : SystemColors::blue,
                         selected
                             ? SystemColors::blue
                             : PreferencesLook::withOpacity(SystemColors::blue, soundsTileTint));
    row.check->setVisible(selected);
  }
}
