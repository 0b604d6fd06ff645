/*
 * Drives the Sounds and Status Icons sections of the real options window with mouse clicks. Each
 * test builds a home, then a pane helper that opens the window on its section, and compares what
 * is marked on screen with what the preferences store holds. The helpers look at the widgets
 * afresh on each call, so the same question can be asked before and after a click or a direct
 * write to the store.
 */
#include "PreferencesFixture.h"
#include "core/ContactStatusIcon.h"
#include "core/SystemColors.h"
#include "preferences/CardButton.h"
#include "preferences/SoundPackSettingsView.h"
#include "preferences/StatusIconSettingsView.h"
#include "preferences/SymbolTile.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

using namespace preferencesfixture;

namespace {

struct SoundsPane : PaneWindow<SoundPackSettingsView> {
  // The text is the end of the sidebar row's object name, so this clicks sidebarRow-Sounds.
  explicit SoundsPane(OptionsHome &h) : PaneWindow(h, "Sounds") {}
  CardButton *row(const char *pack) const {
    return window->pane()->findChild<CardButton *>(QStringLiteral("packRow-") + pack);
  }
  // A pack counts only when its row is highlighted and its checkmark is not hidden, so a row with
  // just one of the two marks is left out. The result follows the order of the loop's list, not
  // that of the screen.
  QStringList selected() const {
    QStringList packs;
    for (const char *pack : {"crystal", "gentle", "classic", "playful"})
      if (row(pack)->highlighted() && !row(pack)->findChild<QWidget *>("checkmark")->isHidden())
        packs << pack;
    return packs;
  }
};

TEST(SoundsPaneView, RowsChooseAndPreviewPlaysWithoutChoosing) {
  OptionsHome home;
  SoundsPane sounds(home);
  EXPECT_EQ(sounds.selected(), QStringList{"crystal"});
  auto *crystalIcon = sounds.row("crystal")->findChild<SymbolTile *>("packIcon");
  EXPECT_EQ(crystalIcon->symbolColour(), QColor(Qt::white));
  EXPECT_EQ(sounds.row("gentle")->findChild<QLabel *>("titleLabel")->text(), "Gentle");
  EXPECT_EQ(sounds.row("classic")->findChild<QLabel *>("titleLabel")->text(), "Classic Mac");

  // Preview sounds even while interface sounds are off, and chooses nothing.
  click(sounds.window->pane()->findChild<QCheckBox *>("soundsToggle"));
  // The default passed here is true, so a missing key would fail: the click must really have
  // stored false.
  EXPECT_FALSE(home.preferences->boolValue("soundsEnabled", true));
  click(sounds.row("gentle")->findChild<QPushButton *>("previewButton"));
  EXPECT_EQ(home.played,
            QStringList{systemSoundName(SoundPack::gentle, QuorvexSoundEvent::newMessage)});
  EXPECT_EQ(sounds.selected(), QStringList{"crystal"});
  // Crystal is marked although no pack is stored: it is what the pane shows when the key is
  // absent.
  EXPECT_FALSE(home.preferences->contains("soundPack"));

  // A tap in the row's empty space, between its texts and its button, chooses it.
  CardButton *playful = sounds.row("playful");
  QWidget *preview = playful->findChild<QPushButton *>("previewButton");
  // Aims 6 pixels left of the button at half the row's height: a button starting at x = 300 would
  // be missed by a click at x = 294.
  QTest::mouseClick(playful, Qt::LeftButton, {},
                    QPoint(preview->geometry().left() - 6, playful->height() / 2));
  EXPECT_EQ(home.preferences->stringValue("soundPack"), "playful");
  EXPECT_EQ(sounds.selected(), QStringList{"playful"});
  // Still just the preview's sound: choosing a pack added none, with interface sounds switched off
  // above.
  EXPECT_TRUE(home.played.size() == 1);

  // The ids are matched by exact case. "Gentle" is not "gentle", so no row is marked, and the pane
  // does not fall back to crystal as it does for an absent key.
  home.preferences->setString("soundPack", "Gentle");
  EXPECT_EQ(sounds.selected(), QStringList{});
  click(sounds.row("gentle"));
  EXPECT_EQ(sounds.selected(), QStringList{"gentle"});
}

// The Classic Mac tile draws its glyph: white on blue when chosen, blue on a light tile else.
TEST(SoundsPaneView, TheClassicMacTileDrawsItsGlyph) {
  OptionsHome home;
  SoundsPane sounds(home);
  auto *tile = sounds.row("classic")->findChild<SymbolTile *>("packIcon");
  // Counts pixels that equal the symbol colour exactly, so blended edge pixels are left out. The
  // colour is read from the tile on each call, which lets the same count serve both the blue and
  // the white glyph.
  const auto inkPixels = [tile] {
    const QImage image = tile->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        count += image.pixelColor(x, y) == tile->symbolColour();
    return count;
  };
  EXPECT_EQ(tile->symbolColour(), SystemColors::blue);
  EXPECT_GT(inkPixels(), 50);
  click(sounds.row("classic"));
  EXPECT_EQ(tile->symbolColour(), QColor(Qt::white));
  EXPECT_EQ(tile->tileColour(), SystemColors::blue);
  EXPECT_GT(inkPixels(), 50);
}

struct StatusIconsPane : PaneWindow<StatusIconSettingsView> {
  explicit StatusIconsPane(OptionsHome &h) : PaneWindow(h, "Status Icons") {}
  // pane() casts to the section's own type, so this works only while Status Icons is the section
  // shown.
  QList<CardButton *> cards() const { return pane()->cards(); }
  QStringList marked() const {
    QStringList ids;
    for (CardButton *card : cards())
      if (card->highlighted() && !card->findChild<QWidget *>("checkmark")->isHidden())
        ids << card->property("styleId").toString();
    return ids;
  }
};

TEST(StatusIconsPaneView, TenCardsChooseTheSet) {
  OptionsHome home;
  StatusIconsPane icons(home);
  QStringList names;
  for (CardButton *card : icons.cards())
    names << card->findChild<QLabel *>("nameLabel")->text();
  EXPECT_EQ(names, (QStringList{"Aqua Tabs", "Cubert", "Droplet", "Marine", "Nectar", "Tablets",
                                "Tablets 4", "Torn", "Whirl", "Whisp"}));
  EXPECT_EQ(icons.marked(), QStringList{"aqua-tabs"});

  // The index counts from zero, so 6 is the seventh name above, "Tablets 4", whose stored id is
  // "tablets-4".
  click(icons.cards()[6]);
  EXPECT_EQ(home.preferences->stringValue("contactStatusIconStyle"), "tablets-4");
  EXPECT_EQ(icons.marked(), QStringList{"tablets-4"});
  // The spy starts after the first click, so it counts only what the second click on the chosen
  // card writes: nothing.
  QSignalSpy changes(home.preferences.preferences.get(), &Preferences::valueChanged);
  click(icons.cards()[6]);
  EXPECT_EQ(changes.count(), 0);

  // This is the card's title, not its id, so no card matches until one is clicked again.
  home.preferences->setString("contactStatusIconStyle", "Tablets 4");
  EXPECT_EQ(icons.marked(), QStringList{});
  click(icons.cards()[0]);
  EXPECT_EQ(icons.marked(), QStringList{"aqua-tabs"});

  // Both states of every set are previewed with the set's artwork.
  const auto previews = icons.window->pane()->findChildren<ContactStatusIcon *>();
  // Ten cards with an online and an offline preview each make 20.
  ASSERT_EQ(previews.size(), 20);
  for (ContactStatusIcon *preview : previews)
    EXPECT_TRUE(preview->picture().has_value())
        << statusIconStyleId(preview->style()).toStdString();
}

// A set whose artwork cannot be found still has its card, previewed with the fallback dots.
TEST(StatusIconsPaneView, MissingArtworkShowsTheDots) {
  OptionsHome home;
  // Must come before the pane helper, whose constructor opens the window and hands this path over
  // through services().
  home.statusIconResources = home.dir.filePath("no-resources");
  StatusIconsPane icons(home);
  EXPECT_EQ(icons.cards().size(), 10);
  const auto previews = icons.window->pane()->findChildren<ContactStatusIcon *>();
  ASSERT_EQ(previews.size(), 20);
  for (ContactStatusIcon *preview : previews) {
    EXPECT_FALSE(preview->picture().has_value());
    EXPECT_EQ(preview->accessibleName(), preview->online() ? "Online" : "Offline");
  }
}

} // namespace
