/*
 * Checks which sound name is chosen for an event under each sound pack, and that each such name
 * leads to an installed theme sound. The SoundManager tests write preferences, call play and
 * compare the names that reach a recording callback, so they need no audio output. The SoundPack
 * test covers the pack names on their own, and the EventSoundPlayer tests take the names further,
 * to theme event ids and .oga files on disk.
 */
#include "core/SoundManager.h"
#include "platform/EventSoundPlayer.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// Member order matters: the manager is built from the preferences and its callback appends to the
// played list through this, so both are declared before it and are destroyed after it.
struct SoundFixture {
  testsupport::TempPreferences preferences;
  QStringList played;
  SoundManager manager{*preferences, [this](const QString &name) { played << name; }};
};

} // namespace

TEST(SoundManager, EachPackPlaysItsOwnSoundForEachEvent) {
  using E = QuorvexSoundEvent;
  const struct {
    const char *pack;
    QuorvexSoundEvent event;
    const char *sound;
  } cases[] = {
      {"crystal", E::messageSent, "Tink"},
      {"crystal", E::newMessage, "Glass"},
      {"crystal", E::attachmentSent, "Ping"},
      {"crystal", E::connected, "Hero"},
      {"crystal", E::failure, "Basso"},
      {"gentle", E::messageSent, "Pop"},
      {"gentle", E::newMessage, "Purr"},
      {"gentle", E::attachmentSent, "Blow"},
      {"gentle", E::connected, "Glass"},
      {"gentle", E::failure, "Funk"},
      {"classic", E::messageSent, "Morse"},
      {"classic", E::newMessage, "Sosumi"},
      {"classic", E::attachmentSent, "Submarine"},
      {"classic", E::connected, "Hero"},
      {"classic", E::failure, "Basso"},
      {"playful", E::messageSent, "Pop"},
      {"playful", E::newMessage, "Funk"},
      {"playful", E::attachmentSent, "Bottle"},
      {"playful", E::connected, "Ping"},
      {"playful", E::failure, "Frog"},
  };
  for (const auto &c : cases) {
    // A new fixture for each row keeps the list at one name, so a sound played twice fails the
    // comparison as well as a wrong one.
    SoundFixture f;
    f.preferences->setString("soundPack", c.pack);
    f.manager.play(c.event);
    EXPECT_EQ(f.played, QStringList{c.sound}) << c.pack << " " << static_cast<int>(c.event);
  }
}

TEST(SoundManager, SwitchedOffIsSilentButAPreviewStillSounds) {
  SoundFixture f;
  f.preferences->setBool("soundsEnabled", false);
  EXPECT_FALSE(f.manager.isEnabled());
  for (const QuorvexSoundEvent event : allSoundEvents())
    f.manager.play(event);
  EXPECT_TRUE(f.played.isEmpty());

  // Naming a pack makes the call a preview, which ignores the switch. No pack is stored here, so
  // the crystal fallback would give "Glass"; "Purr" shows that the argument chose the pack.
  f.manager.play(QuorvexSoundEvent::newMessage, SoundPack::gentle);
  EXPECT_EQ(f.played, QStringList{"Purr"});
}

TEST(SoundManager, PreviewPackWinsOverTheStoredPack) {
  SoundFixture f;
  f.preferences->setString("soundPack", "classic");
  f.manager.play(QuorvexSoundEvent::newMessage, SoundPack::playful);
  // Without a pack argument the stored one counts again: "Sosumi" is classic's sound, so the
  // preview before it left the stored choice alone.
  f.manager.play(QuorvexSoundEvent::newMessage);
  EXPECT_EQ(f.played, (QStringList{"Funk", "Sosumi"}));
}

TEST(SoundManager, MissingOrOddPreferencesFallBackToCrystalWithSoundsOn) {
  // Nothing stored at all: sounds on, crystal pack.
  {
    SoundFixture f;
    EXPECT_TRUE(f.manager.isEnabled());
    f.manager.play(QuorvexSoundEvent::newMessage);
    EXPECT_EQ(f.played, QStringList{"Glass"});
  }
  // A pack name that names no pack (a different case, a stray word, empty) and an
  // "enabled" value that is no boolean.
  for (const char *stored : {"Gentle", "loud", "", "crystal "}) {
    SoundFixture f;
    f.preferences->setString("soundPack", stored);
    f.preferences->setString("soundsEnabled", "maybe");
    EXPECT_TRUE(f.manager.isEnabled()) << stored;
    // The failure sound tells the fallback from a loose match: "Gentle" read without regard to
    // case would give "Funk", not crystal's "Basso".
    f.manager.play(QuorvexSoundEvent::failure);
    EXPECT_EQ(f.played, QStringList{"Basso"}) << stored;
  }
}

// The same manager is used throughout, with no reload call between a change and the next sound.
// The four calls give Tink, Pop, nothing, Pop: an event met while sounds are off is dropped, not
// kept for later, or a third Pop would follow.
TEST(SoundManager, PreferenceChangesAreHeardWithTheNextSound) {
  SoundFixture f;
  f.manager.play(QuorvexSoundEvent::messageSent);
  f.preferences->setString("soundPack", "gentle");
  f.manager.play(QuorvexSoundEvent::messageSent);
  f.preferences->setBool("soundsEnabled", false);
  f.manager.play(QuorvexSoundEvent::messageSent);
  f.preferences->setBool("soundsEnabled", true);
  f.manager.play(QuorvexSoundEvent::messageSent);
  EXPECT_EQ(f.played, (QStringList{"Tink", "Pop", "Pop"}));
}

TEST(SoundPack, NamesRoundTripAndOnlyTheFourExist) {
  // Lists compare by position, so this fixes the order of the packs as well as their number.
  EXPECT_EQ(allSoundPacks(), (QList<SoundPack>{SoundPack::crystal, SoundPack::gentle,
                                               SoundPack::classic, SoundPack::playful}));
  for (const SoundPack pack : allSoundPacks())
    EXPECT_EQ(soundPackFromName(soundPackName(pack)), pack);
  for (const char *name : {"", "Crystal", "retro", "crystal2"})
    EXPECT_EQ(soundPackFromName(name), std::nullopt) << name;
  QSet<SoundPack> set{SoundPack::gentle, SoundPack::gentle, SoundPack::classic};
  EXPECT_EQ(set.size(), 2);
}

TEST(EventSoundPlayer, EverySoundOfEveryPackIsAThemeSoundThatIsInstalled) {
  QSet<QString> eventIds;
  for (const SoundPack pack : allSoundPacks()) {
    for (const QuorvexSoundEvent event : allSoundEvents()) {
      const QString name = systemSoundName(pack, event);
      const std::optional<QString> id = EventSoundPlayer::themeEventId(name);
      // An assertion rather than an expectation, because the next statement dereferences the id; a
      // failure here leaves the whole test.
      ASSERT_TRUE(id.has_value()) << name.toStdString();
      EXPECT_TRUE(QFileInfo::exists("/usr/share/sounds/freedesktop/stereo/" + *id + ".oga"))
          << id->toStdString();
    }
  }
  // Different names stay different sounds.
  for (const QString &name : EventSoundPlayer::systemSoundNames())
    eventIds.insert(*EventSoundPlayer::themeEventId(name));
  // The set drops repeated ids, so the sizes agree only when no two entries share one.
  EXPECT_EQ(eventIds.size(), EventSoundPlayer::systemSoundNames().size());
}

TEST(EventSoundPlayer, AnUnknownNameIsSilent) {
  EXPECT_EQ(EventSoundPlayer::themeEventId("Whistle"), std::nullopt);
  EventSoundPlayer player;
  EXPECT_FALSE(player.play("Whistle"));
  EXPECT_FALSE(player.play(""));
  // A known name goes to the sound server when there is one; without one it stays silent.
  player.play("Glass");
}
